// Regular expressions as templates make, describe, match and replace with them.
#include <gtest/gtest.h>

#include "engine/funcs/library/function_library.h"
#include "engine/funcs/registry/zen_funcs.h"
#include "tests/engine/funcs/function_cases.h"

namespace {

constexpr FunctionCase kCases[] = {
    // regexp and regexp_info: the flags are kept as written; g is global.
    {"r = regexp(\"a+\", \"iG\");", "typeof(r)", "string regexp"},
    {"r = regexp(\"a+\", \"iG\");", "join(slice(regexp_info(r), 0, 5), \"|\")", "string a+|iG|0|0|0"},
    {"r = regexp(\"(a)(?<n>b)\\\\1\");", "join(slice(regexp_info(r), 2, 3), \"|\")", "string 2|1|1"},
    {"", "join(keys(regexp_info(regexp(\"x\"))), \",\")", "string pattern,options,capturecount,backrefmax,namecount,size,studysize"},
    {"i = regexp_info(regexp(\"x\"));", "i.size > 0", "bool true"},
    {"", "regexp(\"(\")", "!S050 errpos=1; regexp=("},
    {"", "regexp(\"a\", \"g\") == regexp(\"a\", \"g\")", "bool true"},
    // match: the groups up to the highest that took part; with g every match.
    {"", "join(match(\"a1b22\", regexp(\"\\\\d+\")), \"|\")", "string 1"},
    {"", "join(match(regexp(\"\\\\d+\", \"g\"), \"a1b22\"), \"|\")", "string 1|22"},
    {"", "match(\"a1b22\", regexp(\"x\"))", "undef"},
    {"", "match(\"a1b22\", regexp(\"x\", \"g\"))", "undef"},
    {"m = match(\"b\", regexp(\"(a)|(b)\"));", "join([length(m), typeof(m[1]), m[2]], \"|\")", "string 3|undef|b"},
    {"m = match(\"a\", regexp(\"(a)|(b)\"));", "length(m)", "number/0 2"},
    {"m = match(\"ab\", regexp(\"x*\", \"g\"));", "join([length(m), join(m, \",\")], \"|\")", "string 3|,,"},
    {"", "join(match(\"\xC4" "x\xE4\", regexp(\"\xE4\", \"ig\")), \"|\")", "string \xC4|\xE4"},
    // replace with back references.
    {"r = regexp(\"(\\\\d+)-(\\\\d+)-(\\\\d+)\");", "replace(\"2024-01-31\", r, \"$3.$2.$1\")", "string 31.01.2024"},
    {"r = regexp(\"(\\\\d+)-(\\\\d+)-(\\\\d+)\");", "replace(\"2024-01-31\", r, \"${3}x\")", "string 31x"},
    {"r = regexp(\"(\\\\d+)-(\\\\d+)-(\\\\d+)\");", "replace(\"2024-01-31\", r, \"$$\")", "string $"},
    {"r = regexp(\"(\\\\d+)-(\\\\d+)-(\\\\d+)\");", "replace(\"2024-01-31\", r, \"\\\\$1\")", "string $1"},
    {"r = regexp(\"(\\\\d+)-(\\\\d+)-(\\\\d+)\");", "replace(\"2024-01-31\", r, \"\\\\1\")", "string \\1"},
    {"r = regexp(\"(\\\\d+)-(\\\\d+)-(\\\\d+)\");", "replace(\"2024-01-31\", r, \"$9\")", "!S052 backref=$9"},
    {"r = regexp(\"(\\\\d+)-(\\\\d+)-(\\\\d+)\");", "replace(\"2024-01-31\", r, \"x$\")", "!S052 backref=$"},
    {"r = regexp(\"(\\\\d+)-(\\\\d+)-(\\\\d+)\");", "replace(\"2024-01-31\", r, \"${2\")", "!S052 backref=${2"},
    {"r = regexp(\"(\\\\d+)-(\\\\d+)-(\\\\d+)\");", "replace(\"2024-01-31\", r, \"${x}y\")", "!S052 backref=${x}"},
    {"", "replace(\"abc\", regexp(\"x*\", \"g\"), \"-\")", "string -a-b-c"},
    {"", "replace(\"abc\", regexp(\"x*\"), \"-\")", "string -abc"},
    {"", "replace(\"a(b)c\", regexp(\"(x)?\\\\((\\\\w)\\\\)\"), \"[$1$2]\")", "string a[b]c"},
    {"", "replace(\"abc\", regexp(\"z\", \"g\"), \"-\")", "string abc"},
    {"", "replace(\"\", regexp(\"x*\", \"g\"), \"-\")", "string -"},
};

TEST(RegexpFunctions, Cases) { RunCases(FunctionFamilies(), kCases); }

// A match that reaches a limit has no answer: every function that matches
// raises S056 rather than take it for "no match" and hand back half a result
// (a global replace that stopped early kept the rest of the text as it was).
constexpr FunctionCase kLimitCases[] = {
    {"s = \"<i>a</i>\" + \"x\" * 40 + \"<script>alert(1)</script>\";",
     "replace(s, regexp(\"<[^>]*>|(x+x+)+y\", \"g\"), \"\")", "!S056 limit=match; regexp=<[^>]*>|(x+x+)+y"},
    {"s = \"a\" * 30 + \"!\";", "match(s, regexp(\"(a+)+$\"))", "!S056 limit=match"},
    {"s = \"a\" * 30 + \"!\";", "match(regexp(\"(a+)+$\", \"g\"), s)", "!S056 limit=match"},
    {"s = \"a\" * 30 + \"!\";", "split(s, regexp(\"(a+)+$\"))", "!S056 limit=match"},
    {"s = \"a\" * 30 + \"!\";", "contains(s, regexp(\"(a+)+$\"))", "!S056 limit=match"},
    {"s = \"a\" * 30 + \"!\";", "index([\"b\", s], regexp(\"(a+)+$\"))", "!S056 limit=match"},
    // Each repetition of a group nests a backtracking point: the depth limit
    // ends a million of them, and the heap limit (64 MiB) fewer that each
    // carry 201 groups, long before the library's own (20 GB) would. (The
    // "c" at the end keeps PCRE2 from seeing at once that there is no match.)
    {"s = \"a\" * 1000000 + \"xc\";", "match(s, regexp(\"^(a|b)*c\"))", "!S056 limit=depth"},
    {"s = \"a\" * 100000 + \"xc\";", "match(s, regexp(\"^(\" + \"()\" * 200 + \"a|b)*c\"))", "!S056 limit=heap"},
    // Within the limits a match answers as before, also one too deep for the
    // JIT's own stack.
    {"s = \"a\" * 100000 + \"c\";", "length(match(s, regexp(\"^(?:a|b)*c\"))[0])", "number/0 100001"},
    {"s = \"a\" * 12 + \"!\";", "match(s, regexp(\"(a+)+$\"))", "undef"},
};

TEST(RegexpFunctions, AMatchThatReachesALimitRaisesS056) { RunCases(FunctionFamilies(), kLimitCases); }

// replace is one key of the library holding the text and byte forms and the
// regexp form (whose type code signatures print as ???); each call finds its
// own by the argument types.
constexpr FunctionCase kReplaceCases[] = {
    {"", "replace(\"a.b.c\", \".\", \"-\")", "string a-b-c"},
    {"", "replace(\"a.b.c\", regexp(\".\", \"g\"), \"-\")", "string -----"},
    {"", "replace((binary)\"a.b\", (binary)\".\", (binary)\"-\", 1)", "binary a-b"},
};

TEST(RegexpFunctions, ReplaceIsOneKeyForTheTextAndTheRegexpForms) {
  ZenFuncs registry(FunctionFamilies());
  EXPECT_EQ(registry.ListSignatures("replace").str(),
            "REPLACE(string,string,string), REPLACE(binary,binary,binary), "
            "REPLACE(binary,binary,binary,number), REPLACE(string,???,string)");
  RunCases(FunctionFamilies(), kReplaceCases);
}

}  // namespace
