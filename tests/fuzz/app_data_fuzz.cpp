// The application data file's records, read with the engine's table of
// classes: a damaged file gives C005, never a crash nor another error.
//
// Input: byte 0 (bit 7: the rest is the whole file as it lies on disk; else
// byte 0 modulo 15 chooses the format version, 20 to 34), then the bytes. Unless
// whole, they are what the packager writes after the version's "@": the
// rest of that line, the information lines, the object count, "@" and the
// records; the harness scrambles them (and, above version 20, deflates
// them) as the packager does, and ends the file with its end marker.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/foundation/buffers/data_file_writer.h"
#include "engine/foundation/settings/gsettings.h"
#include "engine/host/host_layers.h"
#include "engine/objects/cache/engine_cache.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/quiet_error_log.h"
#include "tests/fuzz/raised_code.h"

namespace {

constexpr char kHeader[] = "Kestro fuzz application\nmade by a harness\n(no notes)\n";
constexpr std::string_view kTail = "\n--WAD::END--\n";

// A file in memory with `bytes`, at its start.
int FileOf(std::string_view bytes) {
  const int fd = memfd_create("app-data", MFD_CLOEXEC);
  FuzzExpect(fd >= 0, "no memory file");
  FuzzExpect(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "memory file short");
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// A file as the packager makes it, with `body` after the version's "@".
int PackedFileOf(int version, std::string_view body) {
  const int fd = memfd_create("app-data", MFD_CLOEXEC);
  FuzzExpect(fd >= 0, "no memory file");
  DataFileWriter out(fd);
  out.AddKey(kDefaultDataFileKey);
  out.AddKey(kHeader);
  const std::string start = kHeader + std::to_string(version) + "@";
  out.Write(start.data(), start.size());
  out.StartScramble();
  if (version > 20) out.StartDeflate();
  out.Write(body.data(), body.size());
  if (version == 20) out.Close();
  out.Write(kTail.data(), kTail.size());
  out.Close();
  lseek(fd, 0, SEEK_SET);
  return fd;
}

struct DataFileStage {
  DataFileStage() {
    InstallEngineHostLayers();
    environment.source = "/nonexistent/kestro-fuzz-source";
  }
  TestCacheEnvironment environment;
  ScopedCacheEnvironment use_environment{environment};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DataFileStage application;
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int fd = (data[0] & 0x80) != 0 ? FileOf(bytes) : PackedFileOf(20 + data[0] % 15, bytes);
  EngineCache cache;
  application.environment.application_cache = &cache;
  const std::string code = CodeRaisedBy([&] { cache.Read(fd, GStr(kDefaultDataFileKey)); });
  application.environment.application_cache = nullptr;
  close(fd);
  FuzzExpect(code.empty() || code == "C005", ("a damaged data file raised " + code).c_str());
  return 0;
}
