// Operands for the operator tests, built in one line each, and a text that
// shows a result whole (type and content, hash entries included), so that
// one table row can state what an operator must give.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/operators/zen_operators.h"
#include "tests/fakes/fake_zen_obj.h"
#include "tests/fakes/hex_text.h"

namespace operand {

inline ZenItem None() { return ZenItem(); }

inline ZenItem Undef() {
  ZenItem item;
  item.SetUndef();
  return item;
}

inline ZenItem Bool(bool value) { return ZenItem(value); }
inline ZenItem Num(double value, int precision = 0) { return ZenItem(value, precision); }
inline ZenItem Str(const char* text) { return ZenItem(text); }
inline ZenItem Bin(const std::string& bytes) {
  return ZenItem(static_cast<const void*>(bytes.data()), static_cast<int>(bytes.size()));
}

// A date and time from its text ("2024-03-01 12:00:00").
inline ZenItem Date(const char* text) {
  ZenItem item;
  item.SetDateTimeString(text);
  return item;
}

inline ZenItem Rx(const char* pattern, const char* flags = "") {
  ZenItem item;
  item.SetRegexp(pattern, flags);
  return item;
}

inline ZenItem Ident(const char* name) {
  ZenItem item;
  item.SetIdentifier(name);
  return item;
}

inline ZenItem Obj(int identity) {
  ZenItem item;
  item.SetObject(new FakeZenObj(identity));
  return item;
}

struct Member {
  const char* name;  // null: no name
  ZenItem value;
};

inline ZenItem List(std::initializer_list<Member> elements) {
  ZenItem item;
  item.SetList();
  for (const Member& element : elements) item.AddToList(&element.value, element.name, true);
  return item;
}

inline ZenItem Hash(std::initializer_list<Member> entries) {
  ZenItem item;
  item.SetHash();
  for (const Member& entry : entries) item.SetHashItem(new ZenItem(entry.value), entry.name);
  return item;
}

// A variable: the value under a name.
inline ZenItem Var(const char* name, ZenItem value) {
  value.SetLowerName(name);
  return value;
}

// "type:text" with a list's own text form, a hash's entries in walking order
// ("hash{a => (number)1}") and a binary's bytes in hex; "none" without value.
inline std::string Show(const ZenItem& item) {
  if (!item.GetValue()) return "none";
  std::string shown = std::string(item.GetTypeName()) + ":";
  if (const ZenHash* hash = item.GetHash()) {
    std::string entries;
    hash->ForEach([&entries](const GVarNode& node) {
      if (!entries.empty()) entries += ", ";
      const ZenItem& value = *node.GetItem();
      entries += node.GetName().str() + " => (" + value.GetTypeName() + ")" + value.GetString();
    });
    return "hash{" + entries + "}";
  }
  if (item.GetType() == ZEN_BINARY) {
    if (item.GetBinaryLength() == 0) return shown;
    return shown + HexOf(std::string(reinterpret_cast<const char*>(item.GetBinaryData()), item.GetBinaryLength()));
  }
  return shown + item.GetString();
}

// The recorded message ("errmsg" of S004), "" when the holder has no error.
inline std::string MessageOf(const ZenItem& item) {
  if (!item.GetError()) return "";
  if (item.GetError()->GetCode() != "S004") return "not S004: " + item.GetError()->GetCode().str();
  return item.GetError()->Attributes().Find("errmsg")->text.str();
}

}  // namespace operand
