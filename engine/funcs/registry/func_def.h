// FuncDef: one registered overload. Its key is the scope, "::" and the name,
// or the name alone, upper-cased ("CRYPT::SHA256_HASH"); its signature names
// the argument types ("ROUND(datetime,number)", "MAX(...)" for a variadic
// row). Both are made once, at registration. The row's type codes are read
// in place: tables are static and outlive the registry.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"
#include "engine/funcs/registry/func_table.h"

class FuncDef {
 public:
  // The `index`-th overload registered, from `row` of a table registered
  // under `scope` (null for none).
  FuncDef(const char* scope, const FuncTableEntry& row, uint32_t index);
  FuncDef(const FuncDef&) = delete;
  FuncDef& operator=(const FuncDef&) = delete;

  const GStr& GetKey() const { return key_; }
  const GStr& GetSignature() const { return signature_; }
  FuncHandler GetHandler() const { return handler_; }
  bool IsVariadic() const { return count_ == kVariadic; }
  uint32_t GetIndex() const { return index_; }

  // Whether a call with `count` arguments (-1: an argument item that holds
  // no list) fits this fixed-count overload: the same count, and each
  // argument of the type its code asks (a holder without value is undef).
  // Nothing is converted.
  bool Accepts(int count, const PositionalArguments& arguments) const {
    if (count != count_) return false;
    for (int i = 0; i < count; ++i) {
      if (types_[i] != kAnyType && types_[i] != arguments[i].GetType()) return false;
    }
    return true;
  }

 private:
  GStr key_;
  GStr signature_;
  FuncHandler handler_;
  int32_t count_;
  const int32_t* types_;
  uint32_t index_;
};

// The text of a type code in a signature: "any", the value type's name
// ("undef" ... "hash"), "???" for any other code.
const char* SignatureTypeName(int32_t code);
