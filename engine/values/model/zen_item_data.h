// ZenItemData: one value of the expression language.
//
// A typed value (undef, bool, number, string, datetime, identifier, list,
// binary, object, hash, regexp) with what travels with it: the precision of
// a number (decimals of its text form, 0 to 16, default 9) or of a datetime,
// the source span of the token that produced it, a mark that its text is
// already encoded for output, and a cached text form.
//
// Values are shared by holders (ZenItem) through the reference count and
// are changed in place only by a holder that is their only referrer (copy on
// write, see zen_item.h); list and hash contents are the exception, changed
// through any holder as the language defines. So a shared value may be read
// by many threads at once:
// - the text cache is published once with a compare-and-swap; a different
//   text replaces it, and the older text is freed only when the value is no
//   longer shared, so a pointer another thread got stays valid;
// - the three source fields are relaxed atomics (spans are written into
//   shared values by the operators);
// - equality, checksum, digest text and every other internal walk of a hash
//   read it with local positions, never with the hash's public cursor.
//
// Setters copy the new content before freeing the old, so a value may be set
// from its own text.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "common/recycled_blocks.h"
#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"

class GDataBuffer;
class GDateTime;
class GMD5;
class ZenHash;
class ZenItem;
class ZenList;
class ZenObj;
class ZenRegexp;

enum ZenType : int32_t {
  ZEN_UNDEF = 0,
  ZEN_BOOL = 1,
  ZEN_NUMBER = 2,
  ZEN_STRING = 3,
  ZEN_DATETIME = 4,
  ZEN_IDENTIFIER = 5,
  ZEN_LIST = 6,
  ZEN_BINARY = 7,
  ZEN_OBJECT = 8,
  ZEN_HASH = 9,
  ZEN_REGEXP = 10,
};
constexpr int kZenTypeCount = 11;

// "undef", "bool", "number", "string", "datetime", "identifier", "list",
// "binary", "object", "hash", "regexp"; "unknown" for any other code.
const char* ZenTypeName(int type);

// A source span field as stored: saturated to 16 bits.
inline int16_t SaturateSpanField(int value) {
  return static_cast<int16_t>(value > INT16_MAX ? INT16_MAX : value < INT16_MIN ? INT16_MIN : value);
}

// A number's precision as stored: below 0 becomes 9, above 16 becomes 16.
constexpr int kDefaultNumberPrecision = 9;
inline int ClampNumberPrecision(int precision) {
  if (precision < 0) return kDefaultNumberPrecision;
  return precision > 16 ? 16 : precision;
}

class ZenItemData : public RefBase_TS {
 public:
  // Values are made and freed by the thousand per request: their blocks are
  // recycled per thread (common/recycled_blocks.h).
  static void* operator new(size_t bytes);
  static void operator delete(void* block, size_t bytes) noexcept;

  // Each starts with no text cache, no encoded mark and no source span.
  ZenItemData() = default;  // undef
  // Inline, as a new number or bool is the most frequent value made.
  explicit ZenItemData(bool value) : type_(ZEN_BOOL) { payload_.boolean = value; }
  ZenItemData(double value, int precision)
      : type_(ZEN_NUMBER), precision_(static_cast<int8_t>(ClampNumberPrecision(precision))) {
    payload_.number = value;
  }
  ZenItemData(const char* text, int length, bool unescape);  // as SetString
  ZenItemData(const void* bytes, int length);                // as SetBinary
  // The buffer's bytes as a binary (`binary`) or a string; null reads as empty.
  ZenItemData(const GDataBuffer* buffer, bool binary);
  explicit ZenItemData(GDateTime* date);                     // takes the date
  explicit ZenItemData(ZenObj* object);                      // null gives undef
  // A deep copy: same type, precision and mark, no span, no text cache; the
  // elements of lists and hashes are new holders sharing the same values.
  ZenItemData(const ZenItemData& source);
  ZenItemData& operator=(const ZenItemData&) = delete;
  ~ZenItemData() override;

  int GetType() const { return type_; }
  int GetPrecision() const { return precision_; }
  bool IsEncoded() const { return encoded_ != 0; }
  void SetEncoded(bool encoded) { encoded_ = encoded ? 1 : 0; }

  // Source span: offsets of the token in the expression text (-1 unknown)
  // and the line breaks before it (0 unknown).
  int GetSourceStart() const { return source_start_.load(std::memory_order_relaxed); }
  int GetSourceEnd() const { return source_end_.load(std::memory_order_relaxed); }
  int GetSourceLine() const { return source_line_.load(std::memory_order_relaxed); }
  void SetSource(int start, int end, int line) {
    source_start_.store(SaturateSpanField(start), std::memory_order_relaxed);
    source_end_.store(SaturateSpanField(end), std::memory_order_relaxed);
    source_line_.store(SaturateSpanField(line), std::memory_order_relaxed);
  }

  // Setters: the value becomes the new type and payload; precision, mark and
  // span start over.
  // Inline: the stores of numbers and bools. Undef, bools and numbers hold
  // nothing to free.
  void SetBool(bool value) {
    if (type_ > ZEN_NUMBER) FreePayload();
    ResetAttributes();
    type_ = ZEN_BOOL;
    payload_.number = 0;
    payload_.boolean = value;
  }
  void SetNumber(double value, int precision) {
    if (type_ > ZEN_NUMBER) FreePayload();
    ResetAttributes();
    type_ = ZEN_NUMBER;
    payload_.number = value;
    precision_ = static_cast<int8_t>(ClampNumberPrecision(precision));
  }
  // A copy of `length` characters (-1: up to the NUL); with `unescape` the
  // backslash escapes are resolved. A null text gives length + 1 zero bytes
  // (one for a negative length), to be filled through GetStringBuffer. A
  // string ends at its first NUL.
  void SetString(const char* text, int length, bool unescape);
  // A string of `length` characters (at least 0) left unset, the NUL after
  // them written: returns them for the caller to fill at once, every one
  // (a large result built in place is not cleared first).
  char* SetUnfilledString(int length);
  // `length` bytes, zeros when `bytes` is null. A binary value that is set
  // again to fewer bytes than its array holds keeps the array.
  void SetBinary(const void* bytes, int length);
  // All the buffer's bytes, as a string (ending at a NUL among them) or as
  // a binary (without array when the buffer is empty).
  void SetStringFromBuffer(const GDataBuffer& buffer);
  void SetBinaryFromBuffer(const GDataBuffer& buffer);
  void SetDateTime(GDateTime* date);  // takes the date; precision is the date's
  void SetIdentifier();
  void SetList();
  void SetHash();
  void SetObject(ZenObj* object);  // null leaves the value undef
  // An object value without object (text "NULL"): an object read back from
  // the serial form, which does not keep objects.
  void SetEmptyObject();
  // Compiles; a pattern that does not compile raises S050 and leaves a
  // regexp value that is not compiled.
  void SetRegexp(const char* pattern, const char* flags);
  // From one text of `length` characters (-1: up to the NUL). With `split`
  // and a '/' in it, "/pattern/flags": the pattern lies between the first
  // character and the last '/', the flags after it.
  void SetRegexpText(const char* text, int length, bool split);
  // Frees the payload: undef, precision 0, no mark, no span.
  void Clear();

  // This value when no more than one holder references it, else a new deep
  // copy (not yet referenced).
  ZenItemData* CloneIfShared();

  // Payloads; null, 0 or -1 for a value of another type.
  bool GetBoolValue() const { return type_ == ZEN_BOOL && payload_.boolean; }
  double GetNumberValue() const { return type_ == ZEN_NUMBER ? payload_.number : 0; }
  const char* GetStringValue() const { return type_ == ZEN_STRING ? payload_.text : nullptr; }
  // The characters of a string value, to fill in place (only by the value's
  // sole holder); null for other types.
  char* GetStringBuffer();
  // For the value's sole holder: a string whose array has room for `length`
  // characters and the NUL becomes a string of that length, to be filled
  // through the characters returned, as a new string would be (precision,
  // mark and span start over; the array is kept). Null when the value is no
  // string or its array is smaller; then nothing changes.
  char* RefillString(int length);
  const GDateTime* GetDateTime() const { return type_ == ZEN_DATETIME ? payload_.date : nullptr; }
  ZenObj* GetObject() const { return type_ == ZEN_OBJECT ? payload_.object : nullptr; }
  // The bytes of a binary value, followed by a NUL; null when it has none.
  // Writable in place by the value's sole holder.
  unsigned char* GetBinaryData() const { return type_ == ZEN_BINARY ? payload_.binary : nullptr; }
  int GetBinaryLength() const { return type_ == ZEN_BINARY ? binary_length_ : 0; }
  int GetBinaryCapacity() const { return type_ == ZEN_BINARY ? array_size_ : 0; }
  const ZenRegexp* GetRegexp() const { return type_ == ZEN_REGEXP ? payload_.regexp : nullptr; }

  // Lists and hashes.
  int GetListCount() const;  // -1 for other types
  ZenList* GetList() const { return type_ == ZEN_LIST ? payload_.list : nullptr; }
  refptr<ZenItem> GetListItem(int index) const;
  int GetHashCount() const;  // -1 for other types
  ZenHash* GetHash() const { return type_ == ZEN_HASH ? payload_.hash : nullptr; }
  // A list's first element of that name without regard to case, a hash's
  // entry of exactly that key; null otherwise.
  refptr<ZenItem> GetItemByName(const char* name) const;
  // Lists only (W001 otherwise): a new element sharing the holder's value,
  // named `name` in lower case; without `append` it replaces the element of
  // the same name (without regard to case) when there is one.
  void AddListItem(const ZenItem* holder, const char* name, bool append);
  // Hashes only (W001 otherwise): stores the holder itself (not a copy)
  // under the key `name`, replacing an entry of that key.
  void SetHashItem(ZenItem* holder, const char* name);
  bool RemoveListItem(int index);
  bool RemoveItemByName(const char* name);

  // Same type and equal content. Numbers compare as doubles (NaN is never
  // equal), strings byte by byte, hashes by content whatever their order,
  // objects by class and the object's own IsEqual.
  bool IsEqual(const ZenItemData& other) const;
  // 16-bit checksum over type, precision, mark, span and content.
  uint16_t Checksum() const;
  // Feeds the typed text of the value ("(number)1.500000000000000") to `digest`.
  void Dump(GMD5& digest) const;

  // The text form. The characters stay valid until the value changes or is
  // destroyed (shared values never change).
  // Inline for the type the caller reads most: a string's text, a number.
  const char* GetString() const { return type_ == ZEN_STRING ? payload_.text : TextOfOtherTypes(); }
  double GetNumber() const { return type_ == ZEN_NUMBER ? payload_.number : NumberOfOtherTypes(); }
  bool GetBool() const;
  // The text form, for one reading: a number whose text was not formed yet
  // is written into `scratch` (kNumberTextSize bytes, number_text.h) and not
  // kept, which spares a value read once (a row's column) making and freeing
  // the kept text. Valid as long as GetString's text and `scratch`.
  std::string_view ReadText(char* scratch) const;

 private:
  const char* TextOfOtherTypes() const;
  double NumberOfOtherTypes() const;
  struct TextCache {
    GStr text;
    TextCache* older;
  };

  void FreePayload();
  void ResetAttributes() {
    precision_ = 0;
    encoded_ = 0;
    SetSource(-1, -1, 0);
    cache_valid_.store(false, std::memory_order_relaxed);
  }
  // Clear, then the new payload: a string's array of `size` bytes, a
  // binary's array (null for none) with its length.
  void AdoptString(char* text, int32_t size);
  // The array for a string of `size` bytes: the value's own short_text_ when
  // it fits, else a new one on the heap.
  char* NewTextArray(size_t size);
  // A copy of `length` characters (or up to the NUL for -1), cut at the
  // first NUL, in a new array; a null text gives a zeroed array of
  // length + 1 bytes. `size` receives the array's bytes.
  char* CopyText(const char* text, int length, int32_t& size);
  void AdoptBinary(unsigned char* array, int32_t length);
  GStr ComputeText() const;
  const char* PublishText(GStr text, bool stays_valid) const;
  static void FreeCaches(TextCache* cache);

  int32_t type_ = ZEN_UNDEF;
  mutable std::atomic<TextCache*> cache_{nullptr};
  mutable std::atomic<bool> cache_valid_{false};  // the cache is the text of an unchanged scalar
  int8_t precision_ = 0;
  uint8_t encoded_ = 0;
  std::atomic<int16_t> source_start_{-1};
  std::atomic<int16_t> source_end_{-1};
  std::atomic<int16_t> source_line_{0};
  // A string of up to kShortTextBytes - 1 characters (most pieces, columns
  // and names) is kept here and costs no allocation of its own. The size
  // fills the gap before the 8-byte payload: 16 bytes more per value.
  static constexpr size_t kShortTextBytes = 22;
  char short_text_[kShortTextBytes];
  union Payload {
    bool boolean;
    double number;
    char* text;
    GDateTime* date;
    ZenList* list;
    unsigned char* binary;
    ZenObj* object;
    ZenHash* hash;
    ZenRegexp* regexp;
  } payload_{};
  int32_t binary_length_ = 0;
  int32_t array_size_ = 0;  // bytes allocated for a binary's or a string's array
};

inline void* ZenItemData::operator new(size_t bytes) { return RecycledBlocks<sizeof(ZenItemData)>::Take(bytes); }
inline void ZenItemData::operator delete(void* block, size_t bytes) noexcept {
  RecycledBlocks<sizeof(ZenItemData)>::Give(block, bytes);
}
