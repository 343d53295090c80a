// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include "engine/funcs/db/record_values.h"

#include <sqlext.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/funcs/db/db_steps.h"
#include "engine/funcs/requests/current_request.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"

namespace dbfuncs {

namespace {

// Turns the arguments of a row-changing call into options, values and bound parameters. A value
// found by RecordValues::Member goes through ConvertValue, which chooses the conversion by the
// column's type group, or through KeyCondition, which adds a "?" to the SQL text and the value to
// a BoundValues. Run later sends the values in the order they were added, so that order must match
// the markers in the statement. Conversion errors are returned, not thrown, which lets a caller
// see further columns before it raises one.
constexpr int kSqlXml = -152;
constexpr int kSqlUniqueIdentifier = -11;
constexpr int kSqlTime2 = -154;
// Must agree with the "%.100s" and the "truncated to 100 chars" note in Run, which spell the
// number out.
constexpr size_t kTracedText = 100;

// Calls visit(name, value) for each member of a list or hash.
void ForEachMember(const ZenItem& values, const std::function<void(const GStr&, const ZenItem&)>& visit) {
  if (values.GetType() == ZEN_HASH) {
    values.GetHash()->ForEach([&](const GVarNode& node) { visit(node.GetName(), *node.GetItem()); });
    return;
  }
  for (int i = 0; i < values.GetListCount(); ++i) {
    const refptr<ZenItem> item = values.GetListItem(i);
    visit(item->GetName(), *item);
  }
}

// Treats null as empty. The result is a new string, so a caller may assign it to the very text it
// was made from, as ScanInteger does.
GStr WithoutTrailingBlanks(const char* text) {
  std::string_view view(text ? text : "");
  while (!view.empty() && std::isspace(static_cast<unsigned char>(view.back()))) view.remove_suffix(1);
  return GStr(view);
}

GStr WithoutLeadingBlanks(const GStr& text) {
  std::string_view view = text.view();
  while (!view.empty() && std::strchr(" \t\n\r", view.front()) != nullptr) view.remove_prefix(1);
  return GStr(view);
}

// Null and empty text count as blank too.
bool IsBlank(const char* text) {
  for (const char* c = text ? text : ""; *c; ++c) {
    if (!std::isspace(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

// Matches anywhere in the name and without case: "UserPassword" is masked, and so is "Compass". It
// hides too much rather than too little.
bool ContainsPass(const GStr& name) {
  GStr lower(name);
  lower.MakeLower();
  return lower.Find("pass") >= 0;
}

// The value as a date and time: a datetime as it is, else its text parsed.
GDateTime DateOf(const ZenItem& member) {
  if (const GDateTime* date = member.GetDateTime()) return *date;
  GDateTime parsed;
  // A failed parse is not reported here; ConvertValue finds out through HasDate and HasTime.
  parsed.Parse(member.GetString());
  return parsed;
}

}  // namespace

TypeGroup GroupOf(int sql_type) {
  switch (sql_type) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR:
    case kSqlUniqueIdentifier: case kSqlXml:
      return TypeGroup::kText;
    case SQL_INTEGER: case SQL_SMALLINT: case SQL_BIGINT: case SQL_TINYINT: case SQL_BIT:
      return TypeGroup::kInteger;
    case SQL_NUMERIC: case SQL_DECIMAL: case SQL_FLOAT: case SQL_REAL: case SQL_DOUBLE:
      return TypeGroup::kDecimal;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY:
      return TypeGroup::kBinary;
    case SQL_DATE: return TypeGroup::kDate;
    case SQL_TIME: case kSqlTime2: return TypeGroup::kTime;
    case SQL_TIMESTAMP: return TypeGroup::kTimestamp;
    // Types not listed are still usable as values, since ConvertValue sends them as text with a
    // length check, but KeyCondition refuses them with D034.
    default: return TypeGroup::kOther;
  }
}

bool IsCharacterType(int sql_type) {
  // A unique identifier is handled as text, yet a blank one is no valid identifier, so it is left
  // out here and ConvertValue turns it into NULL.
  return GroupOf(sql_type) == TypeGroup::kText && sql_type != kSqlUniqueIdentifier;
}

RecordOptions ReadRecordOptions(const PositionalArguments& arguments, const char* func, const FuncParamEntry* table) {
  RecordOptions read;
  const ZenItem* options = nullptr;
  if (arguments.Count() == 3) {
    const ZenItem& third = arguments[2];
    if (third.GetType() == ZEN_BOOL) {
      // A bool leaves `options` null and becomes the default handed to the "really" lookup below,
      // so false here switches the call off while the other options keep their defaults.
      read.really = third.GetBool();
    } else {
      options = &third;
      ValidateFuncArgParams(third, func, "options", table);
    }
  }
  read.really = GetParamBool(options, "really", read.really);
  read.always_true = GetParamBool(options, "always_true", true);
  read.output_clause = GetParamBool(options, "output_clause", false);
  read.ignore_nonupdatable = GetParamBool(options, "ignore_nonupdatable", false);
  // Kept apart from the text, so that a collation given as "" can be told from one not given.
  read.has_collation = HasParam(options, "collation");
  read.collation = GetParamString(options, "collation", "");
  read.compare_data = GetParamBool(options, "compare_data", true);
  read.skip_compare = WithoutLeadingBlanks(GetParamString(options, "skip_compare", ""));
  read.strict = GetParamBool(options, "strict", false);
  read.placement = ReadPlacement(options);
  read.identity_insert = GetParamBool(options, "identity_insert", false);
  return read;
}

RecordValues::RecordValues(const PositionalArguments& arguments) {
  const ZenItem& second = arguments[1];
  if (second.GetType() == ZEN_LIST || second.GetType() == ZEN_HASH) {
    basename_ = second.GetName();
    // from_variable_ stays false on this path, so RecordCall::Open does not raise D003 for it.
    values_ = new ZenItem(second);
    return;
  }
  from_variable_ = true;
  basename_ = second.GetString();
  // "user" becomes "input::user", while "session::user" already names a scope and stays as it is.
  if (basename_.Find("::") < 0) basename_ = "input::" + basename_;
  const refptr<GHttpRequest> request = requests::CurrentRequest();
  refptr<ZenItem> found = request ? request->GetVariable(basename_.c_str(), -1) : nullptr;
  // With no request, no such variable or a plain value in it, values_ stays null; Open reports
  // that as D003, and the methods below accept it. The item found is shared with the request's
  // lookup, not copied.
  if (found && (found->GetType() == ZEN_LIST || found->GetType() == ZEN_HASH)) values_ = found;
}

GStr RecordValues::FullName(const GStr& column) const {
  return GStr::Format("%.128s.%.128s", basename_.c_str(), column.c_str());
}

refptr<ZenItem> RecordValues::Member(const GDBColumn& column) const {
  if (!values_) return nullptr;
  // Named "basename.column"; a variable set as "basename.column" holds the
  // column's value as its member "column".
  refptr<ZenItem> member = values_->FindMember(FullName(column.name).c_str());
  if (!member) member = values_->FindMember(column.name.c_str());
  if (member || values_->GetType() != ZEN_HASH) return member;
  // A hash's keys keep their case, while columns are matched without it (as
  // UnknownMembers does): "UserPassword" must reach "userpassword".
  const GStr full_name = FullName(column.name);
  ForEachMember(*values_, [&](const GStr& name, const ZenItem&) {
    if (!member && (name.CompareNoCase(full_name.c_str()) == 0 || name.CompareNoCase(column.name.c_str()) == 0)) {
      // The visitor gets only a reference, so the match is fetched again by its exact key to
      // obtain a counted pointer. The test on `member` makes the first match win when keys differ
      // only in case.
      member = values_->FindMember(name.c_str());
    }
  });
  return member;
}

// The basename is stripped before the lookup: with basename "input::user", the member
// "input::user.name" is looked up as "name", and a plain "name" is looked up unchanged. The list
// shows the names as they were sent, prefix included.
GStr RecordValues::UnknownMembers(const GDBTable& table) const {
  GStr unknown;
  if (!values_) return unknown;
  const GStr prefix = GStr::Format("%.128s.", basename_.c_str());
  ForEachMember(*values_, [&](const GStr& name, const ZenItem&) {
    const bool prefixed = name.view().substr(0, prefix.GetLength()) == prefix.view();
    const GStr column(prefixed ? name.view().substr(prefix.GetLength()) : name.view());
    if (table.FindColumn(column.c_str())) return;
    if (!unknown.IsEmpty()) unknown += ", ";
    unknown += name;
  });
  return unknown;
}

// Two members give, for example, "table: users, basename: input::user=name=Ann,
// password=********". With null values the text ends at the first "=".
GStr RecordValues::DebugText(const GStr& table, const char* prefix) const {
  GStr text = GStr::Format("%stable: %.64s, basename: %.128s=", prefix, table.c_str(), basename_.c_str());
  if (!values_) return text;
  bool first = true;
  ForEachMember(*values_, [&](const GStr& name, const ZenItem& value) {
    if (!first) text += ", ";
    first = false;
    text += name + "=" + (ContainsPass(name) ? GStr("********") : GStr(value.GetString()));
  });
  return text;
}

void RecordValues::WriteBack(const GStr& column, ZenItem value) const {
  // A list or hash passed without a name has no variable to write to, so nothing happens; the same
  // goes for a call outside a request.
  if (basename_.IsEmpty()) return;
  if (const refptr<GHttpRequest> request = requests::CurrentRequest()) {
    request->SetVariable(GStr::Format("%.128s.%s", basename_.c_str(), column.c_str()).c_str(), &value, true);
  }
}

void BoundValues::AddText(const GDBColumn& column, const GStr& text) {
  BoundValue value;
  value.field = column.name;
  // Stored as a pointer, so the column has to outlive this object's last Run; the text itself is
  // copied.
  value.column = &column;
  value.bytes = text.str();
  values_.push_back(std::move(value));
}

// Uses ODBC's data-at-execution exchange. With two values the calls are Execute, ParamData,
// PutData, ParamData, PutData and a last ParamData, which tells the driver that the data is
// complete and lets the statement finish. Without values Execute does all the work. The loop does
// not ask which marker the driver wants; it relies on the markers being requested in order.
void BoundValues::Run(GDBStmt& stmt, const GStr& sql) const {
  stmt.Prepare(sql);
  for (size_t i = 0; i < values_.size(); ++i) {
    const BoundValue& value = values_[i];
    // ODBC numbers markers from 1, the vector from 0.
    stmt.BindParameterAtExec(static_cast<int>(i) + 1, value.binary ? SQL_C_BINARY : SQL_C_CHAR, value.column);
  }
  SQLRETURN rc = stmt.Execute();
  for (const BoundValue& value : values_) {
    // Any other code means the driver wants no more data, so the remaining values are not sent.
    if (rc != SQL_NEED_DATA) break;
    rc = stmt.ParamData();
    if (rc != SQL_NEED_DATA) break;
    const bool hidden = ContainsPass(value.field);
    if (value.is_null) {
      TraceLine("Field '%s' value: NULL", value.field.c_str());
      stmt.PutData(nullptr, SQL_NULL_DATA);
    } else if (value.binary) {
      TraceLine("Field '%s' value: %ld bytes of binary data", value.field.c_str(),
                static_cast<long>(value.bytes.size()));
      // The length is passed because binary data may contain zero bytes; the text branch below
      // stops at the first one.
      stmt.PutData(value.bytes.data(), static_cast<SQLLEN>(value.bytes.size()));
    } else {
      TraceLine("Field '%s' value: '%.100s' %s", value.field.c_str(), hidden ? "********" : value.bytes.c_str(),
                !hidden && value.bytes.size() > kTracedText ? "(truncated to 100 chars)" : "");
      stmt.PutData(value.bytes.c_str(), SQL_NTS);
    }
  }
  if (rc == SQL_NEED_DATA) stmt.ParamData();
}

// The whole text must be used up: "12 " is trimmed to "12" and passes, while "12a" stops after 2
// of 3 characters and fails. `text` is trimmed even when the answer is false.
bool ScanInteger(GStr& text) {
  text = WithoutTrailingBlanks(text.c_str());
  long long number = 0;
  int consumed = 0;
  return std::sscanf(text.c_str(), "%lld%n", &number, &consumed) == 1 && consumed == text.GetLength();
}

// Rewrites `text` into the form that is sent: "3,5" becomes "3.5". Thousands separators fail:
// "1,234.5" becomes "1.234.5", of which the scan takes 5 of 7 characters.
bool ScanDecimal(GStr& text) {
  text = WithoutTrailingBlanks(text.c_str());
  text.Replace(',', '.');
  for (const char c : text.view()) {
    // Only the plain decimal forms: no "inf", "nan" or hexadecimal.
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E' ||
          c == ' ')) {
      return false;
    }
  }
  double number = 0;
  int consumed = 0;
  // The character check lets an exponent through, so a number too large for a double, such as
  // 1e999, is refused by isfinite.
  return std::sscanf(text.c_str(), "%lf%n", &number, &consumed) == 1 && consumed == text.GetLength() &&
         std::isfinite(number);
}

refptr<GErrMsg> ValueError(int code, const char* func, const GDBColumn& column, const GStr& value) {
  refptr<GErrMsg> error = DbError(code, func, {{"field", column.name}, {"value", value}});
  return error;
}

// The bound value is filled in even for most refused values, so a caller must look at `error`
// before using `bound`. `bound.column` points at the caller's column, which has to outlive it.
ConvertedValue ConvertValue(const char* func, const GDBColumn& column, const ZenItem& member) {
  ConvertedValue converted;
  converted.bound.field = column.name;
  converted.bound.column = &column;
  const TypeGroup group = GroupOf(column.sql_type);
  const bool binary_value = member.GetType() == ZEN_BINARY;
  GStr text(binary_value ? "" : member.GetString());
  // A blank text for a number, date, binary or identifier column means NULL. For a character
  // column "" and "  " are values and go on to the length check.
  if (!IsCharacterType(column.sql_type) &&
      (binary_value ? member.GetBinaryLength() == 0 : IsBlank(text.c_str()))) {
    converted.empty = true;
    converted.bound.is_null = true;
    // Any setting but SQL_NULLABLE is refused with D005, including "nullability unknown".
    if (column.nullable != SQL_NULLABLE) converted.error = DbError(5, func, {{"field", column.name}});
    return converted;
  }
  switch (group) {
    case TypeGroup::kDecimal:
      // The error quotes the member's own text, because the scan has already changed `text`.
      if (!ScanDecimal(text)) converted.error = ValueError(6, func, column, GStr(member.GetString()));
      break;
    case TypeGroup::kInteger:
      if (!ScanInteger(text)) converted.error = ValueError(7, func, column, GStr(member.GetString()));
      break;
    case TypeGroup::kBinary: {
      converted.bound.binary = true;
      const auto* data = binary_value ? reinterpret_cast<const char*>(member.GetBinaryData()) : text.c_str();
      const size_t length = binary_value ? static_cast<size_t>(member.GetBinaryLength()) : text.view().size();
      converted.bound.bytes.assign(data, length);
      // A size of 0 means no limit is checked. Otherwise 300 bytes for a column of 255 give D008
      // with datalen 300 and length 255; the bytes themselves stay out of the error.
      if (column.size > 0 && length > column.size) {
        converted.error = ValueError(8, func, column, GStr());
        converted.error->SetAttrNumber("datalen", static_cast<int64_t>(length));
        converted.error->SetAttrNumber("length", static_cast<int64_t>(column.size));
      }
      return converted;
    }
    case TypeGroup::kDate: {
      const GDateTime date = DateOf(member);
      // Comes before the reformatting, which overwrites the text that the error has to quote.
      if (!date.HasDate()) converted.error = ValueError(9, func, column, text);
      text = date.Format("YYYY-MM-DD");
      break;
    }
    case TypeGroup::kTime: {
      const GDateTime date = DateOf(member);
      if (!date.HasTime()) converted.error = ValueError(10, func, column, text);
      text = date.Format("hh:mm:ss");
      break;
    }
    case TypeGroup::kTimestamp: {
      const GDateTime date = DateOf(member);
      // Either part is enough here, unlike the date and time groups, which each insist on their
      // own.
      if (!date.HasDate() && !date.HasTime()) converted.error = ValueError(11, func, column, text);
      text = date.Format();
      break;
    }
    // Takes the text group and kOther; the text is sent as it came, with only its length checked.
    default:
      if (column.size > 0 && static_cast<SQLULEN>(text.GetLength()) > column.size) {
        converted.error = ValueError(8, func, column, text);
        converted.error->SetAttrNumber("datalen", text.GetLength());
        converted.error->SetAttrNumber("length", static_cast<int64_t>(column.size));
      }
      break;
  }
  converted.bound.bytes = text.str();
  return converted;
}

// Every check returns before `keys` or `bound` is touched, so a refused column leaves no marker
// without a value. Two accepted columns with separator " AND " give "[id] = ? AND [lang] = ?" and
// two bound values in that order, given those quoted names.
refptr<GErrMsg> KeyCondition(const char* func, const GDBColumn& column, const ZenItem& member, bool delete_rules,
                             GStr& keys, const char* separator, BoundValues& bound) {
  GStr text(member.GetString());
  switch (GroupOf(column.sql_type)) {
    case TypeGroup::kText:
      break;
    case TypeGroup::kDate: case TypeGroup::kTime: case TypeGroup::kTimestamp:
      // Without `delete_rules` a date or time key is bound as the text received, without being
      // parsed.
      if (delete_rules) return DbError(34, func, {{"field", column.name}});
      break;
    case TypeGroup::kInteger:
      if (!ScanInteger(text)) return ValueError(7, func, column, GStr(member.GetString()));
      break;
    case TypeGroup::kDecimal:
      if (!ScanDecimal(text)) return ValueError(6, func, column, GStr(member.GetString()));
      break;
    default:
      return DbError(34, func, {{"field", column.name}});
  }
  if (!keys.IsEmpty()) keys += separator;
  keys += column.quoted_name + " = ?";
  // Binds the scanned text, so a decimal key "3,5" is compared as "3.5".
  bound.AddText(column, text);
  return nullptr;
}

}  // namespace dbfuncs
