/*
 * Sounds a tone by trying the evdev speaker first and the console's tone ioctl second. Both routes
 * start the tone and then sleep for its duration, which is what makes Beep block. The mutex is
 * held throughout, so concurrent callers are heard one after the other.
 */
#include "platform/machine/beeper.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/base/unique_fd.h"

namespace platform {
namespace {

constexpr const char* kPcSpeakerEvent = "/dev/input/by-path/platform-pcspkr-event-spkr";
constexpr const char* kConsole = "/dev/console";
constexpr long kPitTickRate = 1193180;  // the PC timer's clock, for KDMKTONE

class SpeakerBeeper : public Beeper {
 public:
  bool Beep(int frequency, int duration_ms) override {
    // Nothing to sound counts as success. This also keeps a zero frequency away from the division
    // in BeepConsole.
    if (frequency <= 0 || duration_ms <= 0) return true;
    std::lock_guard<std::mutex> lock(mutex_);  // one tone at a time
    if (BeepEvdev(frequency, duration_ms)) return true;
    return BeepConsole(frequency, duration_ms);
  }

 private:
  static bool BeepEvdev(int frequency, int duration_ms) {
    UniqueFd fd(open(kPcSpeakerEvent, O_WRONLY | O_CLOEXEC));
    if (!fd) return false;
    if (!SendTone(fd.get(), frequency)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(duration_ms));
    // The evdev tone has no duration of its own and sounds until a frequency of 0 is sent.
    SendTone(fd.get(), 0);
    return true;
  }

  static bool SendTone(int fd, int frequency) {
    struct input_event event = {};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = frequency;
    // A short write counts as failure, which sends Beep on to the console.
    return write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
  }

  static bool BeepConsole(int frequency, int duration_ms) {
    UniqueFd fd(open(kConsole, O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd) return false;
    // KDMKTONE: low 16 bits the timer period, high 16 bits the duration in ms.
    unsigned long period = static_cast<unsigned long>(kPitTickRate / frequency) & 0xFFFF;
    // 440 Hz for 200 ms gives a period of 1193180 / 440 = 2711 and an argument of 200 * 65536 +
    // 2711 = 13109911.
    unsigned long argument = (static_cast<unsigned long>(duration_ms & 0xFFFF) << 16) | period;
    if (ioctl(fd.get(), KDMKTONE, argument) != 0) return false;
    // The ioctl returns at once while the kernel times the tone, so the wait happens here.
    std::this_thread::sleep_for(std::chrono::milliseconds(duration_ms));
    return true;
  }

  std::mutex mutex_;
};

}  // namespace

void Beeper::Pause(int duration_ms) { std::this_thread::sleep_for(std::chrono::milliseconds(duration_ms)); }

std::unique_ptr<Beeper> MakeSpeakerBeeper() { return std::make_unique<SpeakerBeeper>(); }

}  // namespace platform
