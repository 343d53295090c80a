// The metadata functions on an application whose tables live on PostgreSQL.
#include "tests/engine/funcs/db/metadata_cases.h"

namespace {

class DbMetadataFunctionsPg : public DbMetadataCases {
 protected:
  void SetUp() override {
    UsePostgres();
    MakeTables("DECIMAL(10,2)", "SERIAL PRIMARY KEY");
    StartEngine();
  }
};

TEST_F(DbMetadataFunctionsPg, TablesKeysAndColumns) {
  TablesAndKeys();
  Indexes();
  DetailedColumns("type=NUMERIC(10,2), size=10, decimals=2");
}

TEST_F(DbMetadataFunctionsPg, CountsAndContexts) {
  Counting();
  CountDependencies();
  Contexts("PostgreSQL");
}

}  // namespace
