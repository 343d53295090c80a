/*
 * Pairs each tag name with its class, help text and list of codes in one constant table, and hands
 * that table out as a span; the table has static storage, so a caller may keep the span without
 * copying the entries.
 */
#include "engine/pages/tags/page/page_tags.h"

namespace {

constexpr TagEntry kTags[] = {
    DescribedTag<ZInclude>("zinclude",
                           "Runs another page or file of the application in place of the tag (no body); the included "
                           "page reads its query as `input::`. No access rights are checked for it, and the `$` "
                           "references of file are not quoted (write `$(url)x` in a query). Includes nest at most 64 "
                           "deep.",
                           "H008 H016 H025 W013"),
    DescribedTag<ZPage>("zpage",
                        "Sets the page's options when the page is parsed, and its caching, compression and logging "
                        "each time it runs (no body).",
                        "H008 S006"),
};

}  // namespace

std::span<const TagEntry> PageTags() { return kTags; }
