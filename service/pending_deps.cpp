#include "service/pending_deps.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void log_message(int level, const char* format, ...) {
  if (level > 9) return;
  va_list args;
  va_start(args, format);
  GStr text = GStr::FormatV(format, args);
  va_end(args);
  printf("%s\n", text.c_str());
  fflush(stdout);
}

GStr GetErrorText(uint32_t code) { return GStr::Format("error (%u)", code); }

GStr ContentTypeForExtension(const GStr&) { return "application/octet-stream"; }
