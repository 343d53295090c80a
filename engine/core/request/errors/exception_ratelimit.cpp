/*
 * Counts each error in the rate table and lets the rate read back decide how long the calling
 * request sleeps. Apply checks the code alone, then the login, then the client; the delays add up,
 * to at most 1 + 2.5 + 2.5 = 6 seconds. LimitSubject also feeds the abuse entries that AbuseRate
 * reads.
 */
#include "engine/core/request/errors/exception_ratelimit.h"

#include <algorithm>
#include <string>

#include "engine/core/trace/gtrace_module.h"

void ExceptionRateLimit::Apply(const GErrMsg& error, const GStr& login, const GStr& client, int32_t abuse_period,
                               GTracer* tracer) {
  GTraceModule trace(tracer, "GFatalExc::Ratelimit");
  const GStr code = error.GetCode();
  const double rate = rates_.GetEntry(kContext, code.c_str(), kRepeatPeriod, 1, true)->GetRate();
  if (rate > kRepeatLimit) {
    trace.Printf("Exception rate for %s is %.3lf / 5 minutes - adding a one-second delay", code.c_str(), rate);
    sleep_(1000);
  }
  if (!login.IsEmpty()) LimitSubject(error, "login", login, abuse_period, trace);
  LimitSubject(error, "hostname", client, abuse_period, trace);
}

void ExceptionRateLimit::LimitSubject(const GErrMsg& error, const char* kind, const GStr& subject,
                                      int32_t abuse_period, GTraceModule& trace) {
  if (error.GetType() != 0) CountAbuse(rates_, kind, subject, abuse_period);
  const GStr name = GStr::Format("%s/%s=%s", error.GetCode().c_str(), kind, subject.c_str());
  const double rate = rates_.GetEntry(kContext, name.c_str(), kRepeatPeriod, 1, true)->GetRate();
  if (rate <= kRepeatLimit) return;
  // A rate of 5.02 is 0.02 over and is raised to 0.1 s; 6.5 gives 1.5 s, passed on as 1500 ms; 40
  // is cut to 2.5 s.
  const double delay = std::clamp(rate - kRepeatLimit, kMinDelaySeconds, kMaxDelaySeconds);
  trace.Printf("Exception rate for %s is %.3lf / 5 minutes - adding %.1lf second delay", name.c_str(), rate, delay);
  sleep_(static_cast<uint32_t>(delay * 1000));
}

void ExceptionRateLimit::CountAbuse(Rates& rates, const char* kind, const GStr& subject, int32_t period) {
  rates.GetEntry(kContext, GStr::Format("abuse/%s=%s", kind, subject.c_str()).c_str(), period, 1, true);
}

double ExceptionRateLimit::AbuseRate(Rates& rates, const GStr& subject, int32_t period) {
  // The subject brings its kind along, as in "login=guest", so the key equals the one CountAbuse
  // builds from two parts.
  const std::string name = std::string("abuse/") + subject.c_str();
  refptr<RateEntry> entry = rates.GetEntry(kContext, name.c_str(), period, 0, false);
  return entry ? entry->GetRate() : -1;
}
