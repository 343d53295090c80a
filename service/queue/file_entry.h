// One file that a section knows, and the section's list of them.
//
// The list is kept in ascending order of modification time, so the oldest
// file is delivered first; files with the same time keep the order in which
// they were seen. Names are paths relative to the section's directory, joined
// with "/", and are compared byte for byte: on Linux "a.txt" and "A.txt" are
// two files and each gets its own entry.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <list>
#include <unordered_map>

#include "engine/foundation/text/gstr.h"

struct GFileEntry {
  explicit GFileEntry(GStr file_name) : name(std::move(file_name)) {}

  GStr name;  // fixed while the entry is listed
  bool active = true;    // waits for delivery
  bool removed = false;  // dropped at the next pass
  int32_t tries = 0;     // deliveries started; the value before one is its retry count
  time_t next_try = 0;   // when the file is due; 0 none
  GStr content_type;     // settled at the first delivery attempt
  struct stat status = {};  // taken when seen and again before each delivery
  uint16_t packet_id = 0;   // UDP packet id, given at the first sending and kept for the retries; 0 none
  uint64_t udp_ack_from = 0;  // the device address whose acknowledgement of the packet settles the file; 0 none
};

// Whether a fresh look at a file (`now`) still finds the version `recorded`:
// the same file (device and inode), size and modification time. The one rule
// for "has the file changed since it was seen, or since it was sent".
bool IsSameVersion(const struct stat& recorded, const struct stat& now);

class GFileList {
 public:
  using iterator = std::list<GFileEntry>::iterator;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  iterator erase(iterator it);
  size_t size() const { return entries_.size(); }

  // The entry of exactly this name, or null. Constant time: scans and change
  // notifications look names up all the time.
  GFileEntry* Find(const GStr& name);
  // Inserts before the first entry with a later modification time (searched
  // from the end, where new files belong). A name must be inserted once.
  GFileEntry& Insert(GFileEntry entry);
  int CountActive() const;

 private:
  std::list<GFileEntry> entries_;
  std::unordered_map<GStr, iterator> by_name_;
};
