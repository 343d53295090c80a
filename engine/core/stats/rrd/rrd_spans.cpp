/*
 * Holds the fixed table of spans and looks entries up by exact text; the pointers handed out lead
 * into the table and stay valid while the program runs.
 */
#include "engine/core/stats/rrd/rrd_spans.h"

// Count and unit must agree with the span's text: the title is computed from them, the drawn range
// from the text.
const RrdSpan kRrdSpans[13] = {
    {"2 hours", "-2h", 2, RrdSpanUnit::kHours},      {"6 hours", "-6h", 6, RrdSpanUnit::kHours},
    {"12 hours", "-12h", 12, RrdSpanUnit::kHours},   {"1 day", "-26h", 26, RrdSpanUnit::kHours},
    {"3 days", "-3d", 3, RrdSpanUnit::kDays},        {"1 week", "-7d", 7, RrdSpanUnit::kDays},
    {"2 weeks", "-14d", 14, RrdSpanUnit::kDays},     {"1 month", "-1mon", 1, RrdSpanUnit::kMonths},
    {"3 months", "-3mon", 3, RrdSpanUnit::kMonths},  {"6 months", "-6mon", 6, RrdSpanUnit::kMonths},
    {"1 year", "-1y", 1, RrdSpanUnit::kYears},       {"2 years", "-2y", 2, RrdSpanUnit::kYears},
    {"3 years", "-3y", 3, RrdSpanUnit::kYears},
};

const RrdSpan& DefaultRrdSpan() { return kRrdSpans[0]; }

const RrdSpan* FindRrdSpan(std::string_view span) {
  for (const RrdSpan& entry : kRrdSpans) {
    if (span == entry.span) return &entry;
  }
  return nullptr;
}
