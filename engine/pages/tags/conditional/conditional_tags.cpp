/*
 * Lists the tags that choose whether their bodies are generated, each with its class, tag name and
 * description, and hands the list out as a span. The tags work in families: zelse depends on the
 * zif or zonchange that is its parent, while zcase and zlang are chosen by their parent zswitch.
 */
#include "engine/pages/tags/conditional/conditional_tags.h"

namespace {

constexpr TagEntry kTags[] = {
    DescribedTag<ZIf>("zif", "Generates its body when its condition holds, else only its zelse children.",
                      "H008 S006"),
    DescribedTag<ZElse>("zelse",
                        "Generates its body when the condition of its zif (or zonchange), its parent, does not hold.",
                        "H008"),
    DescribedTag<ZOnChange>("zonchange",
                            "Generates its body when value differs from what the variable name of a scope holds, "
                            "and keeps it there (group headers in a listing); else only its zelse children.",
                            "H008 S006"),
    DescribedTag<ZSwitch>("zswitch",
                          "Generates the first of its zcase or zlang children that matches, and its other children; "
                          "its own text only when no case matched.",
                          ""),
    DescribedTag<ZCase>("zcase", "A case of its parent zswitch.", "H008 S006"),
    DescribedTag<ZLang>("zlang",
                        "A case of its parent zswitch that matches the languages its attributes name, as in "
                        "`<zlang en de>` (their values are ignored; the tag takes no other attribute).",
                        "H008"),
};

}  // namespace

// The length comes from the array, so a new row needs no other change here; the static storage
// keeps the span valid.
std::span<const TagEntry> ConditionalTags() { return kTags; }
