#include "engine/values/model/zen_item.h"

#include <utility>

#include "engine/foundation/text/cp1252_chars.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/numbers/number_text.h"

ZenItem::ZenItem(bool value) : value_(new ZenItemData(value)) {}

ZenItem::ZenItem(double value, int precision) : value_(new ZenItemData(value, precision)) {}

ZenItem::ZenItem(const char* text, int length) : value_(new ZenItemData(text, length, false)) {}

ZenItem::ZenItem(const void* bytes, int length) : value_(new ZenItemData(bytes, length)) {}

ZenItem::ZenItem(const GDateTime& date) : value_(new ZenItemData(new GDateTime(date))) {}

ZenItem::ZenItem(ZenItemData* value, bool deep) : value_(deep && value ? new ZenItemData(*value) : value) {}

ZenItem::ZenItem(const ZenItem& other, bool deep)
    : RefBase_TS(),
      name_(other.name_),
      has_name_(other.has_name_),
      value_(deep && other.value_ ? new ZenItemData(*other.value_) : other.value_.get()) {}

ZenItem& ZenItem::operator=(const ZenItem& other) {
  if (this != &other) {
    name_ = other.name_;
    has_name_ = other.has_name_;
    value_ = other.value_;
  }
  return *this;
}

ZenItem::~ZenItem() = default;

int ZenItem::GetInt() const { return value_ ? ToInt32(value_->GetNumber()) : 0; }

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
  if (value_) value_->AddListItem(holder, name, append);
}

void ZenItem::SetHashItem(ZenItem* holder, const char* name) {
  if (value_) value_->SetHashItem(holder, name);
}

bool ZenItem::IsEqual(const ZenItem& other) const {
  if (!value_ || !other.value_) return !value_ && !other.value_;
  return value_->GetType() == other.value_->GetType() && value_->IsEqual(*other.value_);
}

void ZenItem::DropName() {
  name_.Empty();
  has_name_ = false;
}

void ZenItem::SetName(const GStr* name) {
  if (!name) {
    DropName();
    return;
  }
  name_ = *name;
  has_name_ = true;
}

void ZenItem::SetLowerName(const char* name) {
  if (!name || !*name) {
    DropName();
    return;
  }
  name_ = cp1252::Lower(name);
  has_name_ = true;
}

void ZenItem::SetErrorMessage(const char* message) {
  refptr<GErrMsg> error = new GErrMsg('S', 4);
  error->SetAttr("errmsg", message);
  error_ = std::move(error);
}

void ZenItem::SetSource(int start, int end, int line) {
  if (value_) value_->SetSource(start, end, line);
}

void ZenItem::TakeFrom(ZenItem& other) {
  if (this == &other) return;
  name_ = std::move(other.name_);
  has_name_ = other.has_name_;
  other.DropName();
  if (value_ != other.value_) value_ = std::move(other.value_);
}

void ZenItem::CopyValue(const ZenItem& other) {
  if (this == &other) return;
  value_ = other.value_ ? new ZenItemData(*other.value_) : new ZenItemData();
}

void ZenItem::MakeWritable() {
  if (value_) value_ = value_->CloneIfShared();
}

void ZenItem::ShareValue(ZenItemData* value) { value_ = value; }

void ZenItem::Reset() {
  DropName();
  value_ = nullptr;
}

int ZenEncodingFromName(const char* name) {
  static const char* const kNames[] = {"none", "html", "url", "sql", "quote", "rtf"};
  if (!name) return -1;
  for (int code = 0; code < 6; ++code) {
    if (cp1252::EqualNoCase(name, kNames[code])) return code;
  }
  return -1;
}
