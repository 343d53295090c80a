// The PC/SC layer against Debian's pcscd with vpcd's virtual readers and a
// virtual tachograph card.
#include "platform/pcsc/smart_card_context.h"

#include <future>

#include <gtest/gtest.h>

#include "platform/pcsc/smart_card_codes.h"
#include "platform/pcsc/smart_card_connection.h"
#include "tests/fakes/pcscd_daemon.h"
#include "tests/fakes/virtual_card.h"

namespace {

using platform::SmartCardConnection;
using platform::SmartCardReaderState;
// Given to both the daemon's reader and the virtual card, so that the two meet.
constexpr int kPort = 35963;
// An upper bound for waits that should end much sooner, as soon as the state changes.
constexpr uint32_t kLong = 20000;
// The daemon adds the two numbers to the configured name "Virtual PCD".
const std::string kReader = "Virtual PCD 00 00";

// The daemon is started by the tests and not by SetUp, because one test needs it to be absent.
class SmartCardContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    // Skipping in SetUp keeps the test body from running.
    if (!PcscdDaemon::Usable(why_not)) GTEST_SKIP() << why_not;
  }
  void StartDaemon() {
    pcscd.Start({"Virtual PCD", kPort});
    ASSERT_EQ(context.Establish(), platform::kSCardSuccess);
  }
  // Waits until the reader's state differs from `known`; the new state.
  uint32_t NextState(uint32_t known) {
    // `known` is what the caller believes; the call returns once the real state differs. Feeding
    // each result into the next call follows the card step by step without missing a change in
    // between.
    SmartCardReaderState state{kReader, known};
    EXPECT_EQ(context.GetStatusChange({&state, 1}, kLong), platform::kSCardSuccess);
    return state.event_state;
  }

  // Members are destroyed in reverse order, so the card and the context go before the daemon they
  // talk to. `model` must come before `card`, whose initialiser uses it.
  PcscdDaemon pcscd;
  platform::SmartCardContext context;
  TachographCard model{TachographCard::kDriver};
  VirtualCard card{model};
};

TEST_F(SmartCardContextTest, WithoutTheDaemonThereIsNoContext) {
  EXPECT_EQ(context.Establish(), platform::kSCardNoService);
  EXPECT_FALSE(context.IsEstablished());
}

TEST_F(SmartCardContextTest, TheDaemonsReadersAreListedAndTheirCardsSeenComingAndGoing) {
  StartDaemon();
  EXPECT_TRUE(context.IsEstablished());
  EXPECT_EQ(context.IsValid(), platform::kSCardSuccess);
  std::vector<std::string> readers;
  ASSERT_EQ(context.ListReaders(readers), platform::kSCardSuccess);
  EXPECT_EQ(readers, (std::vector<std::string>{"Virtual PCD 00 00", "Virtual PCD 00 01"}));

  // Unaware means that no state is known yet, so the present one is reported at once.
  uint32_t state = NextState(platform::kSCardStateUnaware);
  // The state is a set of flags and other bits may be set with this one, hence a mask and not an
  // equality.
  EXPECT_TRUE(state & platform::kSCardStateEmpty) << std::hex << state;
  card.Insert(pcscd, kPort);
  state = NextState(state);
  EXPECT_TRUE(state & platform::kSCardStatePresent) << std::hex << state;
  card.Remove();
  state = NextState(state);
  EXPECT_FALSE(state & platform::kSCardStatePresent) << std::hex << state;

  context.Release();
  EXPECT_FALSE(context.IsEstablished());
}

TEST_F(SmartCardContextTest, CancelEndsAWaitOfAnotherThread) {
  StartDaemon();
  // The reader really is empty, so the wait has no change to report and only the cancel can end
  // it.
  SmartCardReaderState state{kReader, platform::kSCardStateEmpty};
  auto waited = std::async(std::launch::async, [&] { return context.GetStatusChange({&state, 1}, 600000); });
  // A cancel that comes before the wait has begun is lost.
  while (waited.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) context.Cancel();
  EXPECT_EQ(waited.get(), platform::kSCardCancelled);
}

TEST_F(SmartCardContextTest, ACardIsTalkedToInATransactionAndGivesItsAtr) {
  StartDaemon();
  card.Insert(pcscd, kPort);
  // Waits until the daemon has noticed the card; connecting earlier could find the reader still
  // empty.
  NextState(platform::kSCardStateEmpty);
  SmartCardConnection connection;
  ASSERT_EQ(connection.Connect(context, kReader, SmartCardConnection::Share::kExclusive), platform::kSCardSuccess);
  ASSERT_EQ(connection.BeginTransaction(), platform::kSCardSuccess);
  // A SELECT by name: 0x06 counts the six bytes after it, 0xFF and the five letters.
  const uint8_t select[] = {0x00, 0xA4, 0x04, 0x0C, 0x06, 0xFF, 'T', 'A', 'C', 'H', 'O'};
  uint8_t response[300];
  size_t received = 0;
  ASSERT_EQ(connection.Transmit(select, sizeof select, response, sizeof response, received), platform::kSCardSuccess);
  // 90 00 is the status for success, here with no data before it. The length is given because the
  // zero byte would otherwise end the string.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(response), received), std::string("\x90\x00", 2));
  std::string atr;
  ASSERT_EQ(connection.GetAtr(atr), platform::kSCardSuccess);
  EXPECT_EQ(atr, VirtualCard::TachographAtr());
  EXPECT_EQ(connection.EndTransaction(), platform::kSCardSuccess);
  EXPECT_EQ(connection.Disconnect(SmartCardConnection::Disposition::kEject), platform::kSCardSuccess);
  EXPECT_FALSE(connection.IsConnected());
}

TEST_F(SmartCardContextTest, ACardHeldByAnotherProgramRefusesWhatItsShareForbids) {
  StartDaemon();
  card.Insert(pcscd, kPort);
  NextState(platform::kSCardStateEmpty);
  // A second context takes the part of the other program.
  platform::SmartCardContext other;
  ASSERT_EQ(other.Establish(), platform::kSCardSuccess);
  using Share = SmartCardConnection::Share;
  // Of the four pairs only shared with shared can hold the card together; one exclusive side is
  // enough for a refusal.
  struct Case {
    Share held;
    Share asked;
    uint32_t result;
  } cases[] = {
      {Share::kExclusive, Share::kExclusive, platform::kSCardSharingViolation},
      {Share::kExclusive, Share::kShared, platform::kSCardSharingViolation},
      {Share::kShared, Share::kExclusive, platform::kSCardSharingViolation},
      {Share::kShared, Share::kShared, platform::kSCardSuccess},
  };
  for (const Case& c : cases) {
    // Both connections end with the round, so the next holder finds the card free again.
    SmartCardConnection holder;
    ASSERT_EQ(holder.Connect(other, kReader, c.held), platform::kSCardSuccess);
    SmartCardConnection asker;
    EXPECT_EQ(asker.Connect(context, kReader, c.asked), c.result)
        << "held " << static_cast<int>(c.held) << ", asked " << static_cast<int>(c.asked);
  }
}

}  // namespace
