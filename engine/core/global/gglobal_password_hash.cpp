// The password hash's speed: timed once at the first start, then raised by
// the password functions as they measure their own hashes.
#include <cmath>

#include "engine/core/global/gglobal.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/extfuncs/crypto/blowfish.h"
#include "platform/time/clock.h"

namespace {

// Cost 80: 1024 rounds of the key schedule.
constexpr int kTimedCost = 80;
constexpr char kTimedText[] = "Kq7#mZ2w";

}  // namespace

// A fixed 8-character text with a zero salt, between two readings of the
// monotonic clock; a clock that did not move leaves the speed unknown (0).
void GGlobal::TimePasswordHash(GTraceModule& trace) {
  trace.Printf("Benchmarking bcrypt speed");
  static constexpr uint8_t kZeroSalt[Blowfish::kSaltLength] = {};
  const platform::Clock& clock = platform::CurrentClock();
  const int64_t start = clock.MonotonicNanos();
  {
    Blowfish cipher;
    cipher.HashPassword(kTimedText, kZeroSalt, kTimedCost);
  }
  const double seconds = static_cast<double>(clock.MonotonicNanos() - start) / platform::kNanosPerSecond;
  if (seconds > 0) password_hash_speed_.store(std::floor(Blowfish::PasswordRounds(kTimedCost) / seconds));
  trace.Printf("BCrypt can do about %.0lf iterations per second", password_hash_speed_.load());
}

void GGlobal::RaisePasswordHashSpeed(double speed) {
  double kept = password_hash_speed_.load();
  while (speed > kept && !password_hash_speed_.compare_exchange_weak(kept, speed)) {
  }
}
