// TableDirectory: the tables of one database context, by lower-case name.
//
// The directory is filled in two stages. ListTables (at start-up and after
// every Flush) reads the names of the database's tables and views and
// enters an empty GDBTable for each; LoadPending (the background thread's
// work) then loads the metadata table by table, the table with the most
// pending requests first, and stops after about 10 s of the background
// pass, asking for another pass. A table asked for that was not listed (made
// after the listing, or missing) is entered on its lookup and loaded the
// same way.
//
// A table that wants loading without a wait (a lookup asking whether it is
// loaded yet) is loaded at once where no other thread would load it.
//
// A lookup with wait counts itself as a pending request, wakes the loader
// and waits in steps of at most 50 ms (a load's end cuts a step short) until
// the table is loaded. Where no other thread would load it (no background
// thread, or the background thread itself asks) the lookup loads the table
// itself, raising a failed load's error. A wait gives up when the request it
// serves is no longer active, or after the context's query timeout; it then
// raises the table's last load error (the database is down), or answers
// null. A table that loaded without columns (the database has none of that
// name) is null too.
//
// Invariant: one entry per lower-case name, kept in the order entered; an
// entry is replaced only by Flush, so a holder of an old table object goes
// on reading it. Guarded by the context's mutex (30 s, then W002), which is
// never held while a table's own mutex is taken: loading holds the table's
// mutex while it takes a pooled connection, under the context's mutex.
//
// What the directory needs of the engine (sleeping as an idle thread, the
// background thread, the object cache, the request) comes through a
// TableDirectoryHost, so tests script it. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "common/refptr.h"
#include "engine/db/table/gdbtable.h"
#include "engine/db/table/table_directory_host.h"

class TableDirectory {
 public:
  static constexpr uint32_t kWaitStepMs = 50;
  // Steps between the looks for a flush and for the background thread.
  static constexpr int kStepsPerCheck = 40;
  // A background pass loads tables for this long, then asks for another.
  static constexpr double kLoadRunMs = 10000;

  // `context` and `host` must outlive the directory.
  TableDirectory(GDBContext& context, TableDirectoryHost& host) : context_(context), host_(host) {}

  // The table of `name` (any case), entered empty when absent. With
  // `reinit` a loaded table is read again. With `wait`, the table once
  // loaded, or null when it has no columns (see above).
  refptr<GDBTable> DBTable(const char* name, bool wait, bool reinit);
  // Lists the database's tables and views into an empty directory, each
  // name's cached object kept; failures are logged and skipped. Asks the
  // background thread to load them.
  void ListTables();
  // Loads the pending tables, most-wanted first; failures are logged and
  // left for the next pass.
  void LoadPending();
  // Forgets every table and lists them again.
  void Flush();

  // The table part of the contexts page: with `details`, the rows of every
  // loaded table; else the link "Show details" to `page_path` for the
  // context shown as `display_name`. Every name escaped.
  GStr Display(bool details, const GStr& page_path, const GStr& display_name);
  int GetCount();

 private:
  struct Entry {
    GStr key;
    refptr<GDBTable> table;
  };

  refptr<GDBTable> Enter(const char* name, bool reinit);
  // Waits until `table` is loaded or the wait gives up; the table then held.
  refptr<GDBTable> AwaitLoaded(const char* name, refptr<GDBTable> table);
  // The unloaded table with the most pending requests (the earliest entered
  // of equals), leaving out `skipped`; null when there is none.
  refptr<GDBTable> MostWanted(const std::vector<GDBTable*>& skipped);
  // The tables in the order entered.
  std::vector<refptr<GDBTable>> Tables();
  // What a table that wants loading asks for: the background thread's
  // pass, or, where no other thread would load it, its load here (a
  // failure logged).
  void RequestLoad(GDBTable& table);
  // Loads `table` on the calling thread; a failure raises.
  refptr<GDBTable> LoadHere(refptr<GDBTable> table);
  // The waits a lookup makes before it gives up on the query timeout.
  int StepsBeforeTimeout() const;
  std::vector<GStr> ReadTableNames();
  void TableLoaded();

  GDBContext& context_;
  TableDirectoryHost& host_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
  // Signalled when a load ends, so that waiting lookups look again early.
  std::mutex load_lock_;
  std::condition_variable load_ended_;
  uint64_t loads_ended_ = 0;
};
