/*
 * Checks where UrlPieceLength cuts an url-encoded value that arrives in parts. The first test pins
 * the cut for single inputs, the second decodes whole values piece by piece and compares the
 * result with decoding them at once. Together they hold that no cut changes the decoded text.
 */
#include "engine/core/request_input/url_value_cut.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

TEST(AsyncPostUrlValueCut, NeverEndsInsideAnEscape) {
  // A '%' is held back until three bytes are there and "%u" until six, whatever follows: "ab%4"
  // gives 2, "a%u004" gives 1. A complete but invalid escape is taken, so "a%zz" gives 4.
  const struct {
    const char* bytes;
    int taken;
  } cases[] = {
      {"abc", 3},    {"ab%", 2},     {"ab%4", 2},     {"ab%41", 5},   {"a%u", 1},    {"a%u0", 1},  {"a%u00", 1},
      {"a%u004", 1}, {"a%u0041", 7}, {"a%U004", 1},   {"%41%4", 3},   {"%", 0},      {"%4", 0},    {"a%%", 1},
      {"", 0},       {"a%zz", 4},    {"abcdef%", 6},  {"%u%41", 0},   {"a%u%41", 1},  {"%41%u%4", 3},
      {"%u%u%u%u", 4}, {"%zz%u%41", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UrlPieceLength(c.bytes, static_cast<int>(strlen(c.bytes))), c.taken) << c.bytes;
  }
}

// Pieces of every size that holds an escape, each decoded as the walk
// decodes it, and the last piece decoded as the value's end: together, what
// the whole value decodes to.
TEST(AsyncPostUrlValueCut, PiecesDecodeToWhatTheWholeValueDecodesTo) {
  for (const std::string value : {"%u%41%u00e4", "%u%u%u%u%u%41", "a+%41%zz%4%u00%u0041%", "%%%u%%41%u004", "x%u"}) {
    bool at_nul = false;
    const std::string whole = UrlDecodedUpToNul(value.data(), static_cast<int>(value.size()), at_nul);
    // Smaller pieces could hold only part of an escape, and then nothing could be taken.
    for (size_t size = kLongestUrlEscape; size <= value.size(); ++size) {
      std::string pieces;
      for (std::string_view rest = value; !rest.empty();) {
        if (rest.size() <= size) {
          pieces += UrlDecodedUpToNul(rest.data(), static_cast<int>(rest.size()), at_nul);
          break;
        }
        const int taken = UrlPieceLength(rest.data(), static_cast<int>(size), &pieces);
        // A length of 0 would leave the rest unchanged and the loop would not end.
        ASSERT_GT(taken, 0) << value << " in pieces of " << size;
        rest.remove_prefix(static_cast<size_t>(taken));
      }
      EXPECT_EQ(pieces, whole) << value << " in pieces of " << size;
    }
  }
}

}  // namespace
