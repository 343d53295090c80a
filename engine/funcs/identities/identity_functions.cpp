/*
 * Binds the names of the identity, group, rights and password functions to their handlers, one row
 * for each accepted list of arguments. Rows that share a name also share a handler, so a handler
 * serving several rows has to tell the forms apart by the arguments it gets. Handlers lean on the
 * declared counts: AclMatch reads arguments 0 and 1 and GroupMembers reads argument 0 without
 * testing how many there are. A change to a row's count or types therefore has to go together with
 * a change to its handler.
 */
#include "engine/funcs/identities/identity_functions.h"

#include "engine/funcs/identities/identity_handlers.h"

// The header's extern declaration has to come first, since a const array is otherwise local to its
// source file. In each row the count equals the number of types listed. The two-argument rows of
// passwd_hash differ by type alone, a boolean for salted and a number for budget_ms, and
// rights_hash takes its id and paths in either order through two rows. D001 stands last in the
// rows that can raise it; group_members has none because it answers "" without its table. The null
// row marks the end, as the extern declaration gives no size, so new rows go above it.
const FuncTableEntry kIdentityFunctions[] = {
    {"passwd_hash", identities::PasswdHash, 1, {ZEN_STRING},
     {"password", "The stored form of password for the ident table: a plain digest."}},
    {"passwd_hash", identities::PasswdHash, 2, {ZEN_STRING, ZEN_BOOL},
     {"password, salted",
      "As passwd_hash(password); salted true gives a salted digest (a fresh random salt each call)."}},
    {"passwd_hash", identities::PasswdHash, 2, {ZEN_STRING, ZEN_NUMBER},
     {"password, budget_ms",
      "The expensive (bcrypt) form of password, its cost chosen so that a check takes about budget_ms milliseconds "
      "on this machine; 0 or less: as passwd_hash(password)."}},
    {"passwd_check", identities::PasswdCheck, 2, {ZEN_STRING, ZEN_STRING},
     {"login, password",
      "The id of the identity of type user with that login when password matches its stored form, else 0; "
      "a failure waits the longer the more failures the login and client had lately (5 a minute before any wait).",
      "D001"}},
    {"passwd_check", identities::PasswdCheck, 3, {ZEN_STRING, ZEN_STRING, ZEN_NUMBER},
     {"login, password, limit",
      "As passwd_check(login, password), failures beyond limit a minute being slowed.", "D001"}},
    {"passwd_check", identities::PasswdCheck, 2, {ZEN_NUMBER, ZEN_STRING},
     {"id, password", "As passwd_check(login, password) for the identity of that id.", "D001"}},
    {"passwd_check", identities::PasswdCheck, 3, {ZEN_NUMBER, ZEN_STRING, ZEN_NUMBER},
     {"id, password, limit", "As passwd_check(login, password, limit) for the identity of that id.", "D001"}},
    {"rights_hash", identities::RightsHash, 0, {},
     {"",
      "A fingerprint (SHA-256) of the rights of the request's identity; undef without rights table or "
      "identity.", "D001"}},
    {"rights_hash", identities::RightsHash, 1, {ZEN_NUMBER},
     {"id", "As rights_hash() for the identity id.", "D001"}},
    {"rights_hash", identities::RightsHash, 1, {ZEN_LIST},
     {"paths", "A fingerprint of the resulting access modes of the request's identity on each of paths.", "D001"}},
    {"rights_hash", identities::RightsHash, 2, {ZEN_NUMBER, ZEN_LIST},
     {"id, paths", "As rights_hash(paths) for the identity id.", "D001"}},
    {"rights_hash", identities::RightsHash, 2, {ZEN_LIST, ZEN_NUMBER},
     {"paths, id", "As rights_hash(id, paths).", "D001"}},
    {"path_access", identities::PathAccess, 1, {ZEN_STRING},
     {"path",
      "The access mode letter of the request's identity on path (D when denied) from the rights table; "
      "undef without rights table.", "D001"}},
    {"path_access", identities::PathAccess, 2, {ZEN_STRING, ZEN_NUMBER},
     {"path, id", "As path_access(path) for the identity id.", "D001"}},
    {"path_access", identities::PathAccess, 3, {ZEN_STRING, ZEN_NUMBER, ZEN_BOOL},
     {"path, id, detailed",
      "As path_access(path, id); detailed true gives a list: mode (the path's own row), group_rights "
      "(mode, id and name of each group's row) and resulting_mode.", "D001"}},
    {"groups", identities::Groups, 1, {ZEN_NUMBER},
     {"id",
      "The ids of the groups the identity id belongs to, directly or not, as a comma-separated text; \"\" "
      "for an unknown id.", "D001"}},
    {"groups", identities::Groups, 2, {ZEN_NUMBER, ZEN_BOOL},
     {"id, with_own", "As groups(id); with_own true also lists id itself.", "D001"}},
    {"group_names", identities::GroupNames, 1, {ZEN_NUMBER},
     {"id", "The logins of the groups the identity id belongs to, as a comma-separated text.", "D001"}},
    {"group_names", identities::GroupNames, 2, {ZEN_NUMBER, ZEN_BOOL},
     {"id, with_own", "As group_names(id); with_own true also lists its own login.", "D001"}},
    {"group_members", identities::GroupMembers, 1, {ZEN_NUMBER},
     {"group",
      "The ids of group and every member of it, nested groups' members too, as a comma-separated text; \"\" without "
      "a group member table."}},
    {"acl_match", identities::AclMatch, 2, {ZEN_STRING, ZEN_STRING},
     {"host, acl",
      "True when the host access list acl (text, entries separated as in the acl settings; \"!\" denies) allows "
      "host."}},
    {nullptr, nullptr, 0, {}},
};
