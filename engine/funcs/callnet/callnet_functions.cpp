/*
 * Ties the trace, scope, DNS and numbered-URL functions to their handlers, one row for each
 * accepted argument list. Optional arguments are expressed as extra rows for the same handler,
 * which then checks the count.
 */
#include "engine/funcs/callnet/callnet_functions.h"

#include "engine/funcs/callnet/callnet_handlers.h"

// TraceWrite, TraceRename, FetchUrl and both DNS handlers read their first argument unchecked, so
// they have no row with 0 arguments. save_url lists both orders because SaveUrl picks its
// arguments by type.
const FuncTableEntry kCallNetFunctions[] = {
    {"trace_write", callnet::TraceWrite, 1, {ZEN_STRING}},
    {"trace_rename", callnet::TraceRename, 1, {ZEN_STRING}},
    {"trace_options", callnet::TraceOptions, 0, {}},
    {"trace_options", callnet::TraceOptions, 1, {ZEN_NUMBER}},
    {"trace_options", callnet::TraceOptions, 2, {ZEN_NUMBER, ZEN_BOOL}},
    {"scope_list", callnet::ScopeList, 0, {}},
    {"scope_list", callnet::ScopeList, 1, {ZEN_STRING}},
    {"scope_exists", callnet::ScopeExists, 0, {}},
    {"scope_exists", callnet::ScopeExists, 1, {ZEN_STRING}},
    {"dns_addr2host", callnet::AddressToHost, 1, {ZEN_STRING}},
    {"dns_addr2host", callnet::AddressToHost, 2, {ZEN_STRING, ZEN_BOOL}},
    {"dns_host2addr", callnet::HostToAddress, 1, {ZEN_STRING}},
    {"dns_host2addr", callnet::HostToAddress, 2, {ZEN_STRING, ZEN_BOOL}},
    {"save_url", callnet::SaveUrl, 0, {}},
    {"save_url", callnet::SaveUrl, 1, {ZEN_STRING}},
    {"save_url", callnet::SaveUrl, 1, {ZEN_NUMBER}},
    {"save_url", callnet::SaveUrl, 2, {ZEN_STRING, ZEN_NUMBER}},
    {"save_url", callnet::SaveUrl, 2, {ZEN_NUMBER, ZEN_STRING}},
    {"fetch_url", callnet::FetchUrl, 1, {ZEN_NUMBER}},
    {nullptr, nullptr, 0, {}},
};
