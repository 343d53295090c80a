// The metadata functions' cases, run on SQLite and on PostgreSQL.
#pragma once

#include <string>

#include "engine/core/cache/object_cache_layer.h"
#include "tests/engine/funcs/db/db_engine.h"

class DbMetadataCases : public DbEngine {
 protected:
  void TablesAndKeys() {
    const EngineCase cases[] = {
        // The kind is compared with case.
        {"db_tables(\"table\")", "!S001 func=db_tables"},
        {"db_primarykey(\"pair\")", "[a, b]"},
        {"db_primarykey(\"nokey\")", "[]"},
        {"db_foreignkeys(\"people\")", "[]"},
        {"db_columns(\"pair\")", "[a, b, note]"},
        {"db_columns(\"missing\")", "!D001 func=db_columns; table=missing"},
        {"db_primarykey(\"missing\")", "!D001 func=db_primarykey; table=missing"},
        {"db_indexes(\"missing\", true)", "!D001 func=db_indexes; table=missing"},
    };
    RunCases(cases);
  }

  // The tables in the catalog's order. A context without a schema lists
  // every schema's tables: only where the database is the test's alone.
  void TableList() {
    const EngineCase cases[] = {
        {"db_tables()", "[auto, nokey, pair, people]"},
        {"db_tables(\"TABLE\")", "[auto, nokey, pair, people]"},
        {"db_tables(\"VIEW\")", "[]"},
    };
    RunCases(cases);
  }

  // The index over two columns is one record with both columns; the
  // table's statistics row adds nothing.
  void Indexes() {
    const std::string all = Result("db_indexes(\"pair\")");
    EXPECT_NE(all.find("pair_note"), std::string::npos) << all;
    const std::string detailed = Result("db_indexes(\"pair\", true)");
    EXPECT_NE(detailed.find("pair_note=[index_name=pair_note, unique=false, type=other, "
                            "columns=[[column_name=note, order=ASC], [column_name=a, order=ASC]]]"),
              std::string::npos)
        << detailed;
  }

  // Detailed columns in their order; "decimals" for NUMERIC and DECIMAL only.
  void DetailedColumns(const std::string& amount) {
    const std::string columns = Result("db_columns(\"people\", true)");
    EXPECT_NE(columns.find("id=[name=id, type=INTEGER, size="), std::string::npos) << columns;
    EXPECT_NE(columns.find("nullable=false, primary_key=true, autoincrement=false, updatable=true, references=, "
                           "default=]"),
              std::string::npos)
        << columns;
    EXPECT_NE(columns.find("amount=[name=amount, " + amount), std::string::npos) << columns;
    EXPECT_EQ(columns.find("decimals", columns.find("name=[")), columns.find("decimals", columns.find("amount=[")))
        << "only the decimal column has decimals: " << columns;
  }

  void Counting() {
    const EngineCase cases[] = {
        {"db_count_records(\"people\")", "3"},
        {"db_count_records(\"people\", \"city = 'Bern'\")", "2"},
        {"db_count_records(\"people\", \"\")", "3"},
        {"db_count_records(\"\\\"people\\\"\")", "3"},
        {"db_count_records(\"people p JOIN pair q ON q.a = p.id\")", "1"},
        // A plain name is the table's name, nothing else.
        {"db_count_records(\"missing\")", "!D001 func=db_count_records; table=missing"},
        {"db_count_records(\"people\", \"nosuch = 1\")", "!D019 func=db_count_records; table=people"},
    };
    RunCases(cases);
  }

  // A page that counts a table's rows is built from that table: one name,
  // quoted or not, makes the page depend on it; a join names no one table.
  void CountDependencies() {
    const struct {
      const char* expression;
      const char* uses;
    } cases[] = {
        {"db_count_records(\"people\")", "people\n"},
        {"db_count_records(\"\\\"people\\\"\", \"id > 1\")", "people\n"},
        {"db_count_records(\"people p JOIN pair q ON q.a = p.id\")", ""},
    };
    for (const auto& row : cases) {
      SCOPED_TRACE(row.expression);
      const refptr<GCacheObj> page = ObjectCache().MakePlainObject("counting page", nullptr);
      before_expressions_ = [&](GThread& thread) { thread.SetGenerator(page.get()); };
      after_expressions_ = [](GThread& thread) { thread.SetGenerator(nullptr); };
      EXPECT_EQ(Results({row.expression}).size(), 1u);
      EXPECT_EQ(page->GetFacts().uses.str(), row.uses);
    }
    before_expressions_ = nullptr;
    after_expressions_ = nullptr;
  }

  void Contexts(const std::string& dbms) {
    EXPECT_EQ(Result("db_dbms_name()"), dbms);
    const std::string info = Result("db_contextinfo(\"\")");
    EXPECT_EQ(info.rfind("[dbcontext=main, dbms_name=" + dbms + ", dbms_version=", 0), 0u) << info;
    EXPECT_NE(info.find(", query_timeout="), std::string::npos) << info;
    EXPECT_EQ(Result("db_contextinfo(\"nosuch\")"), "!D015");
    EXPECT_EQ(Result("flush_db_context(\"nosuch\")"), "!D015");
    EXPECT_EQ(Result("flush_db_context(\"\")"), "true");
    // The flushed directory finds its tables again.
    EXPECT_EQ(Result("db_columns(\"pair\")"), "[a, b, note]");
  }
};
