/*
 * Checks how configured responses are parsed and how one is picked for a status. Append takes a
 * key, such as a status range, and a text of one or more actions, and adds one list entry per
 * action, or throws a GStr and adds none. Find then chooses an entry by status and number of
 * tries, and Chain returns the actions that belong to the same value. The order of appending
 * matters, since it decides between equally narrow ranges.
 */
#include "service/config/response_action.h"

#include <gtest/gtest.h>

namespace {

// A value text and what its first action must hold. For a retry number1 is the wait and number2
// the limit of tries, -1 for none; a beep stores its two numbers the other way round, so "beep 880
// 100" gives number1 100 and number2 880.
struct ParseCase {
  const char* text;
  GActionKind action;
  const char* argument;
  int number1;
  int number2;
  size_t entries;  // the chain this value yields
};

class ResponseParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ResponseParseTest, ParsesTheFirstAction) {
  const ParseCase& c = GetParam();
  GResponseActionList list;
  list.Append("200", c.text);
  // Checked with ASSERT because the next line dereferences begin(), which an empty list does not
  // allow.
  ASSERT_EQ(list.size(), c.entries) << c.text;
  const GResponseAction& first = *list.begin();
  EXPECT_EQ(first.key, "200");
  EXPECT_EQ(first.action, c.action) << c.text;
  EXPECT_EQ(first.argument, c.argument) << c.text;
  EXPECT_EQ(first.number1, c.number1) << c.text;
  EXPECT_EQ(first.number2, c.number2) << c.text;
}

// Missing numbers get defaults: 10 for the wait of a retry, 440 and 200 for a beep. The blank
// after retry and beep is part of the word even when no number follows. Flush is matched by its
// beginning, so flushing is taken too.
INSTANTIATE_TEST_SUITE_P(
    Words, ResponseParseTest,
    ::testing::Values(
        ParseCase{"ignore", GActionKind::kIgnore, "", 0, -1, 1},
        ParseCase{"  DELETE", GActionKind::kDelete, "", 0, -1, 1},
        ParseCase{"resetarchive", GActionKind::kResetArchive, "", 0, -1, 1},
        ParseCase{"move  done/%Y \t", GActionKind::kMove, "done/%Y", 0, -1, 1},
        // the whole rest of a move is its directory, commas included
        ParseCase{"move done, beep", GActionKind::kMove, "done, beep", 0, -1, 1},
        ParseCase{"retry ", GActionKind::kRetry, "", 10, -1, 1},
        ParseCase{"Retry 60", GActionKind::kRetry, "", 60, -1, 1},
        ParseCase{"retry 60 2, beep 880 100", GActionKind::kRetry, "", 60, 2, 2},
        ParseCase{"beep ", GActionKind::kBeep, "", 200, 440, 1},
        ParseCase{"beep 880", GActionKind::kBeep, "", 200, 880, 1},
        ParseCase{"beep 880 100", GActionKind::kBeep, "", 100, 880, 1},
        ParseCase{"flush", GActionKind::kFlush, "", 0, -1, 1},
        ParseCase{"flushing", GActionKind::kFlush, "", 0, -1, 1},
        ParseCase{"replacefile,copylog /var/log/k, flush", GActionKind::kReplaceFile, "", 0, -1, 3},
        ParseCase{"copylog  logs , beep 440", GActionKind::kCopyLog, "logs", 0, -1, 2}));

// The text of an entry runs from its own action to the end of the value, so the beep keeps ", move
// failed" while the blanks before it are dropped.
TEST(ResponseParse, ChainEntriesShareTheKeyAndKeepTheirText) {
  GResponseActionList list;
  list.Append("500-", "retry 60 2,  beep 880 100, move failed");
  ASSERT_EQ(list.size(), 3u);
  auto it = list.begin();
  EXPECT_EQ(it->text, "retry 60 2,  beep 880 100, move failed");
  ++it;
  EXPECT_EQ(it->key, "500-");
  EXPECT_EQ(it->action, GActionKind::kBeep);
  EXPECT_EQ(it->text, "beep 880 100, move failed");
  ++it;
  EXPECT_EQ(it->action, GActionKind::kMove);
  EXPECT_EQ(it->argument, "failed");
  EXPECT_TRUE(list.Contains(GActionKind::kMove));
  EXPECT_FALSE(list.Contains(GActionKind::kResetArchive));
}

// Delete and ignore must stand alone, so even a bare comma after them is refused. The message
// quotes the key and the text from the failing action on.
TEST(ResponseParse, RejectsUnknownAndNonChainableWords) {
  struct Bad {
    const char* text;
    const char* message;
  } cases[] = {
      {"delete, beep", "Response '200' specifies non-chainable action 'delete, beep'"},
      {"ignore,", "Response '200' specifies non-chainable action 'ignore,'"},
      {"explode", "Response '200' specifies an unknown action 'explode'"},
      {"retry", "Response '200' specifies an unknown action 'retry'"},
      {"delete ", "Response '200' specifies an unknown action 'delete '"},
      {"", "Response '200' specifies an unknown action ''"},
      // an error later in a chain names the rest of the chain from there
      {"beep , bogus", "Response '200' specifies an unknown action 'bogus'"},
  };
  for (const Bad& c : cases) {
    GResponseActionList list;
    try {
      list.Append("200", c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const GStr& message) {
      EXPECT_EQ(message, c.message);
    }
    // This holds for "beep , bogus" as well, where the first action is valid by itself: a value is
    // taken whole or not at all.
    EXPECT_EQ(list.size(), 0u) << "a rejected value adds nothing";
  }
}

// The values of a section, in the order in which they were read.
GResponseActionList Section(std::initializer_list<std::pair<const char*, const char*>> values) {
  GResponseActionList list;
  for (const auto& [key, text] : values) list.Append(key, text);
  return list;
}

// The text of the entry chosen, or "none".
std::string Chosen(const GResponseActionList& list, int status, int tries) {
  // An entry's text shows which stage of a chain was chosen, because it starts at that stage. The
  // end iterator must be tested first, as it has no text to read.
  auto it = list.Find(status, tries);
  return it == list.end() ? "none" : it->text.str();
}

// For 200 both "200" and "200,204" offer a range of one status, and the earlier one wins over the
// later and over the wider 100-299. Status 201 is left to the wide range, and 204 goes to the list
// that names it.
TEST(ResponseFind, NarrowestRangeWinsFirstOfEquals) {
  auto list = Section({{"100-299", "move done"}, {"200", "delete"}, {"200,204", "ignore"}, {"", "flush"}});
  EXPECT_EQ(Chosen(list, 200, 1), "delete");
  EXPECT_EQ(Chosen(list, 201, 1), "move done");
  EXPECT_EQ(Chosen(list, 204, 1), "ignore");
  EXPECT_EQ(Chosen(list, 300, 1), "none");
  EXPECT_EQ(Chosen(list, 99, 1), "none");

  // Both ranges span two statuses and contain 200, so only their order decides.
  auto ties = Section({{"200-201", "delete"}, {"199-200", "ignore"}});
  EXPECT_EQ(Chosen(ties, 200, 1), "delete");
}

// A key is a list of single statuses and ranges, separated by blank, semicolon or comma. An open
// range such as 500- ends at 999. The width limit looks at the difference of the two ends: 0-999
// still matches, 0-1000 does not.
TEST(ResponseFind, KeyForms) {
  struct Case {
    const char* key;
    int status;
    bool matches;
  } cases[] = {
      {"500-", 500, true},  {"500-", 999, true},   {"500-", 1000, false}, {"500-", 499, false},
      {"200 204", 204, true}, {"200;204", 204, true}, {"200,204", 203, false},
      {"400-499", 404, true}, {"400-499,600", 600, true}, {"400-499,600", 500, false},
      // a range 1000 or more wide never matches
      {"0-1000", 500, false}, {"0-999", 500, true},
  };
  for (const Case& c : cases) {
    auto list = Section({{c.key, "ignore"}});
    EXPECT_EQ(list.Find(c.status, 1) != list.end(), c.matches) << c.key << " / " << c.status;
  }
}

// Find walks along a chain as tries grow: a retry with a limit holds for that many tries, then the
// action after it takes over. When a chain is used up, the next wider range that fits gets its
// turn.
TEST(ResponseFind, RetryStagesAndFirstTryBeep) {
  // retry every 60 s twice, then beep once at the third failure
  auto chain = Section({{"500", "retry 60 2, beep 880 100"}});
  EXPECT_EQ(Chosen(chain, 500, 1), "retry 60 2, beep 880 100");
  EXPECT_EQ(Chosen(chain, 500, 2), "retry 60 2, beep 880 100");
  EXPECT_EQ(Chosen(chain, 500, 3), "beep 880 100");
  EXPECT_EQ(Chosen(chain, 500, 4), "none");

  // staged retries under a narrow range, then the wider range's move
  auto staged = Section({{"500-599", "retry 60 3, retry 600 5"}, {"500-", "move failed"}});
  for (int tries = 1; tries <= 3; ++tries) EXPECT_EQ(Chosen(staged, 503, tries), "retry 60 3, retry 600 5") << tries;
  // The limits add up: three tries from the first stage and five from the second cover tries 1 to
  // 8, so the ninth falls to the 500- range.
  for (int tries = 4; tries <= 8; ++tries) EXPECT_EQ(Chosen(staged, 503, tries), "retry 600 5") << tries;
  EXPECT_EQ(Chosen(staged, 503, 9), "move failed");

  // twice every 60 s under the narrow range, then the wider range's move at the third failure
  auto then_move = Section({{"500-599", "retry 60 2"}, {"500-", "move failed"}});
  EXPECT_EQ(Chosen(then_move, 500, 1), "retry 60 2");
  EXPECT_EQ(Chosen(then_move, 599, 2), "retry 60 2");
  EXPECT_EQ(Chosen(then_move, 500, 3), "move failed");

  // a retry without a limit never passes on
  auto endless = Section({{"500", "retry 60, beep 880"}});
  EXPECT_EQ(Chosen(endless, 500, 50), "retry 60, beep 880");

  // a value holding only a beep applies at the first try only
  auto beep = Section({{"200", "beep 440 100"}});
  EXPECT_EQ(Chosen(beep, 200, 1), "beep 440 100");
  EXPECT_EQ(Chosen(beep, 200, 2), "none");
}

// Entries of different values lie one after another in the same list, so the chain of 200 must
// stop after copylog and not run on into the retry of 500.
TEST(ResponseFind, ChainIsTheEntriesOfOneValue) {
  auto list = Section({{"200", "replacefile, copylog logs"}, {"500", "retry 5, flush"}});
  auto chain = list.Chain(list.Find(200, 1));
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0]->action, GActionKind::kReplaceFile);
  EXPECT_EQ(chain[1]->action, GActionKind::kCopyLog);
  EXPECT_EQ(list.Chain(list.Find(500, 1)).size(), 2u);
}

}  // namespace
