/*
 * Checks which notes a card tune plays and when it stays silent. A player is built from a beeps
 * switch, a speaker pointer and a stop flag, and Play either reaches the speaker, does nothing, or
 * falls back to one log line. A recording speaker shows the first two outcomes, the captured log
 * the third.
 */
#include "service/cards/reader/card_tunes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/log_capture.h"
#include "tests/fakes/recording_beeper.h"

namespace {

using Notes = std::vector<std::string>;

// Refuses each beep by returning false, which the player must treat like having no speaker at all.
class SilentSpeaker final : public platform::Beeper {
 public:
  bool Beep(int, int) override { return false; }
};

TEST(CardTunesTest, EachMomentHasItsTune) {
  struct Case {
    CardTune tune;
    Notes notes;
  } cases[] = {
      {CardTune::kInserted, {"880/100", "-/100"}},
      {CardTune::kSelected, {"880/100", "1320/200"}},
      {CardTune::kComplete, {"1320/100", "880/100", "1760/100", "880/100", "1760/200"}},
      {CardTune::kIncomplete, {"1320/100", "880/100", "1760/100", "440/600"}},
      {CardTune::kNotDownloaded, {"880/100", "440/300", "-/100", "440/300", "-/100", "440/400"}},
      {CardTune::kNotStarted, {"880/100", "440/400"}},
      {CardTune::kLowSpace, {"440/400", "-/100", "440/400", "-/100", "440/400"}},
  };
  const std::atomic<bool> stopping{false};
  for (const Case& c : cases) {
    // A new recorder for each tune, so that the notes of one case do not run into the next.
    RecordingBeeper speaker;
    CardTunePlayer(true, &speaker, stopping).Play(c.tune);
    EXPECT_EQ(speaker.Notes(), c.notes) << static_cast<int>(c.tune);
  }
}

TEST(CardTunesTest, NothingSoundsWithoutBeepsOrWhileTheServiceStops) {
  RecordingBeeper speaker;
  std::atomic<bool> stopping{false};
  CardTunePlayer(false, &speaker, stopping).Play(CardTune::kComplete);
  stopping = true;
  // Both plays share one recorder, so the final check covers the beeps switch and the stop flag
  // together.
  CardTunePlayer(true, &speaker, stopping).Play(CardTune::kComplete);
  EXPECT_TRUE(speaker.Notes().empty());
}

TEST(CardTunesTest, WithoutASpeakerEachTuneIsLoggedOnce) {
  ClearLoggedMessages();
  const std::atomic<bool> stopping{false};
  SilentSpeaker silent;
  CardTunePlayer(true, &silent, stopping).Play(CardTune::kNotStarted);
  CardTunePlayer(true, nullptr, stopping).Play(CardTune::kInserted);
  // The first beep already fails, yet the line holds the whole tune.
  EXPECT_EQ(LoggedMessages(), (std::vector<std::string>{"SCard: beeps 880/100 440/400 (no speaker)",
                                                        "SCard: beeps 880/100 -/100 (no speaker)"}));
}

}  // namespace
