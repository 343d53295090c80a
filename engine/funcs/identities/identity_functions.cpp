#include "engine/funcs/identities/identity_functions.h"

#include "engine/funcs/identities/identity_handlers.h"

const FuncTableEntry kIdentityFunctions[] = {
    {"passwd_hash", identities::PasswdHash, 1, {ZEN_STRING}},
    {"passwd_hash", identities::PasswdHash, 2, {ZEN_STRING, ZEN_BOOL}},
    {"passwd_hash", identities::PasswdHash, 2, {ZEN_STRING, ZEN_NUMBER}},
    {"passwd_check", identities::PasswdCheck, 2, {ZEN_STRING, ZEN_STRING}},
    {"passwd_check", identities::PasswdCheck, 3, {ZEN_STRING, ZEN_STRING, ZEN_NUMBER}},
    {"passwd_check", identities::PasswdCheck, 2, {ZEN_NUMBER, ZEN_STRING}},
    {"passwd_check", identities::PasswdCheck, 3, {ZEN_NUMBER, ZEN_STRING, ZEN_NUMBER}},
    {"rights_hash", identities::RightsHash, 0, {}},
    {"rights_hash", identities::RightsHash, 1, {ZEN_NUMBER}},
    {"rights_hash", identities::RightsHash, 1, {ZEN_LIST}},
    {"rights_hash", identities::RightsHash, 2, {ZEN_NUMBER, ZEN_LIST}},
    {"rights_hash", identities::RightsHash, 2, {ZEN_LIST, ZEN_NUMBER}},
    {"path_access", identities::PathAccess, 1, {ZEN_STRING}},
    {"path_access", identities::PathAccess, 2, {ZEN_STRING, ZEN_NUMBER}},
    {"path_access", identities::PathAccess, 3, {ZEN_STRING, ZEN_NUMBER, ZEN_BOOL}},
    {"groups", identities::Groups, 1, {ZEN_NUMBER}},
    {"groups", identities::Groups, 2, {ZEN_NUMBER, ZEN_BOOL}},
    {"group_names", identities::GroupNames, 1, {ZEN_NUMBER}},
    {"group_names", identities::GroupNames, 2, {ZEN_NUMBER, ZEN_BOOL}},
    {"group_members", identities::GroupMembers, 1, {ZEN_NUMBER}},
    {"acl_match", identities::AclMatch, 2, {ZEN_STRING, ZEN_STRING}},
    {nullptr, nullptr, 0, {}},
};
