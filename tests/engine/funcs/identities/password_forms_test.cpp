// The stored password forms against vectors made by a script of their own
// (password_vectors.h), the cost of the expensive form and the slowdown of
// failed checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/stats/rates.h"
#include "engine/funcs/identities/login_slowdown.h"
#include "engine/funcs/identities/password_cost.h"
#include "engine/funcs/identities/stored_passwords.h"
#include "tests/engine/funcs/identities/password_vectors.h"
#include "tests/fakes/fake_clock.h"

namespace {

using identities::MatchesStored;

// The Blowfish password text of "password" with the salt 00..0f at cost 32.
constexpr char kExpensive[] = "ACAAAQIDBAUGBwgJCgsMDQ4PF55ru3GXyAtaWPRNWBEokN+5zbU54Y9K";

// `text` with the character at `index` replaced by another of the same kind.
std::string Changed(std::string text, size_t index) {
  char& c = text[index];
  c = c == 'A' ? 'B' : c == '0' ? '1' : c == 'a' ? 'b' : (c >= 'a' && c <= 'z') ? 'a' : (c >= '0' && c <= '9') ? '0' : 'A';
  return text;
}

TEST(PasswordFunctions, PlainDigestsOfBothSuffixesMatchAndAChangedOneDoesNot) {
  for (const PlainVector& v : kPlainVectors) {
    SCOPED_TRACE(v.password);
    EXPECT_EQ(identities::PlainDigest(v.password, identities::kPlainSuffix), v.first);
    EXPECT_TRUE(MatchesStored(GStr(v.first), v.password, false));
    EXPECT_TRUE(MatchesStored(GStr(v.second), v.password, false));
    EXPECT_FALSE(MatchesStored(GStr(Changed(v.first, 31).c_str()), v.password, false));
    EXPECT_FALSE(MatchesStored(GStr(v.first), "wrong", false));
    GStr upper(v.first);
    upper.MakeUpper();
    EXPECT_FALSE(MatchesStored(upper, v.password, false)) << "upper-case hex never matches";
  }
}

TEST(PasswordFunctions, SaltedDigestsFromFixedSaltsMatchAndAChangedOneDoesNot) {
  for (const SaltedVector& v : kSaltedVectors) {
    SCOPED_TRACE(v.stored);
    uint8_t salt[identities::kSaltedSaltLength];
    std::copy(std::begin(v.salt), std::end(v.salt), salt);
    EXPECT_EQ(identities::SaltedDigest(v.password, salt), v.stored);
    EXPECT_TRUE(MatchesStored(GStr(v.stored), v.password, false));
    EXPECT_FALSE(MatchesStored(GStr(v.stored), "wrong", false));
    EXPECT_FALSE(MatchesStored(GStr(Changed(v.stored, 10).c_str()), v.password, false));
    // The same 29 characters without their "=" first are no salted digest.
    std::string shifted = std::string(v.stored + 1) + "=";
    EXPECT_FALSE(MatchesStored(GStr(shifted.c_str()), v.password, false));
  }
}

TEST(PasswordFunctions, TheExpensiveFormMatchesItsPasswordOnly) {
  EXPECT_TRUE(MatchesStored(GStr(kExpensive), "password", false));
  EXPECT_FALSE(MatchesStored(GStr(kExpensive), "Password", false));
  EXPECT_FALSE(MatchesStored(GStr(Changed(kExpensive, 40).c_str()), "password", false));
  // Version byte 1 ("AS..." decodes to 0x01, 0x20): malformed, no error.
  std::string version_one = kExpensive;
  version_one[1] = 'Q';
  EXPECT_FALSE(MatchesStored(GStr(version_one.c_str()), "password", false));
}

TEST(PasswordFunctions, MalformedTextsMatchNothing) {
  const char* const texts[] = {
      "=!!!!!!!!!!!!!!!!!!!!!!!!!!!=",                             // 29, not base64
      "=AQIDBJ1YSQWSQkE1liscknYAO+c",                              // 28
      "=AQIDBJ1YSQWSQkE1liscknYAO+==",                             // 29, decodes short
      "!CAAAQIDBAUGBwgJCgsMDQ4PF55ru3GXyAtaWPRNWBEokN+5zbU54Y9K",  // 56, not base64
      "",
      "x",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(MatchesStored(GStr(text), "Geheim-42", false));
    EXPECT_FALSE(MatchesStored(GStr(text), "", false));
  }
}

TEST(PasswordFunctions, TheOutsideTableFormMatchesOnlyInThatMode) {
  for (const OutsideVector& v : kOutsideVectors) {
    SCOPED_TRACE(v.password);
    const std::string stored(reinterpret_cast<const char*>(v.stored), sizeof v.stored);
    EXPECT_EQ(identities::OutsideTableForm(v.password), stored);
    const GStr text(stored.data(), static_cast<int>(stored.size()));
    EXPECT_TRUE(MatchesStored(text, v.password, true));
    EXPECT_FALSE(MatchesStored(text, v.password, false));
    EXPECT_FALSE(MatchesStored(text, "other", true));
  }
  // In that mode the table's other forms still match.
  EXPECT_TRUE(MatchesStored(GStr(kPlainVectors[0].first), kPlainVectors[0].password, true));
}

TEST(PasswordFunctions, TheCostFitsTheBudgetAtTheSpeedWithinItsBounds) {
  const struct {
    int64_t budget_ms;
    double speed;
    int cost;
  } cases[] = {
      {100, 10240, 80},     // 1024 rounds
      {10, 10240, 72},      // taken as 50 ms: 512 rounds
      {-5, 10240, 72},
      {200000, 10, 82},     // taken as 120000 ms: 1200 rounds, 8 log2 = 81.8
      {300, 1000, 66},      // 300 rounds: 65.8
      {1000, 1, 0},         // one round
      {50, 10, identities::kNoRoundsCost},  // half a round
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.budget_ms) + " ms at " + std::to_string(c.speed));
    EXPECT_EQ(identities::ExpensiveCost(c.budget_ms, c.speed), c.cost);
  }
}

TEST(PasswordFunctions, TheSpeedRisesByAQuarterOfWhatAHashShowedAndNeverFalls) {
  const struct {
    double stored;
    int cost;
    double elapsed_seconds;
    double raised;
  } cases[] = {
      {1000, 80, 0.5, 1262},   // measured 2048: (3000 + 2048) / 4
      {1000, 80, 1.0, 1006},   // measured 1024
      {1000, 80, 2.0, 1000},   // measured 512: kept
      {0, 80, 1.0, 256},       // unknown: a quarter of the measure
      {1000, 80, 0.0, 1000},   // no time: nothing learnt
      {1000, 80, -1.0, 1000},
      {1000, identities::kNoRoundsCost, 0.001, 1000},
      {5000, 84, 0.1, 7370.25},  // 2^10.5 = 1448.15 rounds: measured 14481
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + " cost " + std::to_string(c.cost) + " in " +
                 std::to_string(c.elapsed_seconds));
    EXPECT_DOUBLE_EQ(identities::RaisedSpeed(c.stored, c.cost, c.elapsed_seconds), c.raised);
  }
}

// Failed checks on a rate table whose clock the test moves; sleeps recorded.
class LoginSlowdown : public ::testing::Test {
 protected:
  // One failed check; the sleeps it asked for.
  std::vector<uint32_t> Fail(const char* login, const char* host, int32_t limit = 5) {
    std::vector<uint32_t> slept;
    identities::SlowDownFailedCheck(rates_, [&](uint32_t ms) { slept.push_back(ms); }, login, host, limit);
    return slept;
  }
  double RateOf(const std::string& name) {
    const refptr<RateEntry> entry = rates_.GetEntry(identities::kCheckContext, name.c_str(), 300, 0, false);
    return entry ? entry->GetRate() : -1;
  }

  FakeClock clock_;
  ScopedClock use_clock_{clock_};
  Rates rates_;
};

TEST_F(LoginSlowdown, TheSixthQuickFailureOfALoginWaitsAtLeastASecondAndAtMostFive) {
  for (int i = 0; i < 5; ++i) {
    clock_.AdvanceMs(1);
    EXPECT_EQ(Fail("ann", std::to_string(i).c_str()), std::vector<uint32_t>()) << "failure " << i + 1;
  }
  clock_.AdvanceMs(1);
  // The sixth: "*" and the login are above 5, each host has failed once.
  EXPECT_EQ(Fail("ann", "9"), (std::vector<uint32_t>{1000, 1000}));
  for (int i = 0; i < 20; ++i) {
    clock_.AdvanceMs(1);
    const std::vector<uint32_t> slept = Fail("ann", "9");
    ASSERT_GE(slept.size(), 2u);
    EXPECT_GE(slept[1], 1000u);
    EXPECT_LE(slept[1], 5000u) << "the login's delay is capped";
  }
  EXPECT_GT(RateOf("username=ann"), 25);
}

TEST_F(LoginSlowdown, OneHostTryingManyLoginsWaitsForTheHost) {
  std::vector<uint32_t> slept;
  for (int i = 0; i < 7; ++i) {
    clock_.AdvanceMs(1);
    slept = Fail(("user" + std::to_string(i)).c_str(), "192.0.2.7");
  }
  // "*" one second, the new login nothing, the host about 7 - 5 seconds.
  ASSERT_EQ(slept.size(), 2u);
  EXPECT_EQ(slept[0], 1000u);
  EXPECT_GE(slept[1], 1900u);
  EXPECT_LE(slept[1], 2000u);
}

TEST_F(LoginSlowdown, ALimitOfZeroNeitherWaitsNorCounts) {
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(Fail("ann", "h", 0).empty());
  EXPECT_EQ(rates_.GetContextCount(identities::kCheckContext), 0);
}

TEST_F(LoginSlowdown, FailuresFeedTheApplicationTheLoginAndTheHost) {
  Fail("nobody", "192.0.2.7");
  EXPECT_NEAR(RateOf("*"), 1, 1e-6);
  EXPECT_NEAR(RateOf("username=nobody"), 1, 1e-6);
  EXPECT_NEAR(RateOf("hostname=192.0.2.7"), 1, 1e-6);
}

TEST_F(LoginSlowdown, EndlessLongLoginsLeaveABoundedTable) {
  for (int i = 0; i < 20000; ++i) {
    const std::string login = std::to_string(i) + std::string(1024, 'x');
    Fail(login.c_str(), "192.0.2.7", 1000000);
  }
  EXPECT_LE(rates_.GetContextCount(identities::kCheckContext), 10000);
  for (const refptr<RateEntry>& entry : rates_.GetEntries(identities::kCheckContext, "n")) {
    EXPECT_LE(entry->GetName().GetLength(), static_cast<int>(strlen("username=") + 128));
  }
  // A full table still slows every failure down through "*".
  clock_.AdvanceMs(1);
  EXPECT_FALSE(Fail("newcomer", "198.51.100.1").empty());
  EXPECT_EQ(RateOf("username=newcomer"), -1);
}

}  // namespace
