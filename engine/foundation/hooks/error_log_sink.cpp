#include "engine/foundation/hooks/error_log_sink.h"

#include <atomic>
#include <cstdio>

namespace {

void WriteToStandardError(const GStr& message) {
  // One write per entry, so entries of several threads do not interleave.
  GStr line = message;
  line += "\n";
  std::fwrite(line.c_str(), 1, static_cast<size_t>(line.GetLength()), stderr);
  std::fflush(stderr);
}

std::atomic<GErrorLogSink> installed_sink{nullptr};

}  // namespace

void SetErrorLogSink(GErrorLogSink sink) { installed_sink.store(sink, std::memory_order_release); }

void AppendErrorLog(const GStr& message) {
  GErrorLogSink sink = installed_sink.load(std::memory_order_acquire);
  (sink ? sink : WriteToStandardError)(message);
}
