// SerialReader: the pieces of the values' serial form, read from a stream.
//
// Reads through the stream's buffer, byte by byte, never through formatted
// input, so neither the stream's locale nor its format flags change what is
// read. White space (blank, tab, line feed, vertical tab, form feed, carriage
// return) is skipped before markers and numbers, never inside texts and byte
// runs.
//
// The Read* operations raise C005 (RaiseInvalidData) on anything they
// cannot take: the end of the data, a missing number, a number out of
// range. The message begins with `context` ("ZenItem", "GVarNodeList").
// The stream is marked failed (and at its end, where it is) before the
// error is raised, as formatted input would have left it. The Next*
// operations answer false instead, for callers that treat a bad start as
// "no data".
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "engine/foundation/text/gstr.h"

class SerialReader {
 public:
  // Byte runs are read in chunks of this size, so memory grows only with
  // the bytes actually present, whatever length the data claims.
  static constexpr int64_t kChunk = 64 * 1024;
  // The longest text taken for one number.
  static constexpr int kMaxNumberText = 1024;

  explicit SerialReader(std::istream& in);

  // The next character after white space; false at the end of the data.
  bool NextMarker(int& c);
  // The same, raising at the end of the data.
  int ReadMarker(const char* context);

  // A decimal integer after white space (optional sign, digits), saturated
  // to +-(2^63 - 1); false when there is none.
  bool NextInteger(int64_t& value);
  // The same, raising C005 unless it lies in [min, max]; `what` names it.
  int64_t ReadInteger(const char* context, const char* what, int64_t min, int64_t max);

  // A number as the writer prints it (optional sign, digits, '.', digits, an
  // optional exponent), "nan", "inf" and "infinity" in any case, and the
  // forms older writers printed for them ("1.#INF00000", "-1.#IND",
  // "1.#QNAN"); then the one character that ends the number (not checked).
  double ReadNumberAndEnd(const char* context);

  // The characters up to `terminator`, which is consumed.
  GStr ReadText(char terminator, const char* context);
  // Exactly `length` raw bytes (length >= 0).
  std::string ReadBytes(int64_t length, const char* context);

 private:
  int Peek();
  int Take();
  void SkipSpace();
  [[noreturn]] void Fail(const GStr& detail, bool at_end);
  void TakeDigits(std::string& text);
  std::string TakeWord();
  // The number; `end_taken` when the character after it was read already.
  double ScanNumber(const char* context, bool& end_taken);

  std::istream& in_;
  std::streambuf* buffer_;
};
