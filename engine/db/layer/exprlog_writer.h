// The expression log's rows: writes a chain of timed expressions into the
// table "exprlog" of the default database context, in one transaction of
// the calling engine thread, committed after the last row. The texts are
// sent at execution, so their length is not limited by a bound buffer.
// Installed by InstallDatabaseLayer.
#pragma once

struct ExprlogNode;

void WriteExprlogRows(const ExprlogNode& first, int& taken);
