// A speaker that plays nothing and keeps what it was asked to play, from any
// thread: "880/100" for a beep, "-/100" for a pause.
//
//   RecordingBeeper speaker;
//   ...
//   EXPECT_EQ(speaker.Notes(), (std::vector<std::string>{"880/100", "-/100"}));
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/machine/beeper.h"

class RecordingBeeper final : public platform::Beeper {
 public:
  bool Beep(int frequency, int duration_ms) override {
    Keep(std::to_string(frequency) + "/" + std::to_string(duration_ms));
    return true;
  }
  void Pause(int duration_ms) override { Keep("-/" + std::to_string(duration_ms)); }

  std::vector<std::string> Notes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.clear();
  }

 private:
  void Keep(std::string note) {
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back(std::move(note));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> notes_;
};
