/*
 * Ties the names map, grep, iter and eval to their handlers, one row per accepted form of a call.
 * For map and grep, the type of the first argument decides between the list and the hash handler,
 * while the forms with three and four arguments share one handler. Iter checks the argument count
 * itself and falls back to "."; Eval reads its first argument unchecked, so it depends on its row
 * demanding exactly one.
 */
#include "engine/funcs/iteration/iteration_functions.h"

#include "engine/funcs/iteration/iteration_handlers.h"

// A row holds name, handler, argument count, argument types and the descriptive texts, with an
// error code where one is given. The count has to agree with the types listed, so a form with
// another argument needs both changed. The header declares the array without a size, so the row
// with the null name marks its end and new rows belong before it.
const FuncTableEntry kIterationFunctions[] = {
    {"map", iteration::MapList, 3, {ZEN_LIST, kAnyType, ZEN_STRING},
     {"list, variable, expression",
      "A list of the expression's values, evaluated once per item with the variable (written as one, or named by "
      "a string) holding the item; each value keeps the item's name.", "S004"}},
    {"map", iteration::MapList, 4, {ZEN_LIST, kAnyType, ZEN_STRING, ZEN_STRING},
     {"list, variable, expression, key",
      "As map(list, variable, expression), each value named by the text of the key expression.", "S004"}},
    {"map", iteration::MapHash, 3, {ZEN_HASH, kAnyType, ZEN_STRING},
     {"hash, variable, expression",
      "A hash of the expression's values, evaluated once per entry with the variable holding the entry's value, "
      "each under the entry's name.", "S004"}},
    {"map", iteration::MapHash, 4, {ZEN_HASH, kAnyType, ZEN_STRING, ZEN_STRING},
     {"hash, variable, expression, key",
      "As map(hash, variable, expression), each value stored under the text of the key expression.", "S004"}},
    {"grep", iteration::GrepList, 3, {ZEN_LIST, kAnyType, ZEN_STRING},
     {"list, variable, condition",
      "The items for which the condition, evaluated with the variable holding the item, is true; it must give a "
      "bool.", "S004"}},
    {"grep", iteration::GrepList, 4, {ZEN_LIST, kAnyType, ZEN_STRING, ZEN_NUMBER},
     {"list, variable, condition, maximum",
      "As grep(list, variable, condition), stopping after maximum items (0: none; below 0: no limit).", "S004"}},
    {"grep", iteration::GrepHash, 3, {ZEN_HASH, kAnyType, ZEN_STRING},
     {"hash, variable, condition",
      "The entries for which the condition, evaluated with the variable holding the entry's value, is true; it "
      "must give a bool.", "S004"}},
    {"grep", iteration::GrepHash, 4, {ZEN_HASH, kAnyType, ZEN_STRING, ZEN_NUMBER},
     {"hash, variable, condition, maximum",
      "As grep(hash, variable, condition), stopping after maximum entries (0: none; below 0: no limit).", "S004"}},
    {"iter", iteration::Iter, 0, {},
     {"", "The pass number (from 1) of the innermost loop (zrepeat, zsql, map, grep).", "S037"}},
    {"iter", iteration::Iter, 1, {ZEN_STRING},
     {"scope", "The pass number of the innermost loop whose scope has that name.", "S037"}},
    {"eval", iteration::Eval, 1, {ZEN_STRING},
     {"expression",
      "The value of the expression in the text (undef for an empty text); its errors name the line within the "
      "text and the place of the call."}},
    {nullptr, nullptr, 0, {}},
};
