#include "service/log/section_log.h"

#include <cstdarg>

#include "engine/foundation/text/log_safe.h"

void write_section_log(ServiceLogLevel level, const GStr& section, const char* format, ...) {
  ServiceLog& log = TheServiceLog();
  if (!log.IsEnabled(level)) return;
  va_list args;
  va_start(args, format);
  const GStr message = GStr::FormatV(format, args);
  va_end(args);
  log.Write(level, "In " + LogSafe(section) + ": " + message);
}
