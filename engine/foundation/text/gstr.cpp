/*
 * Implements a reference-counted, copy-on-write string: a GStr is one pointer to a header that is
 * followed by the characters and a NUL. Copies share the buffer; editing methods call MakeUnique
 * before they write through data(), and SetLength then sets the length and the NUL together.
 * Allocate and ReleaseShared take and give back the buffers, both working out the block size from
 * the capacity. The empty string is one static buffer recognised by its address, which must never
 * be counted, written or freed.
 */
#include "engine/foundation/text/gstr.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/recycled_blocks.h"
#include "engine/foundation/text/ascii_case.h"
#include "engine/foundation/text/cexception.h"
#include "platform/text/codepage.h"

namespace {

// The limit of INT_MAX - 1 leaves room for the NUL, so that length + 1 still fits an int.
int CheckedLength(size_t n) {
  if (n > static_cast<size_t>(INT_MAX - 1)) throw std::bad_alloc();
  return static_cast<int>(n);
}

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Most texts are short and made and freed by the thousand per request: a
// buffer of up to 128 bytes is a block of 32, 64 or 128 bytes recycled per
// thread (common/recycled_blocks.h), taken from and given back to malloc, so
// that a failed allocation still raises bad_alloc and never the new handler.
// The block's size follows from the capacity, which stays as asked.
void* TakeTextBlock(size_t bytes) {
  if (bytes <= 32) return RecycledBlocks<32, MallocHeap>::Take(32);
  if (bytes <= 64) return RecycledBlocks<64, MallocHeap>::Take(64);
  if (bytes <= 128) return RecycledBlocks<128, MallocHeap>::Take(128);
  return std::malloc(bytes);
}

// The limits must match TakeTextBlock's and `bytes` must be the size asked for there, or a block
// would go back to the wrong pool. With a 12-byte header a capacity of 19 needs 32 bytes and gets
// a 32-byte block; 20 needs 33 and gets 64.
void GiveTextBlock(void* block, size_t bytes) noexcept {
  if (bytes <= 32) return RecycledBlocks<32, MallocHeap>::Give(block, 32);
  if (bytes <= 64) return RecycledBlocks<64, MallocHeap>::Give(block, 64);
  if (bytes <= 128) return RecycledBlocks<128, MallocHeap>::Give(block, 128);
  std::free(block);
}

}  // namespace


// Returns a buffer with one reference, owned by the caller, holding "" until the caller copies its
// text in and calls SetLength. Capacity excludes the NUL, hence the + 1. A capacity of 0 or less
// gives the shared empty buffer, which must not be written.
GStr::Rep* GStr::Allocate(int capacity) {
  if (capacity <= 0) return EmptyRep();
  void* memory = TakeTextBlock(sizeof(Rep) + static_cast<size_t>(capacity) + 1);
  if (!memory) throw std::bad_alloc();
  Rep* rep = static_cast<Rep*>(memory);
  // The block is raw memory, so the atomic has to be constructed in place; ReleaseShared destroys
  // it again.
  new (&rep->refs) std::atomic<int>(1);
  rep->length = 0;
  rep->capacity = capacity;
  rep->chars()[0] = '\0';
  return rep;
}

GStr::GStr(const char* text) : GStr(text, text ? CheckedLength(std::strlen(text)) : 0) {}

// Null or a length of 0 or less leaves the shared empty string. The new buffer has one holder, so
// it can be written without MakeUnique.
GStr::GStr(const char* buffer, int length) : rep_(EmptyRep()) {
  if (!buffer || length <= 0) return;
  rep_ = Allocate(length);
  std::memcpy(rep_->chars(), buffer, length);
  SetLength(length);
}

GStr::GStr(char ch, int count) : rep_(EmptyRep()) {
  if (count <= 0) return;
  rep_ = Allocate(count);
  std::memset(rep_->chars(), static_cast<unsigned char>(ch), count);
  SetLength(count);
}

GStr::GStr(std::string_view text) : GStr(text.data(), CheckedLength(text.size())) {}

GStr::GStr(const GStr& other) noexcept : rep_(other.rep_) {
  // Relaxed order is enough: `other` already holds a reference, so the buffer cannot go away
  // during the increment.
  if (rep_ != EmptyRep()) rep_->refs.fetch_add(1, std::memory_order_relaxed);
}

GStr::GStr(GStr&& other) noexcept : rep_(other.rep_) { other.rep_ = EmptyRep(); }

void GStr::ReleaseShared(Rep* rep) noexcept {
  // The only holder's buffer cannot gain a holder meanwhile (a copy needs a
  // holder to copy from): a plain read tells, without the atomic
  // subtraction that stalls on the buffer's cache line.
  const bool last = rep->refs.load(std::memory_order_acquire) == 1 ||
                    rep->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
  if (last) {
    rep->refs.~atomic();
    // Capacity, not length, gives the size that Allocate asked for; the text may have become
    // shorter since.
    GiveTextBlock(rep, sizeof(Rep) + static_cast<size_t>(rep->capacity) + 1);
  }
}

GStr& GStr::operator=(const GStr& other) noexcept {
  // Equal pointers mean the same text and the same count, which covers self-assignment too.
  // Otherwise the new reference is taken before the old one is dropped.
  if (rep_ != other.rep_) {
    if (other.rep_ != EmptyRep()) other.rep_->refs.fetch_add(1, std::memory_order_relaxed);
    Release(rep_);
    rep_ = other.rep_;
  }
  return *this;
}

GStr& GStr::operator=(GStr&& other) noexcept {
  // Without this test a self-move would release the buffer and then go on using it.
  if (this != &other) {
    Release(rep_);
    rep_ = other.rep_;
    other.rep_ = EmptyRep();
  }
  return *this;
}

GStr& GStr::operator=(const char* text) {
  // The text may point into this string's own buffer: build first, then swap.
  *this = GStr(text);
  return *this;
}

GStr GStr::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  GStr result = FormatV(format, args);
  va_end(args);
  return result;
}

// Measures and writes with the same format. The first run uses a copy of `args` because vsnprintf
// consumes its list and a second run may follow. Up to 255 characters come straight from the stack
// buffer; a text of 256 needs the second run, since the NUL no longer fits. A formatting error
// gives "", like an empty result.
GStr GStr::FormatV(const char* format, va_list args) {
  if (!format) return GStr();
  // Most texts are short: formatted once into the stack, and only a longer
  // one a second time into its own buffer.
  char short_text[256];
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(short_text, sizeof short_text, format, copy);
  va_end(copy);
  if (length <= 0) return GStr();
  if (static_cast<size_t>(length) < sizeof short_text) return GStr(short_text, length);
  GStr result;
  result.rep_ = Allocate(length);
  std::vsnprintf(result.rep_->chars(), static_cast<size_t>(length) + 1, format, args);
  result.SetLength(length);
  return result;
}

GStr GStr::Slice(const char* buffer, int offset, int count) {
  if (!buffer) return GStr();
  if (count == -1) return GStr(buffer + offset);
  return GStr(buffer + offset, count);
}

// The text is complete in a string of its own before this one changes, so the arguments may point
// into this string.
void GStr::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  *this += FormatV(format, args);
  va_end(args);
}

void GStr::Empty() noexcept {
  Release(rep_);
  rep_ = EmptyRep();
}

// A shared buffer is only let go, since setting its length to 0 would empty the other holders'
// text as well.
void GStr::EmptyKeepingBuffer() noexcept {
  if (rep_->refs.load(std::memory_order_acquire) > 1) {
    Empty();
  } else {
    SetLength(0);
  }
}

char* GStr::data() noexcept { return rep_->chars(); }

// Writes without checking: the caller must hold the buffer alone and keep `length` within its
// capacity. The shared empty buffer is left untouched.
void GStr::SetLength(int length) noexcept {
  if (rep_ == EmptyRep()) return;
  rep_->length = length;
  rep_->chars()[length] = '\0';
}

// After this call this string holds the only reference to a buffer of at least
// `min_capacity` characters, with its old contents.
void GStr::MakeUnique(int min_capacity) {
  // A smaller request is raised to the length, so this never cuts the text.
  if (min_capacity < rep_->length) min_capacity = rep_->length;
  // The static empty buffer counts as shared, so that any request above 0 gets a real buffer.
  bool shared = rep_ == EmptyRep() || rep_->refs.load(std::memory_order_acquire) > 1;
  if (!shared && rep_->capacity >= min_capacity) return;
  if (min_capacity == 0) return;  // stays the shared empty string
  int capacity = min_capacity;
  if (!shared) {
    // Growing a private buffer: leave room so repeated appends stay linear.
    long grown = static_cast<long>(rep_->capacity) + rep_->capacity / 2;
    if (grown > capacity && grown < INT_MAX - 1) capacity = static_cast<int>(grown);
  }
  // Allocated before the old buffer is released, so a bad_alloc leaves this string as it was.
  Rep* fresh = Allocate(capacity);
  std::memcpy(fresh->chars(), rep_->chars(), static_cast<size_t>(rep_->length) + 1);
  fresh->length = rep_->length;
  Release(rep_);
  rep_ = fresh;
}

char GStr::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) throw CInvalidArgException("GStr index out of range");
  return rep_->chars()[index];
}

// An index equal to the length is refused, which protects the terminating NUL.
void GStr::SetAt(int index, char ch) {
  if (index < 0 || index >= GetLength()) throw CInvalidArgException("GStr index out of range");
  MakeUnique(GetLength());
  data()[index] = ch;
}

void GStr::Append(const char* buffer, int length) {
  if (!buffer || length <= 0) return;
  int old_length = GetLength();
  // Written as a subtraction because old_length + length could overflow an int.
  if (length > INT_MAX - 1 - old_length) throw std::bad_alloc();
  // A buffer inside this string must outlive a reallocation: copy it out first.
  if (buffer >= c_str() && buffer < c_str() + old_length) {
    GStr own(buffer, length);
    Append(own.c_str(), length);
    return;
  }
  MakeUnique(old_length + length);
  std::memmove(data() + old_length, buffer, length);
  SetLength(old_length + length);
}

GStr& GStr::operator+=(const GStr& text) {
  // An empty string takes a reference to the other's buffer instead of copying the characters.
  if (IsEmpty()) return *this = text;
  Append(text.c_str(), text.GetLength());
  return *this;
}

GStr& GStr::operator+=(const char* text) {
  if (text) Append(text, CheckedLength(std::strlen(text)));
  return *this;
}

GStr& GStr::operator+=(char ch) {
  Append(&ch, 1);
  return *this;
}

// Asking for the whole text or more shares this buffer; a real part is copied into a new one.
GStr GStr::Left(int count) const {
  if (count < 0) count = 0;
  if (count >= GetLength()) return *this;
  return GStr(c_str(), count);
}

GStr GStr::Right(int count) const {
  if (count < 0) count = 0;
  if (count >= GetLength()) return *this;
  return GStr(c_str() + GetLength() - count, count);
}

// Mid(2, 10) of "abcde" finds a rest of 3 and gives "cde". Negative counts other than -1 give "".
GStr GStr::Mid(int start, int count) const {
  if (start < 0) start = 0;
  if (start >= GetLength()) return GStr();
  int rest = GetLength() - start;
  if (count == -1 || count > rest) count = rest;
  if (count <= 0) return GStr();
  if (start == 0 && count == GetLength()) return *this;
  return GStr(c_str() + start, count);
}

void GStr::AppendMid(const char* source, int offset, int count) {
  if (count == -1) {
    if (source) *this += source + offset;
    return;
  }
  *this += Slice(source, offset, count);
}

// "abc" set to 5 becomes "abc" and two blanks; set to 2 it becomes "ab" in the same buffer if that
// is held alone. A length of 0 gives the buffer up.
void GStr::SetLengthPadded(int n) {
  if (n < 0) n = 0;
  int old_length = GetLength();
  if (n == old_length) return;
  if (n == 0) {
    Empty();
    return;
  }
  MakeUnique(n);
  if (n > old_length) std::memset(data() + old_length, ' ', n - old_length);
  SetLength(n);
}

char* GStr::GetBuffer(int min_length) {
  if (min_length < 0) throw CInvalidArgException("GStr buffer length is negative");
  if (rep_ == EmptyRep() && min_length == 0) min_length = 1;  // give a writable buffer
  MakeUnique(min_length);
  return data();
}

// Characters beyond the old length are undefined until the caller writes them.
char* GStr::GetBufferSetLength(int length) {
  char* buffer = GetBuffer(length);
  SetLength(length);
  return buffer;
}

// Belongs after GetBuffer: SetLength writes to the buffer without making it private first. The
// static empty buffer has no room, so it accepts only lengths of 0 or less.
void GStr::ReleaseBuffer(int new_length) {
  if (rep_ == EmptyRep()) {
    if (new_length > 0) throw CInvalidArgException("GStr length beyond its capacity");
    return;
  }
  // The search for the NUL ends at the capacity, so a buffer filled to the brim without a NUL is
  // still measured within bounds.
  if (new_length == -1) new_length = CheckedLength(strnlen(data(), rep_->capacity));
  if (new_length < 0 || new_length > rep_->capacity) {
    throw CInvalidArgException("GStr length beyond its capacity");
  }
  SetLength(new_length);
}

// Searches by length, not up to a NUL, so it also finds characters after an embedded NUL.
int GStr::Find(char ch, int start) const noexcept {
  if (start < 0) start = 0;
  if (start >= GetLength()) return -1;
  const void* hit = std::memchr(c_str() + start, static_cast<unsigned char>(ch), GetLength() - start);
  return hit ? static_cast<int>(static_cast<const char*>(hit) - c_str()) : -1;
}

int GStr::Find(const char* sub, int start) const noexcept {
  if (!sub) return -1;
  if (start < 0) start = 0;
  // A start equal to the length is allowed, unlike for a single character: an empty `sub` is found
  // there.
  if (start > GetLength()) return -1;
  size_t pos = view().find(sub, static_cast<size_t>(start));
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int GStr::ReverseFind(char ch) const noexcept {
  size_t pos = view().rfind(ch);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int GStr::FindOneOf(const char* set) const noexcept { return StrFindOneOf(*this, set, 0); }

int GStr::Replace(char old_ch, char new_ch) {
  int count = 0;
  for (int i = Find(old_ch); i >= 0; i = Find(old_ch, i + 1)) {
    // Only the first hit makes the buffer private; a text without `old_ch` stays shared.
    if (count++ == 0) MakeUnique(GetLength());
    data()[i] = new_ch;
  }
  return count;
}

// Goes left to right over the old text, so hits do not overlap and inserted text is not searched
// again: "aa" to "b" in "aaa" gives "ba" and 1. This string changes only at the end, so both
// arguments may point into it.
int GStr::Replace(const char* old_text, const char* new_text) {
  if (!old_text || !*old_text) return 0;
  if (!new_text) new_text = "";
  std::string_view from(old_text);
  std::string result;
  int count = 0;
  size_t pos = 0;
  std::string_view text = view();
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    result.append(text.substr(pos, hit - pos));
    result.append(new_text);
    ++count;
  }
  if (count == 0) return 0;
  result.append(text.substr(pos));
  *this = GStr(std::string_view(result));
  return count;
}

// Moves the kept characters forward in one pass: removing '-' from "a-b-" leaves "ab" and returns
// 2. `out` must be taken after MakeUnique, which may replace the buffer.
int GStr::Remove(char ch) {
  int first = Find(ch);
  if (first < 0) return 0;
  MakeUnique(GetLength());
  char* out = data() + first;
  int removed = 0;
  for (int i = first; i < GetLength(); ++i) {
    if (data()[i] == ch) {
      ++removed;
    } else {
      *out++ = data()[i];
    }
  }
  SetLength(GetLength() - removed);
  return removed;
}

int GStr::Insert(int index, char ch) { return Insert(index, GStr(&ch, 1)); }

int GStr::Insert(int index, const char* text) {
  GStr insert(text);  // the text may lie inside this string
  if (index < 0) index = 0;
  if (index > GetLength()) index = GetLength();
  int old_length = GetLength();
  int length = insert.GetLength();
  if (length == 0) return old_length;
  if (length > INT_MAX - 1 - old_length) throw std::bad_alloc();
  MakeUnique(old_length + length);
  // The tail moves first to open the gap: "XY" at 1 in "abc" shifts "bc" to 3, giving "aXYbc". The
  // ranges may overlap, hence memmove.
  std::memmove(data() + index + length, data() + index, old_length - index);
  std::memcpy(data() + index, insert.c_str(), length);
  SetLength(old_length + length);
  return GetLength();
}

int GStr::Delete(int index, int count) {
  if (index < 0) index = 0;
  int old_length = GetLength();
  if (count <= 0 || index >= old_length) return old_length;
  // Compared this way, a huge count cannot overflow: Delete(3, 9) on "abcde" removes 2 characters.
  if (count > old_length - index) count = old_length - index;
  MakeUnique(old_length);
  std::memmove(data() + index, data() + index + count, old_length - index - count);
  SetLength(old_length - count);
  return GetLength();
}

GStr& GStr::MakeUpper() {
  for (int i = 0; i < GetLength(); ++i) {
    char up = AsciiUpper(c_str()[i]);
    if (up != c_str()[i]) {
      // Copies at most once; later calls find the buffer private and return. The characters are
      // read through c_str() each time because the buffer may have changed here.
      MakeUnique(GetLength());
      data()[i] = up;
    }
  }
  return *this;
}

// Like MakeUpper, leaves a text shared that is already in lower case.
GStr& GStr::MakeLower() {
  for (int i = 0; i < GetLength(); ++i) {
    char low = AsciiLower(c_str()[i]);
    if (low != c_str()[i]) {
      MakeUnique(GetLength());
      data()[i] = low;
    }
  }
  return *this;
}

GStr& GStr::TrimLeft() {
  int skip = 0;
  while (skip < GetLength() && IsAsciiSpace(c_str()[skip])) ++skip;
  if (skip) Delete(0, skip);
  return *this;
}

GStr& GStr::TrimRight() {
  int length = GetLength();
  while (length > 0 && IsAsciiSpace(c_str()[length - 1])) --length;
  if (length != GetLength()) *this = Left(length);
  return *this;
}

// The right end goes first, so TrimLeft shifts only characters that stay.
GStr& GStr::Trim() { return TrimRight().TrimLeft(); }

GStr& GStr::TrimLeft(const char* set) {
  if (!set) return *this;
  // strchr also finds the NUL that ends `set`, so an embedded NUL needs its own test to stop the
  // trimming.
  int skip = 0;
  while (skip < GetLength() && std::strchr(set, c_str()[skip]) && c_str()[skip]) ++skip;
  if (skip) Delete(0, skip);
  return *this;
}

GStr& GStr::TrimRight(const char* set) {
  if (!set) return *this;
  int length = GetLength();
  while (length > 0 && c_str()[length - 1] && std::strchr(set, c_str()[length - 1])) --length;
  if (length != GetLength()) *this = Left(length);
  return *this;
}

GStr& GStr::Trim(const char* set) { return TrimRight(set).TrimLeft(set); }

// strspn stops at the first NUL, so the result never reaches past an embedded one. A null set
// gives "".
GStr GStr::SpanIncluding(const char* set) const {
  return set ? Left(static_cast<int>(std::strspn(c_str(), set))) : GStr();
}

GStr GStr::SpanExcluding(const char* set) const {
  return set ? Left(static_cast<int>(std::strcspn(c_str(), set))) : *this;
}

// Runs of delimiters count as one, so no empty tokens appear. "a,,b" split at "," from 0 gives "a"
// and start 2, then "b" and start 5; the third call finds 5 beyond the length, returns "" and sets
// -1.
GStr GStr::Tokenize(const char* delimiters, int& start) const {
  if (start < 0 || start >= GetLength() || !delimiters) {
    start = -1;
    return GStr();
  }
  std::string_view text = view();
  size_t begin = text.find_first_not_of(delimiters, static_cast<size_t>(start));
  if (begin == std::string_view::npos) {
    start = -1;
    return GStr();
  }
  size_t end = text.find_first_of(delimiters, begin);
  if (end == std::string_view::npos) end = text.size();
  start = static_cast<int>(end) + 1;
  return GStr(c_str() + begin, static_cast<int>(end - begin));
}

// Compares up to the first NUL, whereas == between two GStr compares all bytes by length.
int GStr::Compare(const char* text) const noexcept {
  if (!text) text = "";
  int result = std::strcmp(c_str(), text);
  return (result > 0) - (result < 0);
}

// Folds to lower case and compares unsigned bytes: '_' sorts before letters, and bytes from 0x80
// up after all ASCII.
int GStr::CompareNoCase(const char* text) const noexcept {
  if (!text) text = "";
  const unsigned char* a = reinterpret_cast<const unsigned char*>(c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
  for (;; ++a, ++b) {
    unsigned char la = static_cast<unsigned char>(AsciiLower(static_cast<char>(*a)));
    unsigned char lb = static_cast<unsigned char>(AsciiLower(static_cast<char>(*b)));
    if (la != lb) return la < lb ? -1 : 1;
    if (!la) return 0;
  }
}

bool operator==(const GStr& a, const GStr& b) noexcept {
  // Copies that share a buffer are equal without a look at the characters.
  return a.rep_ == b.rep_ || a.view() == b.view();
}

GStr operator+(const GStr& a, const GStr& b) {
  GStr result(a);
  result += b;
  return result;
}

GStr operator+(const GStr& a, const char* b) {
  GStr result(a);
  result += b;
  return result;
}

GStr operator+(const char* a, const GStr& b) { return StrConcatPsz(a, b); }

GStr operator+(const GStr& a, char b) {
  GStr result(a);
  result += b;
  return result;
}

GStr operator+(char a, const GStr& b) {
  GStr result(&a, 1);
  result += b;
  return result;
}

GStr StrConcatPsz(const char* text, const GStr& str) {
  GStr result(text);
  result += str;
  return result;
}

// Both are taken by value; the append gives `first` its own buffer when it is shared, so the
// caller's strings stay as they are.
GStr StrConcat(GStr first, GStr second) {
  first += second;
  return first;
}

int StrFindOneOf(const GStr& str, const char* set, int start) {
  // A negative start finds nothing here, while Find counts it as 0.
  if (!set || start < 0 || start >= str.GetLength()) return -1;
  size_t pos = str.view().find_first_of(set, static_cast<size_t>(start));
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

GStr WideToString(const char16_t* text) {
  if (!text || !*text) return GStr();
  // Conversion into the system code page cannot fail: what it lacks becomes '?'.
  std::string narrow;
  platform::Utf16ToCodePage(std::u16string_view(text), platform::kSystemCodePage, narrow);
  return GStr(std::string_view(narrow));
}
