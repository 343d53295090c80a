// The handlers of the database functions (the table is db_functions.cpp).
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace dbfuncs {

// metadata_functions.cpp
bool DbTables(ZenItem& result, const PositionalArguments& arguments);
// Reads the cached metadata rather than running a query of its own; a table with no primary key
// gives an empty list, an unknown table a thrown D001.
bool DbPrimaryKey(ZenItem& result, const PositionalArguments& arguments);
bool DbForeignKeys(ZenItem& result, const PositionalArguments& arguments);
// Plain column names, or records stored under the column names when a second argument is true.
bool DbColumns(ZenItem& result, const PositionalArguments& arguments);
// The optional second argument is a condition placed after WHERE.
bool DbCountRecords(ZenItem& result, const PositionalArguments& arguments);
bool DbDbmsName(ZenItem& result, const PositionalArguments& arguments);
// index_function.cpp
bool DbIndexes(ZenItem& result, const PositionalArguments& arguments);
// context_functions.cpp
bool DbContextInfo(ZenItem& result, const PositionalArguments& arguments);
bool FlushDbContext(ZenItem& result, const PositionalArguments& arguments);

// create_record.cpp, update_record.cpp, delete_functions.cpp, get_record.cpp
bool DbCreateRecord(ZenItem& result, const PositionalArguments& arguments);
bool DbUpdateRecord(ZenItem& result, const PositionalArguments& arguments);
// Sets the result to true once the DELETE has hit exactly one row.
bool DbDeleteSingleRecord(ZenItem& result, const PositionalArguments& arguments);
// Gives the number of deleted rows, 0 when the third argument is false, and -1 when the condition
// is empty and nothing was run.
bool DbDeleteRecords(ZenItem& result, const PositionalArguments& arguments);
// The result stays an empty list when no row is found.
bool DbGetRecord(ZenItem& result, const PositionalArguments& arguments);

// execute_function.cpp
bool DbExecute(ZenItem& result, const PositionalArguments& arguments);
// transaction_functions.cpp
bool DbQueryRefs(ZenItem& result, const PositionalArguments& arguments);
bool DbRollback(ZenItem& result, const PositionalArguments& arguments);
bool DbCommit(ZenItem& result, const PositionalArguments& arguments);
bool DbErrorCount(ZenItem& result, const PositionalArguments& arguments);
bool DbColInfo(ZenItem& result, const PositionalArguments& arguments);
bool DbTransInfo(ZenItem& result, const PositionalArguments& arguments);

}  // namespace dbfuncs
