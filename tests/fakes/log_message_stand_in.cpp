// log_message for test programs that link no service log of their own.
#include <cstdarg>

#include "engine/foundation/gstr.h"
#include "tests/fakes/log_capture.h"

void log_message(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

void log_message(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  GStr text = GStr::FormatV(format, args);
  va_end(args);
  CaptureLogMessage(level, text.str());
}
