/*
 * Binds the names of the conversion functions to their handlers, one row for each accepted count
 * and combination of argument types. Rows that share a name also share a handler, which tells the
 * forms apart itself: by arguments.Count() for an optional scope or recurse argument, and by
 * GetHash() for list or hash input. The handlers write their outcome into result and return true
 * even when a scope is not found; ListToScope and HashToScope then give false as the value.
 */
#include "engine/funcs/conversions/conversion_functions.h"

#include "engine/funcs/conversions/conversion_handlers.h"

// A row gives name, handler, argument count and argument types, then the parameter names and the
// description. Handlers index their arguments on the strength of the row: HashToScope dereferences
// GetHash() without a null test, so its rows must keep ZEN_HASH first. The hash branch of Keys
// does not read arguments[1], so only the list form has a recurse row. The header declares the
// array without a size and the row with the null name marks its end, so new rows go above that
// one.
const FuncTableEntry kConversionFunctions[] = {
    {"scope2list", conversions::ScopeToList, 0, {},
     {"", "The variables of the innermost scope as a list, each element named after its variable."}},
    {"scope2list", conversions::ScopeToList, 1, {ZEN_STRING},
     {"scope",
      "The variables of the named scope as a list, each element named after its variable; empty when the request "
      "has no such scope."}},
    {"scope2hash", conversions::ScopeToHash, 0, {},
     {"", "The variables of the innermost scope as a hash."}},
    {"scope2hash", conversions::ScopeToHash, 1, {ZEN_STRING},
     {"scope", "The variables of the named scope as a hash; empty when the request has no such scope."}},
    {"list2scope", conversions::ListToScope, 1, {ZEN_LIST},
     {"list",
      "Sets each named element of list as a variable of the innermost scope; true when every one was stored.",
      "S046"}},
    {"list2scope", conversions::ListToScope, 2, {ZEN_LIST, ZEN_STRING},
     {"list, scope",
      "Sets each named element of list as a variable of the named scope; false when there is no such scope or a "
      "store was refused.", "S046"}},
    {"hash2scope", conversions::HashToScope, 1, {ZEN_HASH},
     {"hash",
      "Sets each entry of hash as a variable of the innermost scope; true when every one was stored.", "S046"}},
    {"hash2scope", conversions::HashToScope, 2, {ZEN_HASH, ZEN_STRING},
     {"hash, scope",
      "Sets each entry of hash as a variable of the named scope; false when there is no such scope or a store was "
      "refused.", "S046"}},
    {"query2list", conversions::QueryToList, 1, {ZEN_STRING},
     {"query",
      "A URL query (`a=1&b=x%20y`) as a list of strings named after its (lower-cased) names, decoded; a later "
      "name replaces an earlier one."}},
    {"list2query", conversions::ListToQuery, 1, {ZEN_LIST},
     {"list",
      "The named elements of list as a URL query, names and values URL-encoded; a nested list's names are joined "
      "with dots (`p.q=1`)."}},
    {"keys", conversions::Keys, 1, {ZEN_LIST},
     {"list", "The names of list's named elements, as a list of strings."}},
    {"keys", conversions::Keys, 1, {ZEN_HASH},
     {"hash", "The names of hash's entries, as a list of strings."}},
    {"keys", conversions::Keys, 2, {ZEN_LIST, ZEN_BOOL},
     {"list, recurse",
      "The names of list's named elements; with recurse, a nested list gives its elements' names joined with dots "
      "(`b.c`) in place of its own."}},
    {"values", conversions::Values, 1, {ZEN_LIST},
     {"list", "The elements' values, as a list without names."}},
    {"values", conversions::Values, 1, {ZEN_HASH},
     {"hash", "The entries' values, as a list without names."}},
    {"list2html", conversions::ToHtml, 1, {ZEN_LIST},
     {"list",
      "The list as nested HTML lists (`<ul><li>name = <i>(type)</i>text`), names and texts written as they are, "
      "not escaped."}},
    {"list2html", conversions::ToHtml, 1, {ZEN_HASH},
     {"hash",
      "The hash as an HTML list (`<ul><li>name = <i>(type)</i>text`), names and texts written as they are, not "
      "escaped."}},
    {"hash2html", conversions::ToHtml, 1, {ZEN_HASH},
     {"hash", "The hash as an HTML list, as list2html does."}},
    {nullptr, nullptr, 0, {}},
};
