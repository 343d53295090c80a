/*
 * Checks the list of reader states that is kept between two listings of the readers. Entry 0 is a
 * pseudo reader that ReaderNames leaves out; TakeReaders replaces the entries behind it and
 * carries states over by name.
 */
#include "service/cards/reader/reader_states.h"

#include <gtest/gtest.h>

#include "platform/pcsc/smart_card_codes.h"

namespace {

TEST(ReaderStatesTest, TheFirstEntryIsThePseudoReaderOfArrivingReaders) {
  ReaderStates states;
  ASSERT_EQ(states.entries().size(), 1u);
  EXPECT_EQ(states.entries()[0].reader, "\\\\?PnP?\\Notification");
  EXPECT_EQ(states.entries()[0].current_state, 0u);
  EXPECT_TRUE(states.ReaderNames().empty());
}

TEST(ReaderStatesTest, AListingKeepsEachReadersOwnStateWhateverItsPlace) {
  ReaderStates states;
  states.entries()[0].current_state = 0x10000;
  states.TakeReaders({"A", "B"});
  states.entries()[1].current_state = platform::kSCardStateEmpty;
  // B moves from place 2 to place 1 below, so matching by place would give it A's empty state.
  states.entries()[2].current_state = platform::kSCardStatePresent;
  // A leaves and C comes: B keeps its card (no second download), C starts unaware.
  states.TakeReaders({"B", "C"});
  EXPECT_EQ(states.ReaderNames(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(states.entries()[0].current_state, 0x10000u);
  EXPECT_EQ(states.entries()[1].current_state, platform::kSCardStatePresent);
  EXPECT_EQ(states.entries()[2].current_state, 0u);
  states.TakeReaders({});
  EXPECT_EQ(states.entries().size(), 1u);
}

}  // namespace
