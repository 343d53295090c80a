#include "engine/db/table/table_directory.h"

refptr<GDBTable> TableDirectory::Find(const char* name, bool must_exist, bool reread) {
  GStr key(name ? name : "");
  key.MakeLower();
  refptr<GDBTable> table;
  {
    std::lock_guard<std::mutex> hold(lock_);
    refptr<GDBTable>& held = tables_[key];
    if (!held) held = new GDBTable(GStr(name ? name : ""), &context_);
    table = held;
  }
  if (reread) table->Reinit();
  table->Init();
  if (must_exist && !table->HasColumns()) return nullptr;
  return table;
}

void TableDirectory::Flush() {
  std::lock_guard<std::mutex> hold(lock_);
  tables_.clear();
}
