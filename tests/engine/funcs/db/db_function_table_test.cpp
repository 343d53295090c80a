// The database functions' table: every overload in the order the registry
// tries them, none taking any number of arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/funcs/db/db_functions.h"

namespace {

// Spells a row the way Expected() does, so that a mismatch prints as readable text. The separator
// goes before each type but the first, and only the first count entries of types are read: two
// types give "db_columns(string, bool)", a count of 0 gives "db_tables()".
std::string Signature(const FuncTableEntry& row) {
  std::string text = std::string(row.name) + "(";
  for (int i = 0; i < row.count; ++i) text += std::string(i ? ", " : "") + ZenTypeName(row.types[i]);
  return text + ")";
}

std::vector<std::string> Expected() {
  std::vector<std::string> rows = {"db_tables()",         "db_tables(string)",        "db_primarykey(string)",
                                   "db_foreignkeys(string)", "db_indexes(string)",   "db_indexes(string, bool)",
                                   "db_columns(string)",  "db_columns(string, bool)", "db_count_records(string)",
                                   "db_count_records(string, string)"};
  const char* const kSecond[] = {"string", "list", "hash"};
  const char* const kThird[] = {"", ", bool", ", list", ", hash"};
  // The three record functions share one pattern, 3 second types by 4 endings, which makes 12 rows
  // each and 36 together. The ending changes fastest and the empty one comes first, so the
  // two-argument form leads its group. With the 10 rows above and the 21 below this gives the 67
  // that the test counts.
  for (const char* name : {"db_create_record", "db_update_record", "db_delete_single_record"}) {
    for (const char* second : kSecond) {
      for (const char* third : kThird) rows.push_back(std::string(name) + "(string, " + second + third + ")");
    }
  }
  for (const char* row :
       {"db_delete_records(string, string)", "db_delete_records(string, string, bool)", "db_get_record(string, string)",
        "db_get_record(string, number)", "db_execute(string)", "db_execute(string, number)",
        "db_execute(string, number, number)", "db_execute(string, list)", "db_execute(string, hash)",
        "db_queryrefs(string)", "db_rollback()", "db_commit()", "db_dbms_name()", "db_errorcount()", "db_colinfo()",
        "db_colinfo(number)", "db_colinfo(string)", "db_transinfo()", "db_contextinfo(string)",
        "db_contextinfo(string, bool)", "flush_db_context(string)"}) {
    rows.push_back(row);
  }
  return rows;
}

TEST(DbFunctionTable, HoldsEveryOverloadInOrder) {
  std::vector<std::string> rows;
  // The table ends at the row whose name is null, so that row must stay last.
  for (const FuncTableEntry* row = kDbFunctions; row->name; ++row) {
    EXPECT_NE(row->count, kVariadic) << row->name;
    EXPECT_NE(row->handler, nullptr) << row->name;
    rows.push_back(Signature(*row));
  }
  EXPECT_EQ(rows.size(), 67u);
  EXPECT_EQ(rows, Expected());
}

}  // namespace
