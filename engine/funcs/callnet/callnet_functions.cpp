#include "engine/funcs/callnet/callnet_functions.h"

#include "engine/funcs/callnet/callnet_handlers.h"

const FuncTableEntry kCallNetFunctions[] = {
    {"scope_list", callnet::ScopeList, 0, {}},
    {"scope_list", callnet::ScopeList, 1, {ZEN_STRING}},
    {"scope_exists", callnet::ScopeExists, 0, {}},
    {"scope_exists", callnet::ScopeExists, 1, {ZEN_STRING}},
    {"dns_addr2host", callnet::AddressToHost, 1, {ZEN_STRING}},
    {"dns_addr2host", callnet::AddressToHost, 2, {ZEN_STRING, ZEN_BOOL}},
    {"dns_host2addr", callnet::HostToAddress, 1, {ZEN_STRING}},
    {"dns_host2addr", callnet::HostToAddress, 2, {ZEN_STRING, ZEN_BOOL}},
    {nullptr, nullptr, 0, {}},
};
