// The record functions on an application whose tables live on PostgreSQL.
#include "tests/engine/funcs/db/record_cases.h"

namespace {

class DbRecordFunctionsPg : public DbRecordCases {
 protected:
  void SetUp() override {
    UsePostgres();
    MakeTables("DECIMAL(10,2)", "SERIAL PRIMARY KEY");
  }
};

TEST_F(DbRecordFunctionsPg, UpdatesWithVersions) {
  StartEngine();
  UnchangedAndStale();
  SkipCompare();
}

TEST_F(DbRecordFunctionsPg, RefusedValues) {
  StartEngine();
  RefusedValues();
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
