// The record functions on an application whose tables live in SQLite.
#include "tests/engine/funcs/db/record_cases.h"

namespace {

// SetUp stops short of starting the engine: each test does that itself, which lets a test add
// tables of its own first. The cases come from DbRecordCases and count on the rows made here.
class DbRecordFunctions : public DbRecordCases {
 protected:
  void SetUp() override {
    UseSqlite();
    MakeTables("DOUBLE", "INTEGER PRIMARY KEY");
    MakeValueTables();
  }
};

TEST_F(DbRecordFunctions, UpdatesWithVersions) {
  StartEngine();
  UnchangedAndStale();
}

TEST_F(DbRecordFunctions, SkipCompare) {
  StartEngine();
  SkipCompare();
}

TEST_F(DbRecordFunctions, RefusedValues) {
  StartEngine();
  RefusedValues();
}

TEST_F(DbRecordFunctions, ConvertsAndReads) {
  StartEngine();
  WithoutTransaction();
  Reads();
  DecimalComma();
}

TEST_F(DbRecordFunctions, ValueErrorsNameTheValue) {
  StartEngine();
  ValueFieldNames();
}

TEST_F(DbRecordFunctions, Deletes) {
  StartEngine();
  Deletes();
}

TEST_F(DbRecordFunctions, GeneratedKeys) {
  StartEngine();
  GeneratedKeys();
}

// A version kept in a TINYINT column goes from 127 to 1, never to 0.
TEST_F(DbRecordFunctions, SmallVersionWraps) {
  Sql("CREATE TABLE tiny (id INT NOT NULL PRIMARY KEY, label VARCHAR(10), \"_ver\" TINYINT)");
  Sql("INSERT INTO tiny VALUES (1, 'a', 127)");
  StartEngine();
  // The form gives no version, so the count goes on from the stored 127. The update writes the new
  // version back into t, and back() picks the last expression, t._ver, out of the four results.
  EXPECT_EQ(Results({"t.id = 1", "t.label = \"b\"", "db_update_record(\"tiny\", t, {\"commit\" => true})", "t._ver"})
                .back(),
            "1");
}

}  // namespace
