// What the row-changing functions share: the values of a row named
// "basename.column", the options, the conversion of each value by its
// column's type group, and the parameters that carry every value into the
// statement. Values never enter the SQL text: key conditions, SET and
// INSERT values and compare values are all bound parameters, so no value
// can change what a statement does.
#pragma once

#include <string>
#include <vector>

#include "common/refptr.h"
#include "engine/db/table/gdbtable.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/funcs/db/db_steps.h"
#include "engine/funcs/registry/func_options.h"
#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

class GDBStmt;

namespace dbfuncs {

enum class TypeGroup { kText, kInteger, kDecimal, kBinary, kDate, kTime, kTimestamp, kOther };
TypeGroup GroupOf(int sql_type);
// CHAR, VARCHAR, LONG VARCHAR, their wide forms and XML: an empty text is a
// value there, not NULL.
bool IsCharacterType(int sql_type);

// The options of one call, read with their defaults.
struct RecordOptions {
  bool really = true;
  bool always_true = true;
  bool output_clause = false;
  bool ignore_nonupdatable = false;
  bool has_collation = false;
  GStr collation;
  bool compare_data = true;
  GStr skip_compare;
  bool strict = false;
  Placement placement;
  bool identity_insert = false;
};
// The third argument: a bool (the default of "really"), or options checked
// against `table`.
RecordOptions ReadRecordOptions(const PositionalArguments& arguments, const char* func, const FuncParamEntry* table);

// The row's values: the second argument as a list or hash, or a request
// variable named by it ("input::" unless it names a scope).
class RecordValues {
 public:
  explicit RecordValues(const PositionalArguments& arguments);
  const GStr& Basename() const { return basename_; }
  // Null when the named variable holds neither a list nor a hash.
  const refptr<ZenItem>& Values() const { return values_; }
  bool FromVariable() const { return from_variable_; }
  // "basename.column", each part cut to 128 characters.
  GStr FullName(const GStr& column) const;
  // The member named by FullName, else by the column's name.
  refptr<ZenItem> Member(const GDBColumn& column) const;
  // Members that name no column of `table`, joined by ", ".
  GStr UnknownMembers(const GDBTable& table) const;
  // "table: %.64s, basename: %.128s=" and the values, for error reports.
  GStr DebugText(const GStr& table, const char* prefix = "") const;
  // Writes `value` back into the request variable "basename.column".
  void WriteBack(const GStr& column, ZenItem value) const;

 private:
  GStr basename_;
  refptr<ZenItem> values_;
  bool from_variable_ = false;
};

// One value sent for a "?" marker.
struct BoundValue {
  GStr field;  // the column's name, for the trace
  const GDBColumn* column = nullptr;
  bool is_null = false;
  bool binary = false;
  std::string bytes;
};

// The values of a statement's markers, in order.
class BoundValues {
 public:
  void Add(BoundValue value) { values_.push_back(std::move(value)); }
  void AddText(const GDBColumn& column, const GStr& text);
  void AddAll(const BoundValues& more) { values_.insert(values_.end(), more.values_.begin(), more.values_.end()); }
  void Clear() { values_.clear(); }
  bool Empty() const { return values_.empty(); }
  // Prepares `sql`, binds every value for execution, runs it and sends the
  // values (traced, passwords hidden).
  void Run(GDBStmt& stmt, const GStr& sql) const;

 private:
  std::vector<BoundValue> values_;
};

// Numbers scanned whole: trailing white space is dropped, a decimal comma
// becomes a point; a decimal must be a finite plain number (no "inf", "nan"
// or hexadecimal form). False when the text is no such number.
bool ScanInteger(GStr& text);
bool ScanDecimal(GStr& text);

// A value converted for its column, or the error that refuses it.
struct ConvertedValue {
  bool empty = false;  // NULL
  BoundValue bound;
  refptr<GErrMsg> error;
};
// The value of `member` for `column` by its type group (D005 to D011).
ConvertedValue ConvertValue(const char* func, const GDBColumn& column, const ZenItem& member);
// Appends the key condition "quoted = ?" for `column` to `keys` (after
// `separator` when `keys` is not empty), its value to `bound`: D007, D006
// for a bad integer or decimal, D034 for a column of another group (for
// `delete_rules` also dates and times); null when it is fine.
refptr<GErrMsg> KeyCondition(const char* func, const GDBColumn& column, const ZenItem& member, bool delete_rules,
                             GStr& keys, const char* separator, BoundValues& bound);
// A value error with "func", "field", "value" and the field name.
refptr<GErrMsg> ValueError(int code, const char* func, const GDBColumn& column, const GStr& value);

}  // namespace dbfuncs
