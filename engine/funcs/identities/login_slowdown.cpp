/*
 * Makes a failed password check wait according to the recent failure rates of the whole
 * application, the login and the client host. The three are handled in turn and their waits add
 * up, so one failure can cost 1 + 5 + 5 = 11 seconds at most.
 */
#include "engine/funcs/identities/login_slowdown.h"

#include <algorithm>
#include <string>

#include "engine/foundation/hooks/trace_hooks.h"

namespace identities {
namespace {

constexpr double kMinDelaySeconds = 1.0;
constexpr double kMaxDelaySeconds = 5.0;

// Feeds the entry of `name` (made only while the context has room) and waits
// by how far its rate is above the limit.
void SlowDownEntry(Rates& rates, const Sleeper& sleep, const std::string& name, int32_t limit) {
  const refptr<RateEntry> entry = rates.GetEntryWithin(kCheckContext, name.c_str(), kCheckPeriod, 1, kMaxCheckEntries);
  if (!entry) return;
  const double rate = entry->GetRate();
  if (rate <= limit) return;
  // With a limit of 5, a rate of 5.4 is 0.4 above and waits the minimum of 1 second, a rate of 8
  // waits 3 seconds, and a rate of 20 waits the maximum of 5.
  const double delay = std::clamp(rate - limit, kMinDelaySeconds, kMaxDelaySeconds);
  TraceLine("Calling rate for %s is %.3lf / 5 minutes - adding %.1lf second delay", name.c_str(), rate, delay);
  sleep(static_cast<uint32_t>(delay * 1000));
}

}  // namespace

void SlowDownFailedCheck(Rates& rates, const Sleeper& sleep, const char* login, const char* host, int32_t limit) {
  if (limit <= 0) return;
  const double all = rates.GetEntry(kCheckContext, "*", kCheckPeriod, 1, true)->GetRate();
  if (all > limit) {
    TraceLine("Global calling rate is %.3lf / 5 minutes - adding a one-second delay", all);
    sleep(1000);
  }
  const std::string name(login);
  SlowDownEntry(rates, sleep, "username=" + name.substr(0, std::min(name.size(), kMaxLoginBytes)), limit);
  SlowDownEntry(rates, sleep, std::string("hostname=") + host, limit);
}

}  // namespace identities
