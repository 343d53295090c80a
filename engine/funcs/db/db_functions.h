// The database functions: table metadata (db_columns, db_indexes, ...),
// single records read, made, changed and deleted from a form's values, SQL
// statements run into values (db_execute), and the thread's transactions
// (db_commit, db_transinfo, ...). Registered without a scope.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kDbFunctions[];
