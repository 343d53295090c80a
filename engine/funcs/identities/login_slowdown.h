// The slowdown after a failed password check: three rate entries of the
// context "sys::passwd_check" (period 5 minutes), each fed 1 first:
// - "*", every failure of the application: above the limit, one second;
// - "username=" and the login tried, and
// - "hostname=" and the client host: above the limit by d, d seconds
//   clamped to 1..5.
// Names come from clients, so a login counts with its first 128 bytes only
// and the context holds at most 10,000 entries: when it is full no new
// login or host entry is made, while "*" keeps slowing every failure.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/stats/rates.h"

namespace identities {

constexpr char kCheckContext[] = "sys::passwd_check";
constexpr int32_t kCheckPeriod = 300;
constexpr int kMaxCheckEntries = 10000;
constexpr size_t kMaxLoginBytes = 128;

// Waits the given milliseconds.
using Sleeper = std::function<void(uint32_t ms)>;

// Counts one failed check of `login` from `host` and waits as the rates ask;
// a limit of 0 or less counts and waits nothing.
void SlowDownFailedCheck(Rates& rates, const Sleeper& sleep, const char* login, const char* host, int32_t limit);

}  // namespace identities
