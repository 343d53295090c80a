// Beeps on the PC speaker, as Windows' Beep does: blocks for the duration.
//
// The speaker is the evdev PC-speaker device where one exists, else the
// console's tone ioctl. A machine without either cannot sound: Beep then
// returns false and the caller logs the beep instead, so a beep is never
// dropped without trace. Thread-safe.
#pragma once

#include <memory>

namespace platform {

class Beeper {
 public:
  virtual ~Beeper() = default;
  // Sounds `frequency` Hz for `duration_ms`; false when no speaker answered.
  virtual bool Beep(int frequency, int duration_ms) = 0;
  // Silence between two signals; sleeps.
  virtual void Pause(int duration_ms);
};

// The machine's speaker.
std::unique_ptr<Beeper> MakeSpeakerBeeper();

}  // namespace platform
