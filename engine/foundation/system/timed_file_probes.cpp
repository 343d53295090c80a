/*
 * Runs an attribute query on a helper thread and waits for it a limited time. Whatever goes wrong,
 * from path mapping to the wait itself, ends in the invalid value with the caller's last error
 * set. The directory and file tests read one bit of that answer.
 */
#include "engine/foundation/system/timed_file_probes.h"

#include "engine/foundation/system/run_as_helper.h"
#include "platform/threads/bounded_call.h"
#include "platform/text/codepage.h"
#include "platform/files/file_attributes.h"
#include "platform/base/last_error.h"
#include "platform/registry/path_map.h"

namespace {

// Carries the error next to the attributes because the last error belongs to a thread: what the
// helper sets, the caller would not see.
struct ProbeResult {
  uint32_t attributes = platform::kInvalidFileAttributes;
  uint32_t error = platform::kErrorSuccess;
};

uint32_t Fail(uint32_t error) {
  platform::SetLastError(error);
  return platform::kInvalidFileAttributes;
}

}  // namespace

uint32_t GetFileAttributesTimed(const char* path, int seconds) {
  return GetFileAttributesTimed(path, seconds, [](const std::string& name) {
    return platform::GetPathAttributes(name.c_str());
  });
}

uint32_t GetFileAttributesTimed(const char* path, int seconds, const AttributeProbe& probe) {
  std::string mapped;  // drive letters and shares through the path map, "\" as "/"
  if (!platform::MapWindowsPath(path != nullptr ? path : "", mapped)) return Fail(platform::GetLastError());
  // The closure owns its copies of the probe, name and account, as it may outlive this call after
  // a timeout.
  std::function<ProbeResult()> body = [probe, name = platform::Cp1252ToUtf8(mapped), run_as = CurrentRunAs()] {
    ProbeResult result;
    result.error = ImpersonateRunAs(run_as);
    // The attributes still hold their invalid default here, so the caller takes the failure path.
    if (result.error != platform::kErrorSuccess) return result;
    result.attributes = probe(name);
    if (result.attributes == platform::kInvalidFileAttributes) result.error = platform::GetLastError();
    return result;
  };
  ProbeResult result;
  // 5 seconds become 5000 ms; zero or less gives a limit of 0.
  const uint32_t limit_ms = seconds > 0 ? static_cast<uint32_t>(seconds) * 1000u : 0u;
  switch (platform::RunBounded(std::move(body), limit_ms, result)) {
    case platform::BoundedOutcome::kFinished:
      if (result.attributes == platform::kInvalidFileAttributes) return Fail(result.error);
      return result.attributes;
    case platform::BoundedOutcome::kTimedOut: return Fail(platform::kErrorTimeout);
    case platform::BoundedOutcome::kNoThread: return Fail(platform::kErrorTooManyOpenFiles);
    case platform::BoundedOutcome::kFailed: break;
  }
  return Fail(platform::kErrorNotEnoughMemory);
}

bool IsDirectory(const char* path, int seconds) {
  const uint32_t attributes = GetFileAttributesTimed(path, seconds);
  // The invalid value has all bits set, the directory bit too, so without the first test a failed
  // probe would pass for a directory.
  return attributes != platform::kInvalidFileAttributes && (attributes & platform::kFileAttributeDirectory) != 0;
}

// Anything that exists without the directory bit passes, special files included.
bool IsRegularFile(const char* path, int seconds) {
  const uint32_t attributes = GetFileAttributesTimed(path, seconds);
  return attributes != platform::kInvalidFileAttributes && (attributes & platform::kFileAttributeDirectory) == 0;
}
