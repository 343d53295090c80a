/*
 * Binds the tag names zul, zgeneratenode and zhandler to their classes, each with its description
 * and error codes. TagFamilies puts this table among the others by calling ModuleTags, and
 * InstallTags registers it at start-up. A new tag of this family needs an entry here before a page
 * can use it.
 */
#include "engine/pages/tags/modules/module_tags.h"

namespace {

constexpr TagEntry kTags[] = {
    DescribedTag<Zul>("zul",
                      "Its body is XML, parsed with the page: each top-level element becomes a hash (its attributes, "
                      "`_type`, `_body`, `_subs`), and the list of them is set to target each time the tag runs.",
                      "H004 H006 H008 H010 H011 H012 H013 H014 H019 H020 H021 H022 H023 H026"),
    DescribedTag<ZGenerateNode>("zgeneratenode",
                                "Shows each hash of a list through the component of the registry (`/_components.xml`) "
                                "that its `_type` names, an included page or a procedure, with `var::instance` "
                                "holding the hash.",
                                "H008 S006"),
    DescribedTag<ZHandler>("zhandler",
                           "From here on in the request, an error of the code runs the procedure (with the arguments "
                           "`code`, `errmsg` and `arg`) in place of the error, and the page goes on (no body).",
                           "H008"),
};

}  // namespace

// The span points into the constant table, which lasts as long as the program.
std::span<const TagEntry> ModuleTags() { return kTags; }
