/*
 * Builds an error with its attributes set in list order; raising throws a pointer, so handlers
 * must catch GFuncExc*.
 */
#include "engine/funcs/registry/coded_errors.h"

#include "engine/foundation/errors/gfatalexc.h"

refptr<GErrMsg> CodedError(char kind, int code, ErrorTexts attributes) {
  refptr<GErrMsg> error = new GErrMsg(kind, code);
  for (const auto& [name, text] : attributes) error->SetAttr(name, text.c_str());
  return error;
}

void RaiseCoded(char kind, int code, ErrorTexts attributes) { throw new GFuncExc(CodedError(kind, code, attributes)); }
