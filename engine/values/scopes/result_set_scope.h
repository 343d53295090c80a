// ResultSetScope: the iterating scope of a database result set, whose
// variables are the columns of the current row. The database layer's scope
// derives from it; the request finds the innermost one on its stack by this
// type (GHttpRequest::FindSQLScope), and the functions that describe a
// result's columns ask it through the operations below.
#pragma once

#include "common/refptr.h"
#include "engine/values/scopes/giter_scope.h"

class ZenItem;

class ResultSetScope : public GIterScope {
 public:
  using GIterScope::GIterScope;

  // A list value describing column `index` (from 0): "table", "name",
  // "type", "size" and, for NUMERIC and DECIMAL columns, "decimals"; null
  // outside the columns.
  virtual refptr<ZenItem> GetColumnInfo(int index) = 0;
  // The description of the first column of that name in any case; null
  // when there is none.
  virtual refptr<ZenItem> FindColumnInfo(const char* name) = 0;
  // A list value with one description per column, named by the column.
  virtual refptr<ZenItem> GetAllColumnInfo() = 0;
};
