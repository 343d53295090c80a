// GHeader: one header line of a request, a response or a multipart part: its
// name and raw value, and the value parsed on first demand into a main value
// and named attributes ("value; attr=value; attr=\"quoted value\"").
//
// The main value is the text before the first ';', trimmed. Attribute names
// are identifiers (a letter or '_', then letters, digits and '_'; a '-' ends
// one), kept in lower case; a later attribute of the same name replaces an
// earlier one. A value is either quoted (double or single quotes; backslash
// escapes are honoured and kept in the text) or runs to the next blank, tab,
// CR, LF or ';'. An attribute without '=', or with an unterminated quote, has
// the empty value. A malformed attribute name never fails the request: it
// ends the parse with one error-log line that shows the rest of the value
// with its control characters escaped, and what was parsed so far stays.
//
// Shared by reference count between its list and whoever found it; used by
// one request's thread only.
#pragma once

#include <unordered_map>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"

class GHeader : public RefBase_TS {
 public:
  GHeader(const GStr& name, const GStr& value);

  // The name in lower case (ASCII).
  GStr GetKey() const;
  const GStr& GetName() const { return name_; }
  const GStr& GetRawValue() const { return raw_value_; }

  // The main value.
  const GStr& GetValue();
  // The value of the attribute `name` (any case), or null when absent. The
  // pointer stays valid while the header lives.
  const GStr* GetAttribute(const GStr& name);

 private:
  void ParseOnce();
  void ParseAttributes(int semicolon);

  GStr name_;
  GStr raw_value_;
  bool parsed_ = false;
  GStr value_;
  std::unordered_map<GStr, GStr> attributes_;
};
