// The log lines of one section: "In <section>: " and the message. The
// section's name is a registry key's name, outside text like the file names
// and paths the message carries, so it is shown through LogSafe as they must
// be (log_safe.h).
#pragma once

#include "engine/foundation/text/gstr.h"
#include "service/log/service_log.h"

// Writes "In <section>: <message>" when `level` is enabled; the message is
// formatted only then.
void write_section_log(ServiceLogLevel level, const GStr& section, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// write_section_log, with the message's arguments (LogSafe copies of names
// and paths, on every file's way) evaluated only when `level` is enabled.
#define section_log(level, section, ...)                                                 \
  do {                                                                                   \
    if (TheServiceLog().IsEnabled(level)) write_section_log(level, section, __VA_ARGS__); \
  } while (0)
