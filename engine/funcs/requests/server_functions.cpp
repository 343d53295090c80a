// The application: whether it keeps running, its health report, its load,
// a request's sleep, and the averaged rates pages keep.
#include <algorithm>

#include "engine/funcs/requests/current_request.h"
#include "engine/funcs/requests/request_handlers.h"
#include "engine/values/numbers/number_text.h"

namespace requests {
namespace {

// A sleep never lasts longer.
constexpr int kLongestSleepMs = 60000;
// The periods of the load averages, in seconds.
constexpr int32_t kLoadPeriods[] = {60, 300, 1800};

}  // namespace

// The thread counts as a long-running request from now on, so a restart
// waits for it; a page that polls ends when it reads false.
bool ServerIsRunning(ZenItem& result, const PositionalArguments&) {
  if (GThread* thread = CurrentThread()) thread->SetRestartAware(true);
  GGlobal* global = CurrentGlobal();
  result.SetBool(global && !global->IsRestartScheduled() && !global->IsHalted());
  return true;
}

bool ServerSetUnhealthy(ZenItem& result, const PositionalArguments& arguments) {
  if (const refptr<GHttpRequest> request = CurrentRequest()) request->ReportUnhealthy(GStr(arguments[0].GetString()));
  result.SetUndef();
  return true;
}

// Reading feeds each average 0, which ages it to now.
bool ServerLoad(ZenItem& result, const PositionalArguments&) {
  GGlobal* global = CurrentGlobal();
  result.SetList();
  for (const int32_t period : kLoadPeriods) {
    const refptr<RateEntry> entry = global ? global->GetRates().GetEntry("sys::load", "requests", period, 0, true) : nullptr;
    ZenItem rate(entry ? entry->GetRate() : 0.0, 6);
    result.AddToList(&rate, nullptr, true);
  }
  return true;
}

bool Sleep(ZenItem& result, const PositionalArguments& arguments) {
  const int ms = std::clamp(ToInt32(arguments[0].GetNumber()), 0, kLongestSleepMs);
  if (const refptr<GHttpRequest> request = CurrentRequest()) request->UpdateStats();
  if (GGlobal* global = CurrentGlobal()) global->Sleep(static_cast<uint32_t>(ms));
  result.SetUndef();
  return true;
}

// A key never fed gets no entry from a value of 0 or less.
bool AvgRate(ZenItem& result, const PositionalArguments& arguments) {
  const double value = arguments.Count() > 3 ? arguments[3].GetNumber() : 0;
  GGlobal* global = CurrentGlobal();
  const refptr<RateEntry> entry =
      global ? global->GetRates().GetEntry(arguments[0].GetString(), arguments[1].GetString(),
                                           ToInt32(arguments[2].GetNumber()), value, value > 0)
             : nullptr;
  result.SetNumber(entry ? entry->GetRate() : 0.0, 3);
  return true;
}

}  // namespace requests
