// The identity functions' cases that need no application: host lists, the
// shapes of password texts, and what each function does without the
// catalogues it reads.
#include <gtest/gtest.h>

#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/function_cases.h"

namespace {

constexpr FunctionCase kCases[] = {
    // A "!" network decides before "ALL"; an empty list allows nothing.
    {"", "acl_match(\"10.1.2.3\", \"!10.0.0.0/8, ALL\")", "bool false"},
    {"", "acl_match(\"192.0.2.7\", \"!10.0.0.0/8, ALL\")", "bool true"},
    {"", "acl_match(\"192.0.2.7\", \"\")", "bool false"},
    {"", "acl_match(\"192.0.2.7\", \"10.0.0.0/8\")", "bool false"},
    {"", "acl_match(\"10.9.9.9\", \"10.0.0.0/8; !10.9.0.0/16\")", "bool true"},
    {"", "acl_match(\"10.9.9.9\", \"!10.9.0.0/16; 10.0.0.0/8\")", "bool false"},
    // The plain form, however it is asked for.
    {"", "passwd_hash(\"x\")", "string e9d66224b072f4681219279f7ed14099"},
    {"", "passwd_hash(\"x\", false)", "string e9d66224b072f4681219279f7ed14099"},
    {"", "passwd_hash(\"x\", 0)", "string e9d66224b072f4681219279f7ed14099"},
    {"", "passwd_hash(\"x\", -300)", "string e9d66224b072f4681219279f7ed14099"},
    {"", "passwd_hash(\"x\", 0.9)", "string e9d66224b072f4681219279f7ed14099"},
    // The salted form: 29 characters, "=" first and last; random salts.
    {"", "length(passwd_hash(\"x\", true))", "number/0 29"},
    {"", "substr(passwd_hash(\"x\", true), 0, 1) + substr(passwd_hash(\"x\", true), 28)", "string =="},
    {"", "passwd_hash(\"x\", true) == passwd_hash(\"x\", true)", "bool false"},
    // The expensive form: 56 characters, version 0 and a cost of 32..255.
    {"", "length(passwd_hash(\"x\", 10))", "number/0 56"},
    {"", "substr(passwd_hash(\"x\", 10), 0, 2)", "string AC"},
    {"", "passwd_hash(\"x\", 10) == passwd_hash(\"x\", 10)", "bool false"},
    // Without the identity catalogue.
    {"", "passwd_check(\"ann\", \"x\")", "!D001 func=passwd_check; table=ident"},
    {"", "passwd_check(3, \"x\", 0)", "!D001 func=passwd_check; table=ident"},
    {"", "groups(3)", "!D001 func=groups; table=ident"},
    {"", "group_names(3, false)", "!D001 func=group_names; table=ident"},
    {"", "rights_hash(3)", "!D001 func=rights_hash; table=ident"},
    {"", "rights_hash([\"/a\"])", "!D001 func=rights_hash; table=ident"},
    // Without rights, group table or identity: undef and "".
    {"", "rights_hash()", "undef"},
    {"", "path_access(\"/app\")", "undef"},
    {"", "path_access(\"/app\", 3, true)", "undef"},
    {"", "group_members(10)", "string "},
};

TEST(IdentityFunctions, CasesWithoutApplication) { RunCases(FunctionFamilies(), kCases); }

}  // namespace
