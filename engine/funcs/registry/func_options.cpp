/*
 * Finds named options in a list or hash without regard to case, checks them against a table that
 * ends at a null name, and reads single values from them. Validation runs in two passes: first the
 * table's rows, to find required parameters that are missing, then the entries given, to find
 * unknown names and wrong types. The first violation throws, so later ones go unreported. The
 * getters go through the same lookup as the first pass, so a required parameter that passed
 * validation is also found when read. No state is kept between calls.
 */
#include "engine/funcs/registry/func_options.h"

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/cp1252_chars.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_list.h"

namespace {

// Hash keys compare exactly in the value model; options take any case.
refptr<ZenItem> FindParam(const ZenItem& options, const char* name) {
  // A hash is searched by walking it, because a keyed lookup would miss "Path" when asked for
  // "path". Other values go to FindMember below.
  if (const ZenHash* hash = options.GetHash()) {
    refptr<ZenItem> found;
    hash->ForEach([&](const GVarNode& node) {
      // Testing `found` first keeps the earliest match: with both "Path" and "path" in the hash,
      // the one walked first wins and the later one cannot replace it.
      if (!found && cp1252::EqualNoCase(node.GetName().view(), name)) found = node.GetItem();
    });
    return found;
  }
  return options.FindMember(name);
}

// Gives a pointer into the caller's table, or null when no row has the name. The scan relies on
// the closing row with a null name; without it the loop would run past the array.
const FuncParamEntry* FindRow(const FuncParamEntry* table, const GStr& name) {
  for (const FuncParamEntry* row = table; row->name; ++row) {
    if (cp1252::EqualNoCase(row->name, name.view())) return row;
  }
  return nullptr;
}

// Builds the S error and throws it as a pointer, so handlers must catch GFuncExc*. Being noreturn,
// it lets CheckParam use `row` after the null test without an else branch.
[[noreturn]] void Raise(int number, const char* function, const char* argument, const char* param,
                        const char* type = nullptr) {
  const refptr<GErrMsg> error = new GErrMsg('S', number);
  error->SetAttr("func", function);
  error->SetAttr("argname", argument);
  error->SetAttr("paramname", param);
  // Only the type mismatch (49) passes a type; for 47 and 48 the attribute stays unset.
  if (type) error->SetAttr("paramtype", type);
  throw new GFuncExc(error.get());
}

void CheckParam(const FuncParamEntry* table, const GStr& name, const ZenItem& value, const char* function,
                const char* argument) {
  const FuncParamEntry* row = FindRow(table, name);
  // An unknown name is reported as the caller spelled it, while the type error below uses the
  // table's spelling.
  if (!row) Raise(48, function, argument, name);
  const int type = value.GetType();
  // An optional parameter given as undef passes whatever its row lists; a required one goes on to
  // the type slots.
  if (!row->required && type == ZEN_UNDEF) return;
  for (const int32_t allowed : row->types) {
    // ZEN_UNDEF is 0, the same number that marks an empty slot. Without the test for 0, a required
    // row of {ZEN_STRING} would accept undef through its seven unused slots; with it, undef
    // matches nothing and ends in S049.
    if (allowed != 0 && allowed == type) return;
  }
  Raise(49, function, argument, row->name, value.GetTypeName());
}

// The trace line comes after the check, so a rejected value is not traced: the throw leaves before
// it.
void CheckAndTrace(const FuncParamEntry* table, const GStr& name, const ZenItem& value, const char* function,
                   const char* argument) {
  CheckParam(table, name, value, function, argument);
  TraceLine("%s = %s", name.c_str(), value.GetString());
}

}  // namespace

void ValidateFuncArgParams(const ZenItem& options, const char* function, const char* argument,
                           const FuncParamEntry* table) {
  const TraceScope trace("ValidateFuncArgParams");
  // This pass asks only for presence. A required parameter that is there but undef gets through
  // here and fails in the second pass with 49 instead of 47.
  for (const FuncParamEntry* row = table; row->name; ++row) {
    if (row->required && !FindParam(options, row->name)) Raise(47, function, argument, row->name);
  }
  if (const ZenHash* hash = options.GetHash()) {
    // A throw from the callback ends the walk, so entries after the first bad one are not looked
    // at.
    hash->ForEach(
        [&](const GVarNode& node) { CheckAndTrace(table, node.GetName(), *node.GetItem(), function, argument); });
  } else if (options.GetType() == ZEN_LIST) {
    for (int i = 0; i < options.GetListCount(); ++i) {
      // The refptr keeps the element alive while its name and value are checked and traced.
      const refptr<ZenItem> element = options.GetListItem(i);
      CheckAndTrace(table, element->GetName(), *element, function, argument);
    }
  }
}

namespace {

// The parameter's holder: null when absent.
refptr<ZenItem> Param(const ZenItem* options, const char* name) {
  // Null options and a missing parameter both come out as null, so the getters need only one test
  // to choose the fallback.
  return options ? FindParam(*options, name) : nullptr;
}

}  // namespace

bool HasParam(const ZenItem* options, const char* name) { return static_cast<bool>(Param(options, name)); }

bool GetParamBool(const ZenItem* options, const char* name, bool fallback) {
  const refptr<ZenItem> param = Param(options, name);
  // The test is on the holder and not on its value: a parameter present as undef gives its own
  // truth value, even when `fallback` is true.
  return param ? param->GetBool() : fallback;
}

double GetParamNumber(const ZenItem* options, const char* name, double fallback) {
  const refptr<ZenItem> param = Param(options, name);
  return param ? param->GetNumber() : fallback;
}

GStr GetParamString(const ZenItem* options, const char* name, const char* fallback) {
  const refptr<ZenItem> param = Param(options, name);
  // The text goes into a GStr while `param` still holds the item; a bare pointer could outlive the
  // reference that keeps the text valid.
  return param ? GStr(param->GetString()) : GStr(fallback);
}
