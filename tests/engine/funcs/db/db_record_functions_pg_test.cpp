// The record functions on an application whose tables live on PostgreSQL.
#include "engine/funcs/db/version_check_hook.h"
#include "tests/engine/funcs/db/record_cases.h"

namespace {

class DbRecordFunctionsPg : public DbRecordCases {
 protected:
  void SetUp() override {
    UsePostgres();
    MakeTables("DECIMAL(10,2)", "SERIAL PRIMARY KEY");
    MakeValueTables();
  }
};

TEST_F(DbRecordFunctionsPg, UpdatesWithVersions) {
  StartEngine();
  UnchangedAndStale();
  SkipCompare();
}

// psqlODBC reports a view's column named xmin read-only (here the row's
// system column, which PostgreSQL will not write through the view) and the
// view's first column writable. Left out, the rest of the row goes in.
TEST_F(DbRecordFunctionsPg, RefusedValues) {
  Sql("CREATE VIEW seen_kinds AS SELECT id, qty, xmin FROM kinds");
  StartEngine();
  const EngineCase read_only[] = {
      {"db_create_record(\"seen_kinds\", {\"id\" => 4, \"qty\" => 1, \"xmin\" => 5}, {\"commit\" => true})",
       "!D036 func=db_create_record; table=seen_kinds; field=xmin"},
      {"db_create_record(\"seen_kinds\", {\"id\" => 4, \"qty\" => 1, \"xmin\" => 5}, "
       "{\"ignore_nonupdatable\" => true, \"commit\" => true})",
       "true"},
  };
  RefusedValues(read_only);
  EXPECT_EQ(Rows("SELECT id, qty FROM kinds"), "[record=[id=4, qty=1]]");
}

TEST_F(DbRecordFunctionsPg, ConvertsAndReads) {
  StartEngine();
  WithoutTransaction();
  Reads();
  DecimalComma();
}

TEST_F(DbRecordFunctionsPg, Deletes) {
  StartEngine();
  Deletes();
}

TEST_F(DbRecordFunctionsPg, GeneratedKeys) {
  StartEngine();
  GeneratedKeys();
}

// Another writer commits between the version check and the UPDATE: the
// update finds the row at a new version and is refused, nothing
// overwritten. (SQLite's reader holds its lock to the end of its
// transaction, so no writer can come in between there.)
TEST_F(DbRecordFunctionsPg, WriterBetweenCheckAndUpdate) {
  StartEngine();
  dbfuncs::SetVersionCheckedHook([this] { Sql("UPDATE people SET name = 'A', \"_ver\" = 2 WHERE id = 1"); });
  const std::string result =
      Result("db_update_record(\"people\", {\"id\" => 1, \"_ver\" => 1, \"name\" => \"B\"}, {\"commit\" => true})");
  dbfuncs::SetVersionCheckedHook(nullptr);
  EXPECT_EQ(result, "!D013");
  EXPECT_EQ(Person(1), "[record=[name=A, name2=A2, city=Bern, tenths=15, _ver=2]]");
}

// A UUID key the form leaves out is made here and written back.
TEST_F(DbRecordFunctionsPg, GuidKey) {
  Sql("CREATE TABLE tokens (id UUID PRIMARY KEY, label VARCHAR(20))");
  StartEngine();
  in_transaction_ = true;
  const std::vector<std::string> results =
      Results({"k.label = \"a\"", "db_create_record(\"tokens\", k)", "k.id",
               "db_count_records(\"tokens\", \"id = '\" + k.id + \"'\")"});
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[1], "true");
  EXPECT_EQ(results[2].size(), 36u) << results[2];
  EXPECT_EQ(results[2][14], '4') << "a random (version 4) GUID: " << results[2];
  EXPECT_EQ(results[3], "1");
}

}  // namespace
