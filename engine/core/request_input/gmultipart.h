// GMultipart: a "multipart/form-data" body split into its parts, each part
// stored as a variable: a plain field as a string of its bytes, an uploaded
// file (a part with a non-empty "filename") as a list of "data" (binary),
// "filename" and, when the part names one, "type".
//
// Accepted layout: the boundary before each part, then CR LF, the part's
// header lines, an empty line, the content, and CR LF "--" before the next
// boundary; "--" after the last one. Malformed input never raises: a bad part
// (no form-data disposition, no name, a transfer encoding) is skipped with an
// error-log line; a broken body ends the parse with one, and the parts stored
// before stay. Content that holds the boundary text ends its part early: the
// client chooses a boundary that does not occur in it.
//
// The client's file name is data only: nothing here opens or builds a path
// from it. The body is not owned and must outlive the parser.
#pragma once

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"

class GScope;
class ZenItem;

class GMultipart {
 public:
  GMultipart(const char* body, int length) : body_(body), length_(length) {}
  GMultipart(const GMultipart&) = delete;
  GMultipart& operator=(const GMultipart&) = delete;

  // The boundary parameter as it stands in the content type: a text
  // beginning with '"' is taken up to its closing quote, without the quotes.
  void SetBoundary(const char* text);
  // Later parts named `name` (any case) are appended, unnamed, to the list
  // held by `target` as well.
  void SetTarget(ZenItem* target, const char* name);

  // Parses the whole body into `scope` (may be null: target only). -1
  // without boundary, 0 without body or when the boundary does not occur,
  // else the number of parts stored.
  int Parse(GScope* scope);
  // Stores one part from its header text and content; true when stored.
  bool ParseOne(GScope* scope, const char* headers, int headers_length, const char* content, int content_length);

 private:
  const char* body_;
  int length_;
  GStr boundary_;
  ZenItem* target_ = nullptr;
  GStr target_name_;
  bool has_target_ = false;
};
