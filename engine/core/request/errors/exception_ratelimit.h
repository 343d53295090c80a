// ExceptionRateLimit: slows down a request whose error keeps repeating, and
// feeds the abuse rates on which request admission refuses clients and
// logins ("503 Server Abuse").
//
// Every rate lives in the rate table under the context "sys::exception":
// the error's code, "<code>/login=<login>" and "<code>/hostname=<client>"
// over 300 s, and "abuse/login=<login>" and "abuse/hostname=<client>" over
// the request's abuse period (errors of class 0 do not count as abuse).
// More than 5 of one code per 5 minutes costs 1 s; more than 5 of one code
// from one login or one client costs the excess, 0.1 to 2.5 s each.
//
// The delay goes through the sleeper given (the application's Sleep, which
// does not count the waiting thread as active); it blocks only the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "engine/core/stats/rates.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/text/gstr.h"

class GTraceModule;
class GTracer;

class ExceptionRateLimit {
 public:
  static constexpr const char* kContext = "sys::exception";
  static constexpr int32_t kRepeatPeriod = 300;
  static constexpr double kRepeatLimit = 5;
  static constexpr double kMinDelaySeconds = 0.1;
  static constexpr double kMaxDelaySeconds = 2.5;

  using Sleeper = std::function<void(uint32_t milliseconds)>;

  ExceptionRateLimit(Rates& rates, Sleeper sleep) : rates_(rates), sleep_(std::move(sleep)) {}

  // Counts `error` for the code, the login (when not empty) and the client,
  // and sleeps as the rates demand.
  void Apply(const GErrMsg& error, const GStr& login, const GStr& client, int32_t abuse_period, GTracer* tracer);

  // Counts one abuse by `kind` ("login" or "hostname") `subject` over
  // `period`: what admission reads with AbuseRate.
  static void CountAbuse(Rates& rates, const char* kind, const GStr& subject, int32_t period);

  // The abuse rate of "abuse/<subject>" over `period` (e.g. "hostname=1.2.3.4");
  // negative when no such entry exists. Reading adds nothing.
  static double AbuseRate(Rates& rates, const GStr& subject, int32_t period);

 private:
  void LimitSubject(const GErrMsg& error, const char* kind, const GStr& subject, int32_t abuse_period,
                    GTraceModule& trace);

  Rates& rates_;
  Sleeper sleep_;
};
