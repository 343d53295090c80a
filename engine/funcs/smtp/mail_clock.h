// When and where a mail is made: the local time (from the engine's clock,
// with its zone's full offset), the Date and Message-ID values, and the
// request numbers that make boundaries and Message-IDs unique.
#pragma once

#include <cstdint>
#include <ctime>

#include "engine/foundation/text/gstr.h"

namespace smtp {

struct MailTime {
  tm local = {};
  int milliseconds = 0;
  double day_number = 0;  // days since 1899-12-30 with the fraction of the day

  // "CCYYMMDDhhmmss", with ".fff" when `with_milliseconds`.
  GStr Compact(bool with_milliseconds) const;
  // "Mon, 05 Jan 2026 09:04:05 -0500": the zone as the full offset east of
  // UTC, minutes included.
  GStr DateHeader() const;
};

MailTime MailNow();

// "<time-pid-request@client>".
GStr MessageId(const MailTime& time, const GStr& client);

// The application's request counter, 0 without an application.
int64_t ApplicationRequestCount();

}  // namespace smtp
