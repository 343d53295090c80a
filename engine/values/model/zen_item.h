// ZenItem: the holder through which everything handles a value.
//
// A holder gives a value (ZenItemData) a variable name, carries the error an
// operation on it caused (operations record errors instead of throwing; the
// evaluator raises them), and shares the value with other holders by
// reference count. A holder without value reads as undef.
//
// Copy on write: every setter first drops the holder's name (the result of
// an operation is no variable), then changes the value in place when this
// holder is its only referrer, and otherwise builds a new value and swaps it
// in, so that the other holders keep the old one. The new content is always
// copied before the old is freed.
//
// A holder is used by one thread at a time; its value may be shared with
// holders of other threads (see zen_item_data.h).
//
// Own scalars: a holder that allows them (the expression driver's registers,
// which never leave their thread) keeps a number, bool, undef or identifier
// it is set to (the types whose payload fits the holder) in itself instead
// of in a value of its own. It stands for a value that only
// this holder references, and becomes one as soon as anyone asks for the
// value (GetValue, and whatever shares, copies or converts it), so nothing
// else can tell the difference; the type, number, bool, precision and span
// are read without it. Such a holder may also borrow its name (BorrowName)
// from a text that outlives its stay with the driver, and takes its own copy
// of it as soon as it leaves (AllowOwnScalar(false)) or is copied or moved.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "common/recycled_blocks.h"
#include "common/refptr.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item_data.h"

class GDataBuffer;
class GDateTime;
class ZenHash;
class ZenList;
class ZenObj;
struct GTimestampRecord;

// ODBC C types of the records SetSQLDateTime reads.
constexpr int kSqlCDate = 9;
constexpr int kSqlCTime = 10;
constexpr int kSqlCServerTime = -154;  // SQL Server's time with fraction

// Output encodings of ZenItem::Encode.
enum ZenEncoding {
  ZEN_ENCODE_NONE = 0,
  ZEN_ENCODE_HTML = 1,
  ZEN_ENCODE_URL = 2,
  ZEN_ENCODE_SQL = 3,
  ZEN_ENCODE_QUOTE = 4,
  ZEN_ENCODE_RTF = 5,
};

// The encoding of a name without regard to case ("none", "html", "url",
// "sql", "quote", "rtf"), -1 for any other.
int ZenEncodingFromName(const char* name);

class ZenItem : public RefBase_TS {
 public:
  // Values are made and freed by the thousand per request: their blocks are
  // recycled per thread (common/recycled_blocks.h).
  static void* operator new(size_t bytes);
  static void operator delete(void* block, size_t bytes) noexcept;

  ZenItem() = default;  // no name, no value
  explicit ZenItem(bool value);
  ZenItem(double value, int precision);
  explicit ZenItem(const char* text, int length = -1);  // a string, no backslash processing
  ZenItem(const void* bytes, int length);      // a binary
  explicit ZenItem(const GDateTime& date);     // a datetime holding a copy
  // Shares `value` (may be null), or holds a deep copy of it with `deep`.
  ZenItem(ZenItemData* value, bool deep);
  // Takes over the caller's reference to `value` (may be null); no name.
  explicit ZenItem(refptr<ZenItemData>&& value) : value_(std::move(value)) {}
  // The other's name, and its value shared (a deep copy with `deep`); the
  // error is not copied.
  ZenItem(const ZenItem& other, bool deep = false);
  // The other's name and its value shared; the error stays as it was.
  ZenItem& operator=(const ZenItem& other);
  ~ZenItem() override;

  // The value (no new reference), null when the holder has none.
  ZenItemData* GetValue() const {
    if (HasOwnScalar()) MakeOwnValue();
    return value_.get();
  }

  // Whether a number or bool may be kept in the holder itself (see above);
  // when no longer, one kept now becomes a value.
  void AllowOwnScalar(bool allowed);

  int GetType() const {
    if (HasOwnScalar()) return own_.type;
    return value_ ? value_->GetType() : ZEN_UNDEF;
  }
  // The name of a type code; -1 names the holder's own type.
  const char* GetTypeName(int type = -1) const { return ZenTypeName(type == -1 ? GetType() : type); }

  // Readings; 0, "" or false without value.
  double GetNumber() const {
    if (HasOwnScalar()) return own_.type == ZEN_BOOL ? (own_.boolean ? 1 : 0) : own_.number;
    return value_ ? value_->GetNumber() : 0;
  }
  const char* GetString() const {
    const ZenItemData* value = GetValue();
    return value ? value->GetString() : "";
  }
  bool GetBool() const {
    if (HasOwnScalar()) return own_.type == ZEN_BOOL ? own_.boolean : own_.number != 0;
    return value_ && value_->GetBool();
  }
  // The value's precision and its source line; 0 without value.
  int GetPrecision() const;
  int GetSourceLine() const;
  // The number truncated toward zero to 32 bits (INT32_MIN for NaN and out of range).
  int GetInt() const;

  // Payloads; null or 0 for other types and without value.
  const GDateTime* GetDateTime() const { return value_ ? value_->GetDateTime() : nullptr; }
  ZenObj* GetObject() const { return value_ ? value_->GetObject() : nullptr; }
  const unsigned char* GetBinaryData() const { return value_ ? value_->GetBinaryData() : nullptr; }
  int GetBinaryLength() const { return value_ ? value_->GetBinaryLength() : 0; }
  // The characters of a string value or the bytes of a binary value, to be
  // filled in place (after SetString(nullptr, n) or SetBinary(nullptr, n));
  // a shared value is first copied. Null for other types.
  char* GetStringBuffer();
  unsigned char* GetBinaryBuffer();

  // Lists and hashes; null or -1 for other types and without value.
  int GetListCount() const { return value_ ? value_->GetListCount() : -1; }
  ZenList* GetList() const { return value_ ? value_->GetList() : nullptr; }
  ZenHash* GetHash() const { return value_ ? value_->GetHash() : nullptr; }
  refptr<ZenItem> GetListItem(int index) const { return value_ ? value_->GetListItem(index) : nullptr; }
  // A list element by name without regard to case, a hash entry by exact key.
  refptr<ZenItem> FindMember(const char* name) const { return value_ ? value_->GetItemByName(name) : nullptr; }
  // ZenItemData::AddListItem and SetHashItem on the value; nothing without value.
  void AddToList(const ZenItem* holder, const char* name, bool append);
  void SetHashItem(ZenItem* holder, const char* name);

  // True when neither has a value, or both have values of the same type
  // that are equal.
  bool IsEqual(const ZenItem& other) const;

  // The name; "" when there is none.
  bool HasName() const { return has_name_; }
  const GStr& GetName() const { return borrowed_name_ ? *borrowed_name_ : name_; }
  // A shared copy of `name` becomes the name; null removes it.
  void SetName(const GStr* name);
  // The same, for a holder that allows own scalars, without a copy: `name`
  // must stay as it is until the holder's name changes or the holder leaves
  // its driver (AllowOwnScalar(false)), which then copies it. A holder that
  // does not allow own scalars takes a copy at once.
  void BorrowName(const GStr& name) {
    if (!allow_own_) {
      SetName(&name);
      return;
    }
    // A name of its own is the only text to let go (see DropName).
    if (has_name_ && !borrowed_name_) name_.Empty();
    borrowed_name_ = &name;
    has_name_ = true;
  }
  // The text in lower case (1252 letters) becomes the name; null or "" removes it.
  void SetLowerName(const char* name);
  void SetLowerName(const GStr& name) { SetLowerName(name.c_str()); }

  refptr<GErrMsg> GetError() const { return error_; }
  void SetError(GErrMsg* error) { error_ = error; }
  // The error becomes S004 "Expression error" with "errmsg" = `message`.
  void SetErrorMessage(const char* message);

  // The value's source span; -1 without value. SetSource writes the value's
  // fields in place (nothing without value).
  int GetSourceStart() const {
    if (HasOwnScalar()) return own_.start;
    return value_ ? value_->GetSourceStart() : -1;
  }
  int GetSourceEnd() const {
    if (HasOwnScalar()) return own_.end;
    return value_ ? value_->GetSourceEnd() : -1;
  }
  void SetSource(int start, int end, int line) {
    if (HasOwnScalar()) {
      own_.start = SaturateSpanField(start);
      own_.end = SaturateSpanField(end);
      own_.line = SaturateSpanField(line);
    } else if (value_) {
      value_->SetSource(start, end, line);
    }
  }

  // Moves name and value of `other` here, leaving it without both; when the
  // two share one value already, both keep it.
  void TakeFrom(ZenItem& other) {
    // Mostly a register's own number or bool, without name, handed to an
    // empty holder that may keep it (the driver's result).
    if (IsBareForOwnScalar() && !HasOwnScalar() && other.HasOwnScalar() && !other.has_name_) {
      own_ = other.own_;
      other.own_ = OwnScalar{};
      return;
    }
    TakeFromWithChecks(other);
  }
  // The value becomes a deep copy of the other's (undef when it has none);
  // name and error stay.
  void CopyValue(const ZenItem& other);
  // A shared value is replaced by its own deep copy.
  void MakeWritable();
  // The holder shares `value` (may be null); name and error stay.
  void ShareValue(ZenItemData* value) {
    own_ = OwnScalar{};
    value_ = value;
  }
  // The same, taking over the caller's reference.
  void ShareValue(refptr<ZenItemData>&& value) {
    own_ = OwnScalar{};
    value_ = std::move(value);
  }
  // The value's reference, moved out (no count change): the holder has no
  // value then (a kept own scalar stays); name and error stay.
  refptr<ZenItemData> TakeValue() { return std::move(value_); }
  // No name, no value.
  void Reset() {
    DropName();
    own_.type = kNoOwnScalar;  // the other fields are read only under a kept scalar
    value_ = nullptr;
  }

  // Setters (copy on write, name dropped; see above).
  void SetUndef();
  void SetBool(bool value) {
    if (KeepsScalarWithoutValue()) {
      DropName();
      own_ = OwnScalar{0, ZEN_BOOL, value, 0};
      return;
    }
    SetBoolWithChecks(value);
  }
  void SetNumber(double value, int precision) {
    if (KeepsScalarWithoutValue()) {
      DropName();
      own_ = OwnScalar{value, ZEN_NUMBER, false, static_cast<int8_t>(ClampNumberPrecision(precision))};
      return;
    }
    SetNumberWithChecks(value, precision);
  }
  void SetString(const char* text, int length = -1, bool unescape = false);
  // A string of `length` characters that `fill` writes, all of them, into
  // the array it is given (the NUL after them is written): a large result
  // built in place without clearing the array first.
  template <class Fill>
  void SetStringFilledBy(int length, Fill&& fill) {
    Change([&](ZenItemData& value) { fill(value.SetUnfilledString(length)); });
  }
  // A string of the whole text; a null or empty text leaves no name and no value.
  void SetStringOrNull(const char* text);
  void SetBinary(const void* bytes, int length);
  void SetStringFromBuffer(const GDataBuffer& buffer);
  void SetBinaryFromBuffer(const GDataBuffer& buffer);
  void SetDateTime(GDateTime* date);  // takes the date
  void SetDateTimeCopy(const GDateTime& date);
  // From a day number with the fraction of the day.
  void SetDateTimeFromDays(double days, int precision);
  // Parsed from free-form text; text that does not parse gives an unset date.
  void SetDateTimeString(const char* text);
  // From an ODBC date, time or timestamp record (always the timestamp
  // layout) of C type `c_type`: a date (kSqlCDate) has no time of day, a time
  // (kSqlCTime, kSqlCServerTime) no date. The precision, clamped to 0..6,
  // becomes 0 when it is 6 and the fraction is 0.
  void SetSQLDateTime(const GTimestampRecord& record, int c_type, int precision);
  void SetList();
  void SetHash();
  // An identifier; unlike the other setters it sets the name, to `text` in
  // lower case (no name for a null or empty text).
  void SetIdentifier(const char* text);
  void SetIdentifier(std::string_view text);
  // An identifier named `name`, borrowed (BorrowName), with the span: what
  // SetIdentifier(""), BorrowName(name) and SetSource give, in one step for
  // a holder reset for own scalars (a called function's register).
  void SetIdentifierBorrowing(const GStr& name, int start, int end, int line) {
    if (!IsBareForOwnScalar() || HasOwnScalar()) {
      SetIdentifierBorrowingWithChecks(name, start, end, line);
      return;
    }
    own_ = OwnScalar{};
    own_.type = ZEN_IDENTIFIER;
    own_.start = SaturateSpanField(start);
    own_.end = SaturateSpanField(end);
    own_.line = SaturateSpanField(line);
    borrowed_name_ = &name;
    has_name_ = true;
  }
  void SetObject(ZenObj* object);
  void SetRegexp(const char* pattern, const char* flags);
  void SetRegexpText(const char* text, int length, bool split);

  // Converts the value in place to `type`; keeps the source span. A target
  // that cannot be made (undef, identifier, object, unknown codes) records
  // S004 "Cannot cast to <type>" and leaves the value as it was.
  void Cast(int type);
  // Replaces the value (not the shared one) by a string of its text form
  // encoded for `encoding`, marked encoded, with the same span; keeps the name.
  void Encode(int encoding);

 private:
  // A scalar kept in the holder: `type` is kNoOwnScalar when there is none
  // (then `value_` may be set), else `value_` is null. Undef and identifiers
  // keep only their span (the number stays 0).
  static constexpr int8_t kNoOwnScalar = -1;
  struct OwnScalar {
    double number = 0;
    int8_t type = kNoOwnScalar;
    bool boolean = false;
    int8_t precision = 0;
    int16_t start = -1, end = -1, line = 0;
  };

  bool HasOwnScalar() const { return own_.type != kNoOwnScalar; }
  void DropName() {
    // Without a name the text is empty already (every setter of the name
    // keeps to that), and so it is under a borrowed name.
    if (!has_name_) return;
    if (!borrowed_name_) name_.Empty();
    borrowed_name_ = nullptr;
    has_name_ = false;
  }
  // Whether a setter of a number or bool goes straight to the kept scalar
  // once the name is dropped: it is allowed, and there is no value to set
  // (the driver's result and registers, also a function's register over
  // its identifier).
  bool KeepsScalarWithoutValue() const { return allow_own_ && !value_; }
  // The same without a name either (the driver's result and registers after
  // their reset).
  bool IsBareForOwnScalar() const { return KeepsScalarWithoutValue() && !has_name_; }
  void TakeFromWithChecks(ZenItem& other);
  void SetIdentifierBorrowingWithChecks(const GStr& name, int start, int end, int line);
  void SetBoolWithChecks(bool value);
  void SetNumberWithChecks(double value, int precision);
  // The copy-on-write step of every setter: `set` fills the value to change.
  template <class Setter>
  void Change(Setter&& set);
  // True when the setter of an own scalar type may keep it in the holder: it
  // allows it, and it has no value of its own to set in place.
  bool KeepsOwnScalar() const { return allow_own_ && (!value_ || value_->RefCount() != 1); }
  // The setters' start of a kept scalar of `type`: no name, no value.
  OwnScalar& StartOwnScalar(int8_t type);
  // The kept scalar becomes the holder's own value.
  void MakeOwnValue() const;

  GStr name_;
  const GStr* borrowed_name_ = nullptr;  // the name instead of name_ (then empty)
  bool has_name_ = false;
  bool allow_own_ = false;
  mutable OwnScalar own_;
  refptr<GErrMsg> error_;
  mutable refptr<ZenItemData> value_;
};

inline void* ZenItem::operator new(size_t bytes) { return RecycledBlocks<sizeof(ZenItem)>::Take(bytes); }
inline void ZenItem::operator delete(void* block, size_t bytes) noexcept {
  RecycledBlocks<sizeof(ZenItem)>::Give(block, bytes);
}

template <class Setter>
void ZenItem::Change(Setter&& set) {
  DropName();
  if (HasOwnScalar()) MakeOwnValue();
  if (value_ && value_->RefCount() == 1) {
    set(*value_);
    return;
  }
  refptr<ZenItemData> fresh = MakeRef<ZenItemData>();
  set(*fresh);
  value_ = std::move(fresh);
}
