/*
 * Takes one reading of the engine's clock and turns it into the forms a mail needs. MailNow fills
 * a MailTime, whose methods write the compact stamp and the Date value; MessageId joins that stamp
 * with process id, request number and client name.
 */
#include "engine/funcs/smtp/mail_clock.h"

#include <unistd.h>

#include <cstdlib>

#include "engine/core/global/gglobal.h"
#include "engine/core/thread/thread_request.h"
#include "engine/values/host/values_thread.h"
#include "platform/time/clock.h"
#include "platform/time/local_time.h"

namespace smtp {
namespace {

constexpr double kUnixEpochDay = 25569;  // 1970-01-01 counted from 1899-12-30

int32_t CurrentRequestNumber() {
  ValuesThread* thread = CurrentValuesThread();
  // The cast of a null pointer gives null, so no thread, no request and another kind of request
  // all end as 0.
  auto* request = dynamic_cast<ThreadRequest*>(thread ? thread->GetRequest() : nullptr);
  return request ? request->GetRequestNumber() : 0;
}

}  // namespace

GStr MailTime::Compact(bool with_milliseconds) const {
  GStr text = GStr::Format("%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                           local.tm_hour, local.tm_min, local.tm_sec);
  if (with_milliseconds) text.AppendFormat(".%03d", milliseconds);
  return text;
}

GStr MailTime::DateHeader() const {
  char stamp[64];
  strftime(stamp, sizeof stamp, "%a, %d %b %Y %H:%M:%S ", &local);
  const long offset_minutes = local.tm_gmtoff / 60;
  // The sign is written separately, so hours and minutes must come from the magnitude: -12600
  // seconds is -210 minutes and gives "-0330".
  const long magnitude = std::labs(offset_minutes);
  return GStr::Format("%s%c%02ld%02ld", stamp, offset_minutes >= 0 ? '+' : '-', magnitude / 60, magnitude % 60);
}

MailTime MailNow() {
  const int64_t micros = platform::CurrentClock().NowMicros();
  const int64_t seconds = micros / 1000000;
  MailTime time;
  platform::LocalTime(seconds, &time.local);
  time.milliseconds = static_cast<int>(micros % 1000000 / 1000);
  // Noon UTC on 1970-01-01 gives 25569.5.
  time.day_number = kUnixEpochDay + static_cast<double>(micros) / 86400e6;
  return time;
}

GStr MessageId(const MailTime& time, const GStr& client) {
  return GStr::Format("<%s-%d-%ld@%s>", time.Compact(true).c_str(), static_cast<int>(getpid()),
                      static_cast<long>(CurrentRequestNumber()), client.c_str());
}

int64_t ApplicationRequestCount() {
  GGlobal* global = GGlobal::Current();
  return global ? global->GetRequestCount() : 0;
}

}  // namespace smtp
