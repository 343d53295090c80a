// One file that a section knows, and the section's list of them.
//
// The list is kept in ascending order of modification time, so the oldest
// file is delivered first; files with the same time keep the order in which
// they were seen. The time that places an entry is the one it had when it was
// listed: a later look at the file (before a delivery) does not move it.
// Names are paths relative to the section's directory, joined with "/", and
// are compared byte for byte: on Linux "a.txt" and "A.txt" are two files and
// each gets its own entry.
//
// No question of a pass walks the list. The list indexes its entries by name,
// by place and by due time, and counts the active ones; an entry's setters
// tell its list of every change of the state those indexes follow (active,
// next try, removed), so they are always up to date: Find and CountActive
// cost O(1), Insert, a state change, FirstDue and NextDue O(log n).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <limits>
#include <map>
#include <memory_resource>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/foundation/text/gstr.h"

class GFileList;

// An entry's place in its list: its modification time when it was listed,
// then the order in which entries were listed.
struct GFileListPlace {
  time_t seconds = 0;
  long nanoseconds = 0;
  uint64_t listed = 0;
  auto operator<=>(const GFileListPlace&) const = default;
};

class GFileEntry {
 public:
  explicit GFileEntry(GStr file_name) : name(std::move(file_name)) {}
  // An entry belongs to one list for its whole life there.
  GFileEntry(const GFileEntry&) = delete;
  GFileEntry& operator=(const GFileEntry&) = delete;
  GFileEntry(GFileEntry&&) = default;

  GStr name;  // fixed while the entry is listed
  int32_t tries = 0;        // deliveries started; the value before one is its retry count
  GStr content_type;        // settled by a sender that sends one (content_type.h)
  struct stat status = {};  // taken when seen and again before each delivery
  uint16_t packet_id = 0;   // UDP packet id, given at the first sending and kept for the retries; 0 none
  uint64_t udp_ack_from = 0;  // the device address whose acknowledgement of the packet settles the file; 0 none

  // Waits for delivery.
  bool active() const { return active_; }
  // Dropped at the next pass.
  bool removed() const { return removed_; }
  // When the file is due; 0 none.
  time_t next_try() const { return next_try_; }
  void SetActive(bool active);
  void SetRemoved(bool removed);
  void SetNextTry(time_t when);

 private:
  friend class GFileList;

  bool active_ = true;
  bool removed_ = false;
  time_t next_try_ = 0;
  GFileList* list_ = nullptr;  // the list that indexes the entry; null while unlisted
  GFileListPlace place_;
  bool in_due_set_ = false;      // see GFileList::due_
  bool in_removed_set_ = false;  // see GFileList::removed_
};

// Whether a fresh look at a file (`now`) still finds the version `recorded`:
// the same file (device and inode), size and modification time. The one rule
// for "has the file changed since it was seen, or since it was sent".
bool IsSameVersion(const struct stat& recorded, const struct stat& now);
// The same version whose metadata has not changed either (the same change
// time): nobody has written, touched, renamed onto, chmodded or re-marked the
// file since `recorded` was taken. Reading, opening and leasing it change
// neither.
bool IsUntouched(const struct stat& recorded, const struct stat& now);

class GFileList {
  using Order = std::pmr::map<GFileListPlace, GFileEntry*>;

 public:
  // The entries in list order.
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = GFileEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = GFileEntry*;
    using reference = GFileEntry&;

    iterator() = default;
    explicit iterator(Order::iterator at) : at_(at) {}
    GFileEntry& operator*() const { return *at_->second; }
    GFileEntry* operator->() const { return at_->second; }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) { return iterator(at_++); }
    bool operator==(const iterator&) const = default;

   private:
    Order::iterator at_;
  };

  GFileList() = default;
  // Entries point back to their list.
  GFileList(const GFileList&) = delete;
  GFileList& operator=(const GFileList&) = delete;

  iterator begin() { return iterator(order_.begin()); }
  iterator end() { return iterator(order_.end()); }
  size_t size() const { return order_.size(); }

  // The entry of exactly this name, or null.
  GFileEntry* Find(const GStr& name);
  // Lists the entry after every entry with the same or an earlier
  // modification time (status.st_mtim). A name must be inserted once.
  GFileEntry& Insert(GFileEntry entry);
  // The entry of this name and false when there is one; else a new entry of
  // this name, made in its place in the list's storage, and true. Find finds
  // a new entry at once, but it takes its place in the list order (and in
  // the due indexes) only at the next ListAdded, so that its status and
  // state can be settled first.
  std::pair<GFileEntry*, bool> FindOrAdd(GStr name);
  // Makes room for `names` entries in all, so that a listing of many new
  // files does not grow the name index step by step.
  void Reserve(size_t names);
  // Lists the entries added since the last call as Insert would list them one
  // by one, in the order added; one by one the insertions would fall all over
  // the list's indexes, in order of time they mostly append to them.
  void ListAdded();
  int CountActive() const { return static_cast<int>(by_next_try_.size()); }

  // The first active entry in list order whose next try has come at `now`;
  // null when none has.
  GFileEntry* FirstDue(time_t now);
  // The earliest next try above 0 of the active entries; 0 when none has one.
  time_t NextDue() const;
  // Drops the entries marked removed.
  void DropRemoved();

 private:
  friend class GFileEntry;

  // An active entry in the next-try index. The keys are kept in the index's
  // own node, so that a search compares without visiting the entries.
  struct NextTryKey {
    time_t next_try;
    GFileListPlace place;
    GFileEntry* entry;  // not part of the order
  };
  struct ByNextTry {
    using is_transparent = void;
    bool operator()(const NextTryKey& a, const NextTryKey& b) const {
      return a.next_try != b.next_try ? a.next_try < b.next_try : a.place < b.place;
    }
    bool operator()(const NextTryKey& a, time_t t) const { return a.next_try < t; }
    bool operator()(time_t t, const NextTryKey& b) const { return t < b.next_try; }
  };

  // Gives a stored entry its place in the list order and the due indexes.
  void List(GFileEntry& entry);
  // Takes the entry out of the due indexes before a change of its state, and
  // puts it back after.
  void Unindex(GFileEntry& entry);
  void Index(GFileEntry& entry);
  void MarkRemoved(GFileEntry& entry);

  // Hashes a name. Not noexcept on purpose: libstdc++ then keeps each node's
  // hash, so a search compares hashes before names and never hashes the
  // names of a bucket's other nodes again (a listing of 100,000 new names
  // spent more time there than in hashing its own).
  struct NameHash {
    size_t operator()(const GStr& name) const { return std::hash<GStr>()(name); }
  };

  // The entries themselves, by name.
  std::unordered_map<GStr, GFileEntry, NameHash> by_name_;
  // The nodes of the ordered indexes: small, and close together, so that a
  // search in a list of 100,000 entries touches few cache lines. Entries
  // often leave the due indexes all at once (a start settles every archived
  // file of the directory): nodes from malloc would leave as many small holes
  // between the entries, which malloc then sorts one by one at later
  // allocations (tens of milliseconds for 100,000, paid by the next files).
  // The pool keeps them for the next entries.
  std::pmr::unsynchronized_pool_resource index_nodes_;
  // Every entry, in list order.
  Order order_{&index_nodes_};
  // Every active entry, by next try.
  std::pmr::set<NextTryKey, ByNextTry> by_next_try_{&index_nodes_};
  // The active entries whose next try is at most `horizon_`, in list order:
  // FirstDue moves the horizon up to its `now` (each entry is moved into the
  // set once per next try) and answers with the first of them.
  Order due_{&index_nodes_};
  time_t horizon_ = std::numeric_limits<time_t>::min();
  // The entries marked removed since the last DropRemoved.
  std::vector<GFileEntry*> removed_;
  // The entries added and not listed yet, in the order added.
  std::vector<GFileEntry*> added_;
  uint64_t listed_ = 0;
};
