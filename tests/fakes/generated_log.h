// A log as the engine's files look, for the log viewer's tests and bench:
// one line every `step` seconds from `start` (UTC seconds), its stamp in turn
// in the trace files' "[DD.MM.YYYY hh:mm:ss]", the error log's
// "[YYYY-MM-DD hh:mm:ss.fff {id}]" and the request log's
// "YYYY-MM-DD hh:mm:ss.fff" form; every fifth line is followed by a line
// without a stamp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/foundation/time/gdatetime.h"

inline std::string GeneratedLogLine(int64_t index, int64_t start, int64_t step) {
  GDateTime when;
  when.SetTime(start + index * step, true);
  std::string line;
  switch (index % 3) {
    case 0:
      line = "[" + when.Format("DD.MM.YYYY hh:mm:ss").str() + "] trace line " + std::to_string(index) + "\n";
      break;
    case 1:
      line = "[" + when.Format("YYYY-MM-DD hh:mm:ss").str() + ".123 {42}] error line " + std::to_string(index) + "\n";
      break;
    default:
      line = when.Format("YYYY-MM-DD hh:mm:ss").str() + ".456 GET /page.zml request line " + std::to_string(index) + "\n";
  }
  if (index % 5 == 4) line += "    continued after line " + std::to_string(index) + "\n";
  return line;
}

// Writes lines until the file holds at least `bytes`; the number of lines.
inline int64_t WriteGeneratedLog(const std::string& path, int64_t bytes, int64_t start, int64_t step) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return 0;
  int64_t written = 0;
  int64_t index = 0;
  for (; written < bytes; ++index) {
    const std::string line = GeneratedLogLine(index, start, step);
    fwrite(line.data(), 1, line.size(), file);
    written += static_cast<int64_t>(line.size());
  }
  fclose(file);
  return index;
}
