// GStr: the one string type of the service and the engine.
//
// 8-bit characters in the system code page (Windows-1252), reference counted
// and copied on write: copying or passing by value costs one atomic increment,
// and the first change through one of several holders makes a private copy.
// Lengths and positions are signed 32-bit byte counts; a count of -1 means "to
// the end" wherever an operation takes a count. The empty string is a shared
// constant and costs no allocation.
//
// A GStr value may be copied to and read from several threads at once; one
// GStr variable must not be changed by two threads at once.
//
// Construction never interprets its text: printf-style building is the named
// GStr::Format, checked by the compiler, so a '%' in runtime text is never
// taken as a format.
//
// The service throws GStr values (by value) as its own failure messages.
#pragma once

#include <atomic>
#include <cstdarg>
#include <string>
#include <functional>
#include <string_view>

namespace gstr_detail {
// The shared empty string: never counted, never freed, never written.
struct EmptyBuffer {
  std::atomic<int> refs{1};
  int length = 0;
  int capacity = 0;
  char nul = '\0';
};
inline constinit EmptyBuffer g_empty_text{};
}  // namespace gstr_detail

class GStr {
 public:
  GStr() noexcept : rep_(EmptyRep()) {}
  GStr(const char* text);                // up to the NUL; null gives ""
  GStr(const char* buffer, int length);  // exactly `length` bytes (may hold NULs)
  GStr(char ch, int count);              // `count` copies of one character
  explicit GStr(std::string_view text);
  GStr(const GStr& other) noexcept;
  GStr(GStr&& other) noexcept;
  ~GStr() { Release(rep_); }

  GStr& operator=(const GStr& other) noexcept;
  GStr& operator=(GStr&& other) noexcept;
  GStr& operator=(const char* text);

  // printf-style formatting; a null format gives "".
  static GStr Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static GStr FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
  // The `count` characters at buffer + offset; with count -1 those up to the
  // terminating NUL. The buffer need not be NUL-terminated when a count is given.
  static GStr Slice(const char* buffer, int offset, int count);

  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Inline: every name check and lookup reads them.
  int GetLength() const noexcept { return rep_->length; }
  bool IsEmpty() const noexcept { return GetLength() == 0; }
  void Empty() noexcept;
  // Empties it; a buffer it holds alone stays for what is appended next.
  void EmptyKeepingBuffer() noexcept;
  const char* c_str() const noexcept { return rep_->chars(); }
  operator const char*() const noexcept { return c_str(); }
  std::string_view view() const noexcept { return {c_str(), static_cast<size_t>(GetLength())}; }
  std::string str() const { return std::string(view()); }

  char GetAt(int index) const;  // index must lie within the string
  void SetAt(int index, char ch);
  char operator[](int index) const { return GetAt(index); }

  GStr& operator+=(const GStr& text);
  GStr& operator+=(const char* text);
  GStr& operator+=(char ch);
  void Append(const char* buffer, int length);

  // Substrings with the usual clamping: a negative position counts as 0, a
  // count reaching past the end stops at the end, a negative count gives "".
  GStr Left(int count) const;
  GStr Right(int count) const;
  // "" when start is at or past the length; count -1 takes the rest.
  GStr Mid(int start, int count = -1) const;
  // Appends the source from `offset`: up to its NUL for count -1 (nothing for a
  // null source), else the slice Slice(source, offset, count).
  void AppendMid(const char* source, int offset, int count = -1);
  // Exactly n characters: cut, or padded at the end with blanks.
  void SetLengthPadded(int n);

  // Room for `capacity` characters in a buffer of its own, so that appends
  // up to it allocate nothing; the text stays as it is.
  void Reserve(int capacity) { MakeUnique(capacity); }

  // Direct writing: GetBuffer makes the buffer private and at least
  // `min_length` long; ReleaseBuffer sets the new length (-1: up to the NUL).
  // A length beyond the capacity raises CInvalidArgException.
  char* GetBuffer(int min_length);
  char* GetBufferSetLength(int length);
  void ReleaseBuffer(int new_length = -1);

  // Searching; positions are from the start of the string, -1 when not found.
  int Find(char ch, int start = 0) const noexcept;
  int Find(const char* sub, int start = 0) const noexcept;
  int ReverseFind(char ch) const noexcept;
  int FindOneOf(const char* set) const noexcept;

  // Changing; each returns the number of replacements or removals, or the new length.
  int Replace(char old_ch, char new_ch);
  int Replace(const char* old_text, const char* new_text);
  int Remove(char ch);
  int Insert(int index, char ch);
  int Insert(int index, const char* text);
  int Delete(int index, int count = 1);

  // Case change and case-free comparison fold ASCII letters only, as the C
  // locale does.
  GStr& MakeUpper();
  GStr& MakeLower();
  GStr& Trim();  // blanks, tabs, CR, LF, VT and FF at both ends
  GStr& TrimLeft();
  GStr& TrimRight();
  GStr& Trim(const char* set);
  GStr& TrimLeft(const char* set);
  GStr& TrimRight(const char* set);

  GStr SpanIncluding(const char* set) const;
  GStr SpanExcluding(const char* set) const;
  // The next token at or after `start` between any of `delimiters`; `start`
  // moves past it, and becomes -1 (with "" returned) when no token is left.
  GStr Tokenize(const char* delimiters, int& start) const;

  int Compare(const char* text) const noexcept;  // byte order, like strcmp
  int CompareNoCase(const char* text) const noexcept;

  // A UTF-16 copy, for interfaces that take wide strings.

  friend bool operator==(const GStr& a, const GStr& b) noexcept;
  friend bool operator==(const GStr& a, const char* b) noexcept { return a.Compare(b) == 0; }
  friend auto operator<=>(const GStr& a, const GStr& b) noexcept { return a.Compare(b) <=> 0; }
  friend auto operator<=>(const GStr& a, const char* b) noexcept { return a.Compare(b) <=> 0; }

 private:
  // Header of a shared character buffer; the characters follow it.
  struct Rep {
    std::atomic<int> refs;
    int length;
    int capacity;
    char* chars() noexcept { return reinterpret_cast<char*>(this + 1); }
  };
  explicit GStr(Rep* rep) noexcept : rep_(rep) {}
  static Rep* Allocate(int capacity);
  // Inline: every holder and name makes and drops empty strings.
  static Rep* EmptyRep() noexcept { return reinterpret_cast<Rep*>(&gstr_detail::g_empty_text); }
  static void Release(Rep* rep) noexcept {
    if (rep != EmptyRep()) ReleaseShared(rep);
  }
  // A counted buffer's reference given back.
  static void ReleaseShared(Rep* rep) noexcept;
  void MakeUnique(int min_capacity);
  void SetLength(int length) noexcept;
  char* data() noexcept;

  Rep* rep_;
};

GStr operator+(const GStr& a, const GStr& b);
GStr operator+(const GStr& a, const char* b);
GStr operator+(const char* a, const GStr& b);
GStr operator+(const GStr& a, char b);
GStr operator+(char a, const GStr& b);

// The C string followed by the string.
GStr StrConcatPsz(const char* text, const GStr& str);
// A copy of the first followed by the second.
GStr StrConcat(GStr first, GStr second);
// Position of the first character at or after `start` that is in `set`; -1
// when there is none or when start is beyond the length.
int StrFindOneOf(const GStr& str, const char* set, int start);
// NUL-terminated UTF-16 text in the system code page ('?' for what it lacks).
GStr WideToString(const char16_t* text);

// GStr as a key of unordered containers (hashes the bytes, as std::string_view does).
template <>
struct std::hash<GStr> {
  size_t operator()(const GStr& s) const noexcept { return std::hash<std::string_view>()(s.view()); }
};
