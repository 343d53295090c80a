// The setters of ZenItem: each one is the copy-on-write step (Change) around
// the value setter of the same name.
#include <memory>

#include "engine/foundation/text/cp1252_chars.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/zen_item.h"

// Inline: every setter of an own scalar type starts with it.
[[gnu::always_inline]] inline ZenItem::OwnScalar& ZenItem::StartOwnScalar(int8_t type) {
  // The name goes together with the old value, so a setter leaves nothing of the former item
  // behind.
  DropName();
  value_ = nullptr;
  // A fresh OwnScalar clears the number, precision and boolean of the earlier value. Callers
  // therefore write their payload through the returned reference, after this reset.
  own_ = OwnScalar{};
  own_.type = type;
  return own_;
}

void ZenItem::SetUndef() {
  // An item that keeps its scalar itself is rewritten in place and lets go of value_; the
  // copy-on-write path below is for the rest. The boolean and number setters choose in the same
  // way.
  if (KeepsOwnScalar()) {
    StartOwnScalar(ZEN_UNDEF);
    return;
  }
  Change([](ZenItemData& value) { value.Clear(); });
}

void ZenItem::SetBoolWithChecks(bool b) {
  if (KeepsOwnScalar()) {
    StartOwnScalar(ZEN_BOOL).boolean = b;
    return;
  }
  Change([b](ZenItemData& value) { value.SetBool(b); });
}

void ZenItem::SetNumberWithChecks(double number, int precision) {
  if (KeepsOwnScalar()) {
    OwnScalar& own = StartOwnScalar(ZEN_NUMBER);
    own.number = number;
    // Clamped before it is narrowed: cast to int8_t first, a precision of 300 would already have
    // become 44.
    own.precision = static_cast<int8_t>(ClampNumberPrecision(precision));
    return;
  }
  Change([=](ZenItemData& value) { value.SetNumber(number, precision); });
}

void ZenItem::SetString(const char* text, int length, bool unescape) {
  Change([=](ZenItemData& value) { value.SetString(text, length, unescape); });
}

void ZenItem::SetStringOrNull(const char* text) {
  // Null and "" both go to Reset, so an empty text does not become an empty string value here, as
  // it would through SetString.
  if (!text || !*text) {
    Reset();
    return;
  }
  SetString(text, -1, false);
}

void ZenItem::SetBinary(const void* bytes, int length) {
  Change([=](ZenItemData& value) { value.SetBinary(bytes, length); });
}

void ZenItem::SetStringFromBuffer(const GDataBuffer& buffer) {
  Change([&buffer](ZenItemData& value) { value.SetStringFromBuffer(buffer); });
}

void ZenItem::SetBinaryFromBuffer(const GDataBuffer& buffer) {
  Change([&buffer](ZenItemData& value) { value.SetBinaryFromBuffer(buffer); });
}

void ZenItem::SetDateTime(GDateTime* date) {
  // Takes ownership of the date. If Change throws before it runs the lambda, unique_ptr frees the
  // date; once released, it belongs to the value. The capture by reference relies on Change
  // running the lambda before it returns.
  std::unique_ptr<GDateTime> owned(date);
  Change([&owned](ZenItemData& value) { value.SetDateTime(owned.release()); });
}

void ZenItem::SetDateTimeCopy(const GDateTime& date) { SetDateTime(new GDateTime(date)); }

void ZenItem::SetDateTimeFromDays(double days, int precision) {
  auto date = std::make_unique<GDateTime>();
  date->SetDouble(days, precision);
  SetDateTime(date.release());
}

void ZenItem::SetDateTimeString(const char* text) {
  auto date = std::make_unique<GDateTime>();
  // Null is parsed as "". No result is checked, so the item is given a date-time whatever the text
  // held.
  date->Parse(text ? text : "");
  SetDateTime(date.release());
}

void ZenItem::SetSQLDateTime(const GTimestampRecord& record, int c_type, int precision) {
  if (precision < 0) precision = 0;
  if (precision > 6) precision = 6;
  // Tested after the clamp, so a precision of 9 with a zero fraction becomes 6 and then 0. A
  // precision of 3 with a zero fraction stays 3.
  if (precision == 6 && record.fraction == 0) precision = 0;
  auto date = std::make_unique<GDateTime>();
  date->SetTimestamp(record, precision);
  // These adjustments must follow SetTimestamp, which fills the date from the whole record and
  // would overwrite them.
  if (c_type == kSqlCDate) date->SetSeconds(-1);
  if (c_type == kSqlCTime || c_type == kSqlCServerTime) date->SetDayNumber(0);
  SetDateTime(date.release());
}

void ZenItem::SetList() {
  Change([](ZenItemData& value) { value.SetList(); });
}

void ZenItem::SetHash() {
  Change([](ZenItemData& value) { value.SetHash(); });
}

// A string_view must not be built from a null pointer, so null becomes the empty view, which
// leaves the identifier without a name.
void ZenItem::SetIdentifier(const char* text) { SetIdentifier(text ? std::string_view(text) : std::string_view()); }

void ZenItem::SetIdentifier(std::string_view text) {
  if (KeepsOwnScalar()) {
    StartOwnScalar(ZEN_IDENTIFIER);
  } else {
    Change([](ZenItemData& value) { value.SetIdentifier(); });
  }
  if (text.empty()) return;  // the name was dropped
  // Set only now, because both branches above drop the name. The text and has_name_ change
  // together.
  name_ = cp1252::Lower(text);
  has_name_ = true;
}

void ZenItem::SetIdentifierBorrowingWithChecks(const GStr& name, int start, int end, int line) {
  // The empty view makes this an identifier without a name. Borrowing first would lose the
  // borrowed name to the drop inside SetIdentifier.
  SetIdentifier(std::string_view());
  BorrowName(name);
  SetSource(start, end, line);
}

void ZenItem::SetObject(ZenObj* object) {
  Change([object](ZenItemData& value) { value.SetObject(object); });
}

void ZenItem::SetRegexp(const char* pattern, const char* flags) {
  Change([=](ZenItemData& value) { value.SetRegexp(pattern, flags); });
}

void ZenItem::SetRegexpText(const char* text, int length, bool split) {
  Change([=](ZenItemData& value) { value.SetRegexpText(text, length, split); });
}
