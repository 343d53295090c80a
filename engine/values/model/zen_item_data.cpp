/*
 * Builds, replaces, copies and frees the payload of a typed value; the type tag says which union
 * member is live, and copying, freeing and reading all branch on it. Setters that make new text,
 * bytes, lists, hashes or regexps do so before Clear drops the old payload, then store the new
 * type and pointer, partly through AdoptString and AdoptBinary. Short strings sit inside the value
 * in short_text_, so freeing has to tell them from heap arrays. In-place changes assume a single
 * holder, and CloneIfShared gives a caller such a value.
 */
#include "engine/values/model/zen_item_data.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/foundation/codecs/text_escapes.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/model/zen_obj.h"
#include "engine/values/regexp/zen_regexp.h"

namespace {

constexpr const char* kSource = "zenitem";

// Indexed by type code, so the order must follow ZenType. A name left out would still compile and
// leave a null pointer at the end.
const char* const kTypeNames[kZenTypeCount] = {"undef",  "bool",   "number", "string", "datetime", "identifier",
                                               "list",   "binary", "object", "hash",   "regexp"};


// A binary's array: `length` bytes that `fill` writes, then a NUL.
template <class Fill>
unsigned char* NewBinaryArray(int length, Fill&& fill) {
  // AdoptBinary keeps length + 1 in an int32_t, which this length would overflow.
  if (length == std::numeric_limits<int32_t>::max()) throw std::bad_alloc();  // no room for the NUL
  auto* array = new unsigned char[static_cast<size_t>(length) + 1];
  fill(array);
  array[length] = 0;
  return array;
}

}  // namespace

const char* ZenTypeName(int type) { return type >= 0 && type < kZenTypeCount ? kTypeNames[type] : "unknown"; }

// The member initializers have already made the value undef, so the Clear inside the setter finds
// nothing to free.
ZenItemData::ZenItemData(const char* text, int length, bool unescape) { SetString(text, length, unescape); }

ZenItemData::ZenItemData(const void* bytes, int length) { SetBinary(bytes, length); }

ZenItemData::ZenItemData(const GDataBuffer* buffer, bool binary) {
  if (!buffer) {
    // The empty string still gets an array of one byte for its NUL, while the empty binary has no
    // array at all.
    binary ? SetBinary(nullptr, 0) : SetString("", -1, false);
  } else {
    binary ? SetBinaryFromBuffer(*buffer) : SetStringFromBuffer(*buffer);
  }
}

ZenItemData::ZenItemData(GDateTime* date) { SetDateTime(date); }

ZenItemData::ZenItemData(ZenObj* object) { SetObject(object); }

// The base is started afresh, so the copy does not inherit the source's reference count. Span and
// text cache keep their initial values because they are not listed here.
ZenItemData::ZenItemData(const ZenItemData& source)
    : RefBase_TS(), type_(source.type_), precision_(source.precision_), encoded_(source.encoded_) {
  switch (type_) {
    case ZEN_BOOL: payload_.boolean = source.payload_.boolean; break;
    case ZEN_NUMBER: payload_.number = source.payload_.number; break;
    case ZEN_STRING:
      // The whole array: a string made to be filled in place keeps its room.
      array_size_ = source.array_size_;
      payload_.text = NewTextArray(static_cast<size_t>(array_size_));
      std::memcpy(payload_.text, source.payload_.text, static_cast<size_t>(array_size_));
      break;
    case ZEN_DATETIME: payload_.date = new GDateTime(*source.payload_.date); break;
    case ZEN_LIST: payload_.list = new ZenList(*source.payload_.list); break;
    case ZEN_BINARY:
      if (source.binary_length_ > 0) {
        binary_length_ = source.binary_length_;
        // Only the bytes in use and the NUL are copied, not the spare room of a reused array: 4
        // bytes in an array of 11 become an array of 5.
        array_size_ = binary_length_ + 1;
        payload_.binary = new unsigned char[array_size_];
        std::memcpy(payload_.binary, source.payload_.binary, static_cast<size_t>(array_size_));
      }
      break;
    case ZEN_OBJECT:
      payload_.object = source.payload_.object;
      // Both values point to the same object, each with its own reference. The pointer may be null
      // in a value of this type.
      if (payload_.object) payload_.object->AddRef();
      break;
    case ZEN_HASH: payload_.hash = new ZenHash(*source.payload_.hash); break;
    case ZEN_REGEXP: payload_.regexp = new ZenRegexp(*source.payload_.regexp); break;
    default: break;
  }
}

ZenItemData::~ZenItemData() {
  FreePayload();
  // Acquire makes entries that another thread published fully visible before they are deleted.
  // Clear only marks the cache invalid, so the chain can outlive several payloads.
  FreeCaches(cache_.load(std::memory_order_acquire));
}

void ZenItemData::FreeCaches(TextCache* cache) {
  while (cache) {
    TextCache* older = cache->older;
    delete cache;
    cache = older;
  }
}

void ZenItemData::FreePayload() {
  switch (type_) {
    case ZEN_STRING:
      // Text in short_text_ is part of this value and must not go to delete[].
      if (payload_.text != short_text_) delete[] payload_.text;
      break;
    case ZEN_DATETIME: delete payload_.date; break;
    case ZEN_LIST: delete payload_.list; break;
    case ZEN_BINARY: delete[] payload_.binary; break;
    case ZEN_OBJECT:
      if (payload_.object) payload_.object->Release();
      break;
    case ZEN_HASH: delete payload_.hash; break;
    case ZEN_REGEXP: delete payload_.regexp; break;
    default: break;
  }
  payload_ = {};
  binary_length_ = 0;
  array_size_ = 0;
  // Back to undef with the sizes at zero, so a later call, such as the destructor's, does not free
  // the same payload twice.
  type_ = ZEN_UNDEF;
}

void ZenItemData::Clear() {
  FreePayload();
  ResetAttributes();
}

void ZenItemData::AdoptString(char* text, int32_t size) {
  // Clear has to come first, as it resets the fields set below. It leaves the bytes of short_text_
  // alone, so `text` may already lie there.
  Clear();
  type_ = ZEN_STRING;
  payload_.text = text;
  array_size_ = size;
}

void ZenItemData::AdoptBinary(unsigned char* array, int32_t length) {
  Clear();
  type_ = ZEN_BINARY;
  payload_.binary = array;
  binary_length_ = array ? length : 0;
  array_size_ = array ? length + 1 : 0;
}

// The size includes the NUL: 21 characters need 22 bytes and stay inside the value, 22 characters
// need 23 and go to the heap. Writing to short_text_ overwrites a short string the value still
// holds.
char* ZenItemData::NewTextArray(size_t size) { return size <= kShortTextBytes ? short_text_ : new char[size]; }

char* ZenItemData::CopyText(const char* text, int length, int32_t& size) {
  if (!text) {
    if (length >= std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    size = length < 0 ? 1 : length + 1;
    char* zeroed = NewTextArray(static_cast<size_t>(size));
    std::memset(zeroed, 0, static_cast<size_t>(size));
    return zeroed;
  }
  // `length` is an upper limit: "abc" with length 10 gives 3 characters and size 4, with length 2
  // it gives 2 and size 3.
  const size_t count = length < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(length));
  if (count >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw std::bad_alloc();
  char* copy = NewTextArray(count + 1);
  std::memmove(copy, text, count);  // the text may be this value's own short text
  copy[count] = '\0';
  size = static_cast<int32_t>(count + 1);
  return copy;
}

void ZenItemData::SetString(const char* text, int length, bool unescape) {
  int32_t size = 0;
  char* copy = CopyText(text, length, size);
  // Unescaping works in place on the copy, so `size` goes on counting the bytes of the array, not
  // of the resulting text.
  if (unescape) UnescapeBackslashes(copy);
  AdoptString(copy, size);
}

char* ZenItemData::SetUnfilledString(int length) {
  if (length < 0 || length == std::numeric_limits<int32_t>::max()) throw std::bad_alloc();  // no room for the NUL
  char* text = NewTextArray(static_cast<size_t>(length) + 1);
  text[length] = '\0';
  AdoptString(text, length + 1);
  return text;
}

char* ZenItemData::GetStringBuffer() { return type_ == ZEN_STRING ? payload_.text : nullptr; }

char* ZenItemData::RefillString(int length) {
  // One byte stays reserved for the NUL: an array of 11 bytes accepts lengths 0 to 10.
  if (type_ != ZEN_STRING || length < 0 || length >= array_size_) return nullptr;
  // Also marks the cached text form invalid, since the characters are about to change.
  ResetAttributes();
  payload_.text[length] = '\0';
  return payload_.text;
}

void ZenItemData::SetBinary(const void* bytes, int length) {
  if (length < 0) length = 0;
  auto fill = [bytes, length](unsigned char* array) {
    // memmove: the bytes may lie inside the array being reused.
    if (bytes) std::memmove(array, bytes, static_cast<size_t>(length));
    else std::memset(array, 0, static_cast<size_t>(length));
  };
  // The strict comparison leaves room for the NUL. Length 0 does not reuse the array; it goes on
  // to AdoptBinary, which frees it.
  if (type_ == ZEN_BINARY && length > 0 && length < array_size_) {
    // The array is large enough: reuse it.
    fill(payload_.binary);
    payload_.binary[length] = 0;
    // array_size_ stays as it is, so a later, longer content can still use the full array.
    binary_length_ = length;
    ResetAttributes();
    return;
  }
  // The new array is filled before AdoptBinary frees the old one, because `bytes` may point into
  // it.
  AdoptBinary(length > 0 ? NewBinaryArray(length, fill) : nullptr, length);
}

void ZenItemData::SetStringFromBuffer(const GDataBuffer& buffer) {
  const int length = buffer.GetLength();
  char* text = NewTextArray(static_cast<size_t>(length) + 1);
  buffer.CopyOut(0, text, length);
  text[length] = '\0';
  // The recorded size covers all the buffer's bytes, even when a NUL among them ends the text
  // earlier.
  AdoptString(text, length + 1);
}

void ZenItemData::SetBinaryFromBuffer(const GDataBuffer& buffer) {
  const int length = buffer.GetLength();
  auto fill = [&buffer, length](unsigned char* array) { buffer.CopyOut(0, array, length); };
  AdoptBinary(length > 0 ? NewBinaryArray(length, fill) : nullptr, length);
}

void ZenItemData::SetDateTime(GDateTime* date) {
  // The old date is deleted here, so `date` must not be the one this value already owns.
  Clear();
  type_ = ZEN_DATETIME;
  payload_.date = date ? date : new GDateTime();
  // Must follow Clear, which sets the precision to 0.
  precision_ = static_cast<int8_t>(payload_.date->GetPrecision());
}

void ZenItemData::SetIdentifier() {
  Clear();
  type_ = ZEN_IDENTIFIER;
}

void ZenItemData::SetList() {
  // Allocated before Clear, so a failed allocation leaves the old value untouched.
  ZenList* list = new ZenList();
  Clear();
  type_ = ZEN_LIST;
  payload_.list = list;
}

void ZenItemData::SetHash() {
  ZenHash* hash = new ZenHash();
  Clear();
  type_ = ZEN_HASH;
  payload_.hash = hash;
}

void ZenItemData::SetObject(ZenObj* object) {
  // The reference is taken before Clear releases the old one; otherwise setting the object already
  // held could destroy it.
  if (object) object->AddRef();
  Clear();
  if (!object) return;
  type_ = ZEN_OBJECT;
  payload_.object = object;
}

void ZenItemData::SetEmptyObject() {
  Clear();
  type_ = ZEN_OBJECT;
}

void ZenItemData::SetRegexp(const char* pattern, const char* flags) {
  // Pattern and flags are copied before the old payload goes: they may be its own.
  const GStr pattern_copy(pattern), flags_copy(flags);
  ZenRegexp* regexp = new ZenRegexp();
  Clear();
  // Type and payload are in place before Compile, so if it throws, the value already owns the
  // regexp and will free it.
  type_ = ZEN_REGEXP;
  payload_.regexp = regexp;
  regexp->Compile(pattern_copy, flags_copy);
}

void ZenItemData::SetRegexpText(const char* text, int length, bool split) {
  const GStr copy = text ? (length < 0 ? GStr(text) : GStr::Slice(text, 0, length)) : GStr();
  const int first = copy.Find('/');
  const int last = copy.ReverseFind('/');
  if (split && first >= 0) {
    // The first character is the opening delimiter, whatever it is.
    SetRegexp(last > 0 ? copy.Mid(1, last - 1) : GStr(), copy.Mid(last + 1));
  } else {
    SetRegexp(copy, "");
  }
}

// A count of 0 is a new value that no holder has taken yet, so it too may be changed in place.
ZenItemData* ZenItemData::CloneIfShared() { return RefCount() <= 1 ? this : new ZenItemData(*this); }

int ZenItemData::GetListCount() const { return type_ == ZEN_LIST ? payload_.list->GetCount() : -1; }

int ZenItemData::GetHashCount() const { return type_ == ZEN_HASH ? payload_.hash->GetCount() : -1; }

refptr<ZenItem> ZenItemData::GetListItem(int index) const {
  return type_ == ZEN_LIST ? payload_.list->GetItem(index) : nullptr;
}

refptr<ZenItem> ZenItemData::GetItemByName(const char* name) const {
  if (!name) return nullptr;
  // An unknown name gives a negative index, so this relies on GetItem answering null for one.
  if (type_ == ZEN_LIST) return payload_.list->GetItem(payload_.list->FindByName(name));
  if (type_ == ZEN_HASH) {
    const GVarNode* node = payload_.hash->Find(name);
    return node ? node->GetItem() : nullptr;
  }
  return nullptr;
}

void ZenItemData::AddListItem(const ZenItem* holder, const char* name, bool append) {
  if (type_ != ZEN_LIST) ThrowAssertion("_type==ZEN_LIST", kSource, __LINE__);
  ZenList* list = payload_.list;
  if (!list) ThrowAssertion("list!=NULL", kSource, __LINE__);
  // A null or empty name does not identify an element, so such a holder is appended even without
  // `append`.
  if (!append && name && *name) {
    const int index = list->FindByName(name);
    if (index >= 0) {
      list->SetItem(index, holder, name);
      return;
    }
  }
  list->Append(holder, name);
}

void ZenItemData::SetHashItem(ZenItem* holder, const char* name) {
  if (type_ != ZEN_HASH) ThrowAssertion("_type==ZEN_HASH", kSource, __LINE__);
  payload_.hash->Set(new GVarNode(GStr(name), holder));
}

bool ZenItemData::RemoveListItem(int index) { return type_ == ZEN_LIST && payload_.list->RemoveItem(index); }

bool ZenItemData::RemoveItemByName(const char* name) {
  if (!name) return false;
  if (type_ == ZEN_HASH) return payload_.hash->Remove(name);
  // As in GetItemByName, a name that is not found reaches the list as a negative index.
  if (type_ == ZEN_LIST) return payload_.list->RemoveItem(payload_.list->FindByName(name));
  return false;
}
