// ResultSetScope: the scope of a database result set, whose variables are
// the columns of the current row. The database layer's scope derives from
// it; the request finds the innermost one on its stack by this type
// (GHttpRequest::FindSQLScope), for the column information of a result.
#pragma once

#include "engine/values/scopes/gscope.h"

class ResultSetScope : public GScope {
 public:
  using GScope::GScope;
};
