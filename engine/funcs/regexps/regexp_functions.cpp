/*
 * Binds the names regexp, regexp_info, match and replace to their handlers. Rows that share a name
 * are overloads told apart by argument count and types, and since a call converts nothing, a
 * string is not taken where a row asks for a regexp. That is why match has one row for each
 * argument order.
 */
#include "engine/funcs/regexps/regexp_functions.h"

#include "engine/funcs/regexps/regexp_handlers.h"

// Both regexp rows share MakeRegexp, which reads flags only when a second argument came. The
// closing row with the null name marks the end, since the extern declaration gives no length.
const FuncTableEntry kRegexpFunctions[] = {
    {"regexp", regexps::MakeRegexp, 1, {ZEN_STRING},
     {"pattern", "A regexp of the Perl-compatible pattern.", "S050"}},
    {"regexp", regexps::MakeRegexp, 2, {ZEN_STRING, ZEN_STRING},
     {"pattern, flags",
      "A regexp of pattern with flags: i ignore case, s dot matches line ends, x extended, m multi-line, u "
      "ungreedy, g global (match and replace take every match).", "S050"}},
    {"regexp_info", regexps::DescribeRegexp, 1, {ZEN_REGEXP},
     {"regexp",
      "A list describing the compiled regexp: pattern, options, capturecount, backrefmax, namecount, size and "
      "studysize (the JIT code's size, 0 when interpreted)."}},
    {"match", regexps::MatchTextFirst, 2, {ZEN_STRING, ZEN_REGEXP},
     {"text, regexp",
      "The first match as a list (the whole match, then each group, undef for a group that took no part), or with "
      "the g flag the list of every whole match; undef when nothing matches; S056 when the match reaches a "
      "matching limit.", "S056"}},
    {"match", regexps::MatchRegexpFirst, 2, {ZEN_REGEXP, ZEN_STRING},
     {"regexp, text", "As match(text, regexp).", "S056"}},
    {"replace", regexps::Replace, 3, {ZEN_STRING, ZEN_REGEXP, ZEN_STRING},
     {"text, regexp, replacement",
      "text with the first match (with the g flag every match) replaced; `$n` or `${n}` in replacement "
      "puts group n (0 the whole match), `$$` and `\\$` a dollar sign.", "S052 S056"}},
    {nullptr, nullptr, 0, {}},
};
