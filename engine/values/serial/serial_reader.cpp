/*
 * Pulls markers, integers, decimal numbers, texts and byte runs from a stream's buffer. Peek and
 * Take carry everything but the byte runs, which are copied in bulk; both give -1 once the data
 * ends or the stream is no longer good. The raising operations go through Fail, which marks the
 * stream first, so later reads on it find no data. Decimal numbers are collected as text and
 * converted at the end.
 */
#include "engine/values/serial/serial_reader.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "engine/values/serial/invalid_data.h"

namespace {

bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

}  // namespace

SerialReader::SerialReader(std::istream& in) : in_(in), buffer_(in.rdbuf()) {}

int SerialReader::Peek() {
  if (!buffer_ || !in_.good()) return -1;
  const auto c = buffer_->sgetc();
  // Going through unsigned char gives 0 to 255, so the byte 0xFF is not mistaken for the -1 of the
  // end.
  return std::istream::traits_type::eq_int_type(c, std::istream::traits_type::eof())
             ? -1
             : static_cast<unsigned char>(std::istream::traits_type::to_char_type(c));
}

int SerialReader::Take() {
  const int c = Peek();
  if (c >= 0) buffer_->sbumpc();
  return c;
}

void SerialReader::SkipSpace() {
  while (IsSpace(Peek())) Take();
}

void SerialReader::Fail(const GStr& detail, bool at_end) {
  in_.setstate(at_end ? std::ios::failbit | std::ios::eofbit : std::ios::failbit);
  RaiseInvalidData(detail);
}

bool SerialReader::NextMarker(int& c) {
  SkipSpace();
  c = Take();
  if (c >= 0) return true;
  in_.setstate(std::ios::failbit | std::ios::eofbit);
  return false;
}

int SerialReader::ReadMarker(const char* context) {
  int c = 0;
  if (!NextMarker(c)) Fail(GStr::Format("%s: unexpected end of data", context), true);
  return c;
}

bool SerialReader::NextInteger(int64_t& value) {
  SkipSpace();
  bool negative = false;
  // The sign is used up even when no digit follows.
  if (Peek() == '+' || Peek() == '-') negative = Take() == '-';
  if (!IsDigit(Peek())) {
    if (Peek() < 0) in_.setstate(std::ios::failbit | std::ios::eofbit);
    return false;
  }
  // Saturated: a longer number still reads whole, and fails its range check.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t result = 0;
  while (IsDigit(Peek())) {
    const int digit = Take() - '0';
    // The bound is tested before multiplying: at 922337203685477580 a next digit 7 still fits and
    // gives exactly kMax, while 8 saturates. Once at kMax, further digits keep it there.
    result = result > (kMax - digit) / 10 ? kMax : result * 10 + digit;
  }
  value = negative ? -result : result;
  return true;
}

int64_t SerialReader::ReadInteger(const char* context, const char* what, int64_t min, int64_t max) {
  int64_t value = 0;
  if (!NextInteger(value)) {
    // Peeked before Fail marks the stream, since Peek answers -1 on a failed one.
    const int c = Peek();
    Fail(GStr::Format("%s: expected the %s as a number, got %s", context, what, ShowDataChar(c).c_str()), c < 0);
  }
  if (value < min || value > max) {
    Fail(GStr::Format("%s: invalid %s %lld", context, what, static_cast<long long>(value)), false);
  }
  return value;
}

// May take one character more than the limit, which is how ScanNumber's length check sees that a
// number is too long.
void SerialReader::TakeDigits(std::string& text) {
  while (IsDigit(Peek()) && text.size() <= static_cast<size_t>(kMaxNumberText)) text += static_cast<char>(Take());
}

double SerialReader::ReadNumberAndEnd(const char* context) {
  bool end_taken = false;
  const double value = ScanNumber(context, end_taken);
  // The ending character is taken exactly once: in "1.5#" the scan took the '#' already, in "5#"
  // it is still there.
  if (!end_taken) ReadMarker(context);
  return value;
}

std::string SerialReader::TakeWord() {
  // Eight letters are enough for INFINITY, the longest word compared.
  std::string letters;
  while (IsLetter(Peek()) && letters.size() < 8) letters += static_cast<char>(Upper(Take()));
  return letters;
}

double SerialReader::ScanNumber(const char* context, bool& end_taken) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const auto invalid = [&]() { Fail(GStr::Format("%s: invalid number", context), Peek() < 0); };

  SkipSpace();
  std::string text;
  if (Peek() == '+' || Peek() == '-') {
    // A '+' is dropped because from_chars does not accept one.
    if (Take() == '-') text += '-';
  }
  const double sign = text.empty() ? 1 : -1;

  if (IsLetter(Peek())) {
    const std::string name = TakeWord();
    if (name == "NAN") return kNaN;
    if (name == "INF" || name == "INFINITY") return sign * kInfinity;
    invalid();
  }
  TakeDigits(text);
  if (Peek() == '.') {
    text += static_cast<char>(Take());
    const size_t point = text.size();
    TakeDigits(text);
    if (Peek() == '#') {
      Take();
      // Only a '#' directly after the point can start one of the older special forms; in "1.5#" it
      // is the end mark. After such a form end_taken stays false, so the caller takes the ending
      // character.
      if (text.size() == point && IsLetter(Peek())) {
        // "1.#INF00000", "-1.#IND00000", "1.#QNAN0000": what older writers made of infinities and NaN.
        const std::string name = TakeWord();
        while (IsDigit(Peek())) Take();
        if (name == "INF") return sign * kInfinity;
        if (name == "IND" || name == "QNAN" || name == "SNAN") return kNaN;
        invalid();
      }
      end_taken = true;  // that '#' ended the number
    }
  }
  if (!end_taken && (Peek() == 'e' || Peek() == 'E')) {
    text += static_cast<char>(Take());
    if (Peek() == '+' || Peek() == '-') text += static_cast<char>(Take());
    if (!IsDigit(Peek())) invalid();
    TakeDigits(text);
  }
  if (text.size() > static_cast<size_t>(kMaxNumberText)) invalid();
  double value = 0;
  const char* first = text.data();
  const auto [end, error] = std::from_chars(first, first + text.size(), value);
  // Text that is not fully converted is refused, and so is a value outside the range of double,
  // such as 1e999.
  if (error != std::errc() || end != first + text.size()) invalid();
  return value;
}

GStr SerialReader::ReadText(char terminator, const char* context) {
  // Taken in pieces of at most 511 characters.
  constexpr int kPiece = 511;
  char piece[kPiece];
  int used = 0;
  GStr text;
  for (;;) {
    const int c = Take();
    if (c < 0) Fail(GStr::Format("%s: unexpected end of data", context), true);
    // Take gives 0 to 255, so a terminator above 0x7F has to be widened the same way to match.
    if (c == static_cast<unsigned char>(terminator)) break;
    piece[used++] = static_cast<char>(c);
    if (used == kPiece) {
      text.Append(piece, used);
      used = 0;
    }
  }
  text.Append(piece, used);
  return text;
}

std::string SerialReader::ReadBytes(int64_t length, const char* context) {
  std::string bytes;
  // A length of 100000 is read as 65536 and then 34464 bytes; a length of 0 reads nothing.
  while (static_cast<int64_t>(bytes.size()) < length) {
    const int64_t chunk = std::min<int64_t>(length - static_cast<int64_t>(bytes.size()), kChunk);
    const size_t old_size = bytes.size();
    bytes.resize(old_size + static_cast<size_t>(chunk));
    const std::streamsize got = buffer_ && in_.good() ? buffer_->sgetn(bytes.data() + old_size, chunk) : 0;
    if (got < chunk) Fail(GStr::Format("%s: unexpected end of data", context), true);
  }
  return bytes;
}
