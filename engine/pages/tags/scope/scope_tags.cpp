/*
 * Ties the names of the scope and loop tags to the classes that carry them out, together with a
 * description and a list of codes for each, and hands the table out through ScopeTags.
 */
#include "engine/pages/tags/scope/scope_tags.h"

namespace {

// ZIterTag has no entry because it serves only as the base of zrepeat and zsql.
constexpr TagEntry kTags[] = {
    DescribedTag<ZScope>("zscope", "Generates its body inside a scope of its own, on top of the request's scopes.",
                         "H008 S006"),
    DescribedTag<ZRepeat>("zrepeat",
                          "Generates its body count times, once per item of a list or once per entry of a hash "
                          "(exactly one of the three), each pass in the tag's scope, whose variable `iter` counts "
                          "the passes from 1.",
                          "H008 S006"),
    DescribedTag<ZWhile>("zwhile",
                         "Generates its body again while its condition holds, without a scope of its own; like every "
                         "loop it stops once the client has gone or the request has an error.",
                         "H008 S006"),
    DescribedTag<ZSql>("zsql",
                       "Runs an SQL statement and generates its body once per row of the result, the columns being "
                       "variables of the tag's scope; an SQL error is first offered to the page's handlers "
                       "(zhandler).",
                       "H008 S006 D015 D016 D019 D020 D024 D032 D033"),
};

}  // namespace

// The span refers to the constant table, which lasts as long as the program, so a caller may keep
// it.
std::span<const TagEntry> ScopeTags() { return kTags; }
