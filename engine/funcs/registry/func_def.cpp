/*
 * Turns a table row into a registered overload, checking it and building its lookup key and
 * printable signature once. A bad row throws std::logic_error from the constructor, so no
 * half-valid overload exists.
 */
#include "engine/funcs/registry/func_def.h"

#include <stdexcept>

#include "engine/foundation/text/cp1252_chars.h"

namespace {

GStr KeyOf(const char* scope, const char* name) {
  const GStr key = scope ? GStr::Format("%s::%s", scope, name) : GStr(name);
  GStr upper;
  for (const char c : key.view()) upper += static_cast<char>(cp1252::ToUpper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

const char* SignatureTypeName(int32_t code) {
  if (code == kAnyType) return "any";
  return code >= ZEN_UNDEF && code < ZEN_REGEXP ? ZenTypeName(code) : "???";
}

FuncDef::FuncDef(const char* scope, const FuncTableEntry& row, uint32_t index)
    : key_(KeyOf(scope, row.name)), handler_(row.handler), count_(row.count), types_(row.types), index_(index) {
  // key_ is already set by the initializer list, so both messages can name the function.
  if (!handler_) throw std::logic_error(GStr::Format("function '%s' has no handler", key_.c_str()).str());
  if (count_ < kVariadic || count_ > kMaxTypedArguments) {
    throw std::logic_error(GStr::Format("function '%s' has %d arguments", key_.c_str(), count_).str());
  }
  signature_ = key_ + "(";
  // A variadic row's count is a marker, not a length, so its types are not read.
  if (IsVariadic()) {
    signature_ += "...";
  } else {
    for (int i = 0; i < count_; ++i) {
      if (i > 0) signature_ += ",";
      signature_ += SignatureTypeName(types_[i]);
    }
  }
  signature_ += ")";
}
