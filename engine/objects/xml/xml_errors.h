// The coded errors of the engine's XML trees, built attribute by attribute:
//
//   XmlError('H', 13).Text("interface", reference).Text("file", file).Number("line", line).RaiseHttp();
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/text/gstr.h"

class XMLNode;

class XmlError {
 public:
  // `location` is the "location" attribute; the thread's script location
  // when null.
  XmlError(char letter, int number, const char* location = nullptr);

  XmlError& Text(const char* name, const GStr& text);
  XmlError& Number(const char* name, int64_t number);

  // As GHttpExc*: the page answers with the error's status.
  [[noreturn]] void RaiseHttp();
  [[noreturn]] void RaiseFatal();

 private:
  refptr<GErrMsg> error_;
};

// W013 "Internal stack too deep!" with "limit" and "location" ("file:line"
// of `node`'s tree and `line`).
[[noreturn]] void RaiseTooDeep(const XMLNode& node, int32_t line, int limit);
