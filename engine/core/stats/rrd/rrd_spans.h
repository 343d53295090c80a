// The spans the graphs can show, as the index page offers them: the only
// spans an image name may carry.
#pragma once

#include <string_view>

enum class RrdSpanUnit { kHours, kDays, kMonths, kYears };

struct RrdSpan {
  const char* label;  // "2 hours"
  const char* span;   // "-2h": rrdtool's start, relative to now
  int count;          // 2
  RrdSpanUnit unit;   // kHours
};

// The 13 spans in the index page's order, "2 hours" first.
extern const RrdSpan kRrdSpans[13];

// The span shown when none is chosen: "2 hours".
const RrdSpan& DefaultRrdSpan();

// The span whose text is exactly `span`; null for any other text.
const RrdSpan* FindRrdSpan(std::string_view span);
