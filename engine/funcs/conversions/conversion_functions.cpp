#include "engine/funcs/conversions/conversion_functions.h"

#include "engine/funcs/conversions/conversion_handlers.h"

const FuncTableEntry kConversionFunctions[] = {
    {"scope2list", conversions::ScopeToList, 0, {}},
    {"scope2list", conversions::ScopeToList, 1, {ZEN_STRING}},
    {"scope2hash", conversions::ScopeToHash, 0, {}},
    {"scope2hash", conversions::ScopeToHash, 1, {ZEN_STRING}},
    {"list2scope", conversions::ListToScope, 1, {ZEN_LIST}},
    {"list2scope", conversions::ListToScope, 2, {ZEN_LIST, ZEN_STRING}},
    {"hash2scope", conversions::HashToScope, 1, {ZEN_HASH}},
    {"hash2scope", conversions::HashToScope, 2, {ZEN_HASH, ZEN_STRING}},
    {"query2list", conversions::QueryToList, 1, {ZEN_STRING}},
    {"list2query", conversions::ListToQuery, 1, {ZEN_LIST}},
    {"keys", conversions::Keys, 1, {ZEN_LIST}},
    {"keys", conversions::Keys, 1, {ZEN_HASH}},
    {"keys", conversions::Keys, 2, {ZEN_LIST, ZEN_BOOL}},
    {"values", conversions::Values, 1, {ZEN_LIST}},
    {"values", conversions::Values, 1, {ZEN_HASH}},
    {"list2html", conversions::ToHtml, 1, {ZEN_LIST}},
    {"list2html", conversions::ToHtml, 1, {ZEN_HASH}},
    {"hash2html", conversions::ToHtml, 1, {ZEN_HASH}},
    {nullptr, nullptr, 0, {}},
};
