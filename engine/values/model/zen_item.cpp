/*
 * Builds, copies, names, compares and moves value holders. A holder's content sits either in a
 * reference-counted value or in a scalar stored in the holder itself, and the readings look at the
 * scalar first. GetValue joins the two: it turns a kept scalar into a value through MakeOwnValue,
 * so sharing and comparing go through it. Whatever installs a new value must leave own_ cleared,
 * or the old scalar would hide it.
 */
#include "engine/values/model/zen_item.h"

#include <utility>

#include "engine/foundation/text/cp1252_chars.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/numbers/number_text.h"

ZenItem::ZenItem(bool value) : value_(MakeRef<ZenItemData>(value)) {}

ZenItem::ZenItem(double value, int precision) : value_(MakeRef<ZenItemData>(value, precision)) {}

ZenItem::ZenItem(const char* text, int length) : value_(MakeRef<ZenItemData>(text, length, false)) {}

ZenItem::ZenItem(const void* bytes, int length) : value_(MakeRef<ZenItemData>(bytes, length)) {}

ZenItem::ZenItem(const GDateTime& date) : value_(new ZenItemData(new GDateTime(date))) {}

ZenItem::ZenItem(ZenItemData* value, bool deep) : value_(deep && value ? new ZenItemData(*value) : value) {}

// GetName makes a borrowed name arrive here as a copy, and GetValue turns the source's kept scalar
// into a value that both holders can reference. The new holder starts without permission to keep
// own scalars.
ZenItem::ZenItem(const ZenItem& other, bool deep)
    : RefBase_TS(),
      name_(other.GetName()),
      has_name_(other.has_name_),
      value_(deep && other.GetValue() ? new ZenItemData(*other.GetValue()) : other.GetValue()) {}

ZenItem& ZenItem::operator=(const ZenItem& other) {
  if (this != &other) {
    name_ = other.GetName();
    borrowed_name_ = nullptr;
    has_name_ = other.has_name_;
    value_ = other.GetValue();
    own_ = OwnScalar{};
  }
  return *this;
}

ZenItem::~ZenItem() = default;

int ZenItem::GetInt() const { return HasOwnScalar() || value_ ? ToInt32(GetNumber()) : 0; }

int ZenItem::GetPrecision() const {
  if (HasOwnScalar()) return own_.precision;
  return value_ ? value_->GetPrecision() : 0;
}

int ZenItem::GetSourceLine() const {
  if (HasOwnScalar()) return own_.line;
  return value_ ? value_->GetSourceLine() : 0;
}

void ZenItem::AllowOwnScalar(bool allowed) {
  if (!allowed && HasOwnScalar()) MakeOwnValue();
  // The text is copied while the pointer is still set; afterwards the lender's text may go away.
  if (!allowed && borrowed_name_) {
    name_ = *borrowed_name_;
    borrowed_name_ = nullptr;
  }
  allow_own_ = allowed;
}

// Const because GetValue calls it on const holders; own_ and value_ are mutable for this. own_ is
// cleared last, since payload and span are read from it until then.
void ZenItem::MakeOwnValue() const {
  refptr<ZenItemData> value;
  switch (own_.type) {
    case ZEN_BOOL: value = MakeRef<ZenItemData>(own_.boolean); break;
    case ZEN_NUMBER: value = MakeRef<ZenItemData>(own_.number, own_.precision); break;
    case ZEN_IDENTIFIER:
      value = MakeRef<ZenItemData>();
      value->SetIdentifier();
      break;
    default: value = MakeRef<ZenItemData>(); break;  // undef
  }
  value->SetSource(own_.start, own_.end, own_.line);
  value_ = std::move(value);
  own_ = OwnScalar{};
}

char* ZenItem::GetStringBuffer() {
  if (GetType() != ZEN_STRING) return nullptr;
  MakeWritable();
  return value_->GetStringBuffer();
}

unsigned char* ZenItem::GetBinaryBuffer() {
  if (GetType() != ZEN_BINARY) return nullptr;
  MakeWritable();
  return value_->GetBinaryData();
}

void ZenItem::AddToList(const ZenItem* holder, const char* name, bool append) {
  if (ZenItemData* value = GetValue()) value->AddListItem(holder, name, append);
}

void ZenItem::SetHashItem(ZenItem* holder, const char* name) {
  if (ZenItemData* value = GetValue()) value->SetHashItem(holder, name);
}

// Type counts before content, so the number 1 and the string "1" differ. A holder without value
// also differs from one whose value is undef.
bool ZenItem::IsEqual(const ZenItem& other) const {
  const ZenItemData* mine = GetValue();
  const ZenItemData* theirs = other.GetValue();
  if (!mine || !theirs) return !mine && !theirs;
  return mine->GetType() == theirs->GetType() && mine->IsEqual(*theirs);
}

void ZenItem::SetName(const GStr* name) {
  if (!name) {
    DropName();
    return;
  }
  name_ = *name;
  borrowed_name_ = nullptr;
  has_name_ = true;
}

void ZenItem::SetLowerName(const char* name) {
  if (!name || !*name) {
    DropName();
    return;
  }
  name_ = cp1252::Lower(name);
  borrowed_name_ = nullptr;
  has_name_ = true;
}

void ZenItem::SetErrorMessage(const char* message) {
  refptr<GErrMsg> error = new GErrMsg('S', 4);
  error->SetAttr("errmsg", message);
  error_ = std::move(error);
}

void ZenItem::TakeFromWithChecks(ZenItem& other) {
  if (this == &other) return;
  // A borrowed name is copied, since its text is only promised for the other holder's stay; an
  // owned one is moved. has_name_ must be read before DropName clears it.
  if (other.borrowed_name_) {
    name_ = *other.borrowed_name_;
  } else {
    name_ = std::move(other.name_);
  }
  borrowed_name_ = nullptr;
  has_name_ = other.has_name_;
  other.DropName();
  // A holder that may not keep scalars needs a real value: the other one builds it, and the last
  // line moves it over.
  if (other.HasOwnScalar() && !allow_own_) other.MakeOwnValue();
  if (other.HasOwnScalar()) {
    value_ = nullptr;
    own_ = other.own_;
    other.own_ = OwnScalar{};
    return;
  }
  own_ = OwnScalar{};
  if (value_ != other.value_) value_ = std::move(other.value_);
}

void ZenItem::CopyValue(const ZenItem& other) {
  if (this == &other) return;
  const ZenItemData* source = other.GetValue();
  // A source without value gives an undef value here, not a null one.
  value_ = source ? MakeRef<ZenItemData>(*source) : MakeRef<ZenItemData>();
  own_ = OwnScalar{};
}

void ZenItem::MakeWritable() {
  if (value_) value_ = value_->CloneIfShared();
}

int ZenEncodingFromName(const char* name) {
  // The index is the code, so the order must match ZenEncoding: "url" at index 2 is
  // ZEN_ENCODE_URL.
  static const char* const kNames[] = {"none", "html", "url", "sql", "quote", "rtf"};
  if (!name) return -1;
  for (int code = 0; code < 6; ++code) {
    if (cp1252::EqualNoCase(name, kNames[code])) return code;
  }
  return -1;
}
