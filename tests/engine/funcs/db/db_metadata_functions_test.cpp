// The metadata functions on an application whose tables live in SQLite.
#include "tests/engine/funcs/db/metadata_cases.h"

namespace {

class DbMetadataFunctions : public DbMetadataCases {
 protected:
  void SetUp() override {
    UseSqlite();
    MakeTables("DOUBLE", "INTEGER PRIMARY KEY");
    StartEngine();
  }
};

TEST_F(DbMetadataFunctions, TablesKeysAndColumns) {
  TableList();
  TablesAndKeys();
  Indexes();
  DetailedColumns("type=DOUBLE");
}

TEST_F(DbMetadataFunctions, CountsAndContexts) {
  Counting();
  CountDependencies();
  Contexts("SQLite");
}

}  // namespace
