/*
 * Splits a header value lazily: the first request for the main value or an attribute runs the
 * parse, and later ones read the stored result. The parse walks from one ';' to the next by index
 * into the raw text, which stays unchanged. Parsing fills members without a lock.
 */
#include "engine/foundation/headers/gheader.h"

#include <memory>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/text/log_safe.h"
#include "engine/foundation/text/text_scanners.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The terminating zero is not a blank, so the scan stops at the end of the text.
int SkipBlanks(const char* text, int at) {
  while (IsBlank(text[at])) ++at;
  return at;
}

// Where an unquoted value ends: the first blank, tab, CR, LF, ';' or the end.
int EndOfPlainValue(const char* text, int at) {
  while (text[at] && !IsBlank(text[at]) && text[at] != '\r' && text[at] != '\n' && text[at] != ';') ++at;
  return at;
}

}  // namespace

GHeader::GHeader(const GStr& name, const GStr& value) : name_(name), raw_value_(value) {}

GStr GHeader::GetKey() const {
  GStr key = name_;
  key.MakeLower();
  return key;
}

const GStr& GHeader::GetValue() {
  ParseOnce();
  return value_;
}

const GStr* GHeader::GetAttribute(const GStr& name) {
  ParseOnce();
  GStr key = name;
  key.MakeLower();
  const auto found = attributes_.find(key);
  // The map is not changed after the one parse, which keeps this pointer valid.
  return found == attributes_.end() ? nullptr : &found->second;
}

void GHeader::ParseOnce() {
  if (parsed_) return;
  // Set before the work, so a parse that fails is neither repeated nor logged again.
  parsed_ = true;
  try {
    const int semicolon = raw_value_.Find(';');
    value_ = semicolon < 0 ? raw_value_ : raw_value_.Left(semicolon);
    value_.Trim();
    ParseAttributes(semicolon);
  } catch (GFatalExc* raised) {
    // The exception was thrown as a pointer; the unique_ptr deletes it.
    std::unique_ptr<GFatalExc> owned(raised);
    GLog::AppendError("GHeader::Parse caught an exeption !");
  }
}

// Reads the attributes that follow the ';' at `semicolon` (-1: none).
void GHeader::ParseAttributes(int semicolon) {
  const char* text = raw_value_.c_str();
  while (semicolon >= 0) {
    const int name_start = SkipBlanks(text, semicolon + 1);
    const int name_length = ScanIdentifier(text + name_start, true, false, false);
    if (name_length == 0) {
      GLog::AppendError("GHeader::Parse: parse error: couldn't parse the attribute name from: '" +
                        LogSafe(raw_value_.Mid(semicolon)) + "'");
      return;
    }
    GStr name(text + name_start, name_length);
    name.MakeLower();
    GStr value;
    int end = name_start + name_length;
    // Whichever of '=' and ';' comes first decides: in "a; b; c=1" the search after b meets ';',
    // so b keeps the empty value and does not take c's.
    const int separator = StrFindOneOf(raw_value_, "=;", end);
    if (separator >= 0 && text[separator] == '=') {
      const int value_start = SkipBlanks(text, separator + 1);
      const char opener = text[value_start];
      if (opener == '"' || opener == '\'') {
        // The offset counts from the opening quote: for "ab" in quotes it is 3, giving two
        // characters of value and an end just past the closing quote.
        const int closing = FindClosing(text + value_start);
        if (closing > 0) {
          value = GStr(text + value_start + 1, closing - 1);
          end = value_start + closing + 1;
        } else {
          end = value_start;  // unterminated: no value, and the next ';' may lie inside the quote
        }
      } else {
        end = EndOfPlainValue(text, value_start);
        value = GStr(text + value_start, end - value_start);
      }
    }
    attributes_[name] = value;
    // Searching from `end` skips a ';' inside quotes. In form-data; name="a;b"; x the first ';' is
    // at 9, the quotes at 16 and 20, so the search starts at 21 and finds the real separator.
    semicolon = raw_value_.Find(';', end);
  }
}
