/*
 * Turns the outcome of a session step into a series of notes and plays them on the calling thread.
 * Play looks the notes up with NotesOf and, where no beep can be made, has Written put them into
 * one log line.
 */
#include "service/cards/reader/card_tunes.h"

#include <span>
#include <string>

#include "service/log/service_log.h"

namespace {

struct Note {
  int frequency;  // 0: a pause
  int duration_ms;
};

// The pause at the end sets this tune apart from the one that follows it, such as the 880 Hz start
// of kSelected.
constexpr Note kInserted[] = {{880, 100}, {0, 100}};
constexpr Note kSelected[] = {{880, 100}, {1320, 200}};
constexpr Note kComplete[] = {{1320, 100}, {880, 100}, {1760, 100}, {880, 100}, {1760, 200}};
constexpr Note kIncomplete[] = {{1320, 100}, {880, 100}, {1760, 100}, {440, 600}};
constexpr Note kNotDownloaded[] = {{880, 100}, {440, 300}, {0, 100}, {440, 300}, {0, 100}, {440, 400}};
constexpr Note kNotStarted[] = {{880, 100}, {440, 400}};
constexpr Note kLowSpace[] = {{440, 400}, {0, 100}, {440, 400}, {0, 100}, {440, 400}};

std::span<const Note> NotesOf(CardTune tune) {
  switch (tune) {
    case CardTune::kInserted:
      return kInserted;
    case CardTune::kSelected:
      return kSelected;
    case CardTune::kComplete:
      return kComplete;
    case CardTune::kIncomplete:
      return kIncomplete;
    case CardTune::kNotDownloaded:
      return kNotDownloaded;
    case CardTune::kNotStarted:
      return kNotStarted;
    case CardTune::kLowSpace:
      return kLowSpace;
  }
  // A value outside the enumeration gives no notes.
  return {};
}

// Gives each note as frequency/duration, with "-" for a pause: kInserted becomes "880/100 -/100".
std::string Written(std::span<const Note> notes) {
  std::string text;
  for (const Note& note : notes) {
    if (!text.empty()) text += ' ';
    text += (note.frequency == 0 ? std::string("-") : std::to_string(note.frequency)) + "/" +
            std::to_string(note.duration_ms);
  }
  return text;
}

}  // namespace

void CardTunePlayer::Play(CardTune tune) const {
  if (!enabled_) return;
  const std::span<const Note> notes = NotesOf(tune);
  const auto no_speaker = [&] { log_message(kLogAction, "SCard: beeps %s (no speaker)", Written(notes).c_str()); };
  if (beeper_ == nullptr) return no_speaker();
  for (const Note& note : notes) {
    // Checked before each note, so a stop waits for no more than the note being played.
    if (stopping_.load()) return;
    if (note.frequency == 0) {
      beeper_->Pause(note.duration_ms);
    } else if (!beeper_->Beep(note.frequency, note.duration_ms)) {
      // The first beep that fails ends the tune, so the log gets one line with all its notes and
      // not one per note.
      return no_speaker();
    }
  }
}
