// Several hosts run requests at once on their own threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/engine/core/request/request_test_fixture.h"

namespace {

// Runs 4 threads with 25 requests each against one application and checks that answers and log
// lines do not get mixed up. Each thread has its own client address, so its lines can be counted
// in the shared log after all threads are joined.
class RequestThreadsTest : public RequestTest {};

TEST_F(RequestThreadsTest, FourThreadsRunRequestsWithTheirOwnConnections) {
  GGlobal& global = StartWith();
  constexpr int kThreads = 4;
  constexpr int kRequests = 25;
  std::vector<std::thread> threads;
  // The vector has its full size before the threads start and each thread writes only its own
  // element, so no lock is needed.
  std::vector<int> answered(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&global, &answered, t] {
      for (int i = 0; i < kRequests; ++i) {
        EcbTestHost host("GET", "/t" + std::to_string(t), "i=" + std::to_string(i));
        host.SetVariable("REMOTE_ADDR", "192.0.2." + std::to_string(t + 1));
        host.SetHeaders("Cookie: thread=" + std::to_string(t) + "\r\n");
        // Nothing serves the path: a 404 on a kept connection.
        if (global.ProcessRequest(host.ecb()) == HSE_STATUS_SUCCESS_AND_KEEP_CONN && host.ecb()->ConnID == &host) {
          ++answered[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(answered[t], kRequests) << t;
  EXPECT_EQ(Background().GetRequestLog().GetRunningRequests(), 0);
  const std::string log = RequestLog();
  for (int t = 0; t < kThreads; ++t) {
    const std::string client = "192.0.2." + std::to_string(t + 1);
    size_t lines = 0;
    for (size_t at = log.find(client); at != std::string::npos; at = log.find(client, at + 1)) ++lines;
    EXPECT_EQ(lines, static_cast<size_t>(kRequests)) << client;
  }
}

}  // namespace
