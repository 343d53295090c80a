// TableDirectory: the tables of one database context that were asked for,
// by lower-case name. A table is made and loaded on its first lookup, on the
// asking thread; the list of the database's tables is not read ahead.
// Thread-safe.
#pragma once

#include <map>
#include <mutex>

#include "common/refptr.h"
#include "engine/db/table/gdbtable.h"

class TableDirectory {
 public:
  // `context` must outlive the directory.
  explicit TableDirectory(GDBContext& context) : context_(context) {}

  // The table, loaded (a failing load raises and is tried again on the next
  // lookup); with `reread` a loaded table is read again. Null with
  // `must_exist` when the database has no such table.
  refptr<GDBTable> Find(const char* name, bool must_exist, bool reread);
  // Forgets every table: each is loaded anew when next asked for.
  void Flush();

 private:
  GDBContext& context_;
  std::mutex lock_;
  std::map<GStr, refptr<GDBTable>> tables_;
};
