/*
 * Publishes the constant table that ties the names of the block tags to the classes behind them,
 * for the tag framework to read through BlockTags.
 */
#include "engine/pages/tags/blocks/block_tags.h"

namespace {

// A row holds the tag's name, its help text and the error codes that go with it. The texts restate
// behaviour coded in the classes, such as the default that ZCapture's constructors set, so a
// change there has to be repeated here.
constexpr TagEntry kTags[] = {
    DescribedTag<ZIgnore>("zignore",
                          "Its body, up to `</zignore>` in any case, is skipped unread and generates nothing.",
                          "H006"),
    DescribedTag<ZComment>("zcomment",
                           "A comment: no body, every attribute ignored, nothing generated (`<zcomment any words>`).",
                           ""),
    DescribedTag<ZAssert>("zassert",
                          "Checks a condition when generated. A failure without body is Z002, which stops the page "
                          "(severity error), or Z005, reported only (warning); with a body, the body is written, the "
                          "failure reported, and an error then ends the request.",
                          "H008 S006 Z002 Z005"),
    DescribedTag<ZCapture>("zcapture",
                           "Generates its body into a variable instead of the response. Unlike other tags it goes on "
                           "when the client has gone (ignore_client_disconnect is `true` by default).",
                           "S006"),
    DescribedTag<ZTransaction>("ztransaction",
                               "Runs its body in a database transaction, committed at the end of the tag; it is "
                               "rolled back after an error in it (a database error is reported and the page goes on, "
                               "any other goes on up), an abort, or a client that left (D030).",
                               "H008 S006 D015 D016 D020 D030 D033"),
};

}  // namespace

// The span refers to the constant array and copies nothing, so it stays valid for the whole run.
std::span<const TagEntry> BlockTags() { return kTags; }
