// Field devices' datagrams received by a listening section: each one read from
// the socket, stored as a file in the section's directory and acknowledged.
// One device sends on loopback; the figures are datagrams per second (the
// whole round: sending, receiving, storing, acknowledging) and the CPU time
// of the receiving side alone per datagram.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "service/sources/udp/udp_listener.h"
#include "tests/fakes/fake_section_values.h"
#include "tests/fakes/temp_dir.h"

namespace {

constexpr int kBatch = 32;          // datagrams sent before the listener reads them
constexpr int kBatchesPerClean = 64;  // the directory is emptied now and then, untimed

int64_t ThreadCpuNanos() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

platform::UniqueFd LoopbackSocket(int flags) {
  platform::UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | flags, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return fd;
}

sockaddr_in AddressOf(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return address;
}

void Send(int device, const sockaddr_in& to, const std::string& datagram) {
  sendto(device, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void BM_UdpDatagramsStoredAsFiles(benchmark::State& state) {
  TempDir dir;
  platform::UniqueFd socket = LoopbackSocket(SOCK_NONBLOCK);
  const sockaddr_in listener_address = AddressOf(socket.get());
  GSectionConfig config("key", "in");
  config.Read(FakeSectionValues{{"directory", dir.path().c_str()}, {"url", "null"}});
  GUdpListener listener(config, std::move(socket));
  platform::UniqueFd device = LoopbackSocket(0);

  // A known device: its data is stored and acknowledged, nothing more.
  Send(device.get(), listener_address, std::string("\x00\x07\x00\x01I", 5));
  listener.OnReadable();
  const std::string data = std::string("\x00\x07\x12\x34", 4) + "D" + std::string(60, 'x') + "\n" + "end";

  int64_t datagrams = 0;
  int64_t receiver_nanos = 0;
  int batches = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) Send(device.get(), listener_address, data);
    const int64_t start = ThreadCpuNanos();
    listener.OnReadable();
    receiver_nanos += ThreadCpuNanos() - start;
    datagrams += kBatch;
    if (++batches % kBatchesPerClean == 0) {
      state.PauseTiming();
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(entry);
      char drain[64];
      while (recv(device.get(), drain, sizeof drain, MSG_DONTWAIT) > 0) {
      }
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(datagrams);
  state.counters["receiver_cpu_us_per_datagram"] =
      benchmark::Counter(static_cast<double>(receiver_nanos) / 1000.0 / static_cast<double>(datagrams));
}
BENCHMARK(BM_UdpDatagramsStoredAsFiles)->UseRealTime();

}  // namespace
