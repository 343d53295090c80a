// The tunes that tell the person at the reader how a card session went
// ("SCardBeeps"): frequency in Hz and duration in ms of each note, a
// frequency of 0 being a pause.
//
//   moment                                         tune
//   card inserted                                  880/100, pause 100
//   DF Tachograph selected                         880/100, 1320/200
//   download complete                              1320/100, 880/100, 1760/100, 880/100, 1760/200
//   download incomplete ("ERR_" file)              1320/100, 880/100, 1760/100, 440/600
//   card not downloaded, or its file not written   880/100, 440/300, pause 100, 440/300, pause 100, 440/400
//   session could not start                        880/100, 440/400
//   less than 100 MB free                          440/400, pause 100, 440/400, pause 100, 440/400
//
// A machine without a speaker gets one log line per tune instead (level 2),
// so a configured signal always leaves a trace. A stopping service cuts a
// tune short: the stop must not wait for it.
#pragma once

#include <atomic>

#include "platform/machine/beeper.h"

enum class CardTune {
  kInserted,
  kSelected,
  kComplete,
  kIncomplete,
  kNotDownloaded,
  kNotStarted,
  kLowSpace,
};

class CardTunePlayer {
 public:
  // Silent unless `enabled`; `beeper` may be null (no speaker). `stopping`
  // must outlive the player.
  CardTunePlayer(bool enabled, platform::Beeper* beeper, const std::atomic<bool>& stopping)
      : enabled_(enabled), beeper_(beeper), stopping_(stopping) {}

  void Play(CardTune tune) const;

 private:
  const bool enabled_;
  platform::Beeper* const beeper_;
  const std::atomic<bool>& stopping_;
};
