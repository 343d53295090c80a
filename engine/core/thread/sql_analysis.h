// SqlAnalysis: the tables a SQL text reads, writes and alters, as far as four
// patterns can tell them apart without parsing the SQL.
//
// Comments ("--" to the end of the line, also inside a quoted string) are
// cut out first. A name is the last component of a dotted name, without its
// brackets or quotes; a name equal to the one found just before it is left
// out. Reads and writes skip names that begin with '@' or '#' (variables and
// temporary tables, which no cached object can depend on); alters keep them.
// Matching is caseless over PCRE2's default character tables.
//
// The patterns are compiled once by the constructor; Analyze reads them only,
// so one analysis may serve any number of threads. A pattern that reaches a
// matching limit raises S056 (GFuncExc*) rather than leave a table out.
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <memory>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

struct SqlTables {
  std::vector<GStr> reads;
  std::vector<GStr> writes;
  std::vector<GStr> alters;
};

// A fixed pattern of the analysis, compiled caselessly; its text names it in
// a limit error.
struct SqlPattern {
  explicit SqlPattern(const char* pattern);
  GStr text;
  std::shared_ptr<const pcre2_code> code;
};

class SqlAnalysis {
 public:
  SqlAnalysis();

  SqlTables Analyze(const GStr& sql) const;
  // The same as a list value with the members "reads", "writes" and
  // "alters", in this order, each a list of names under their own names.
  static refptr<ZenItem> ToList(const SqlTables& tables);

 private:
  SqlPattern comment_;
  SqlPattern reads_;
  SqlPattern writes_;
  SqlPattern alters_;
};
