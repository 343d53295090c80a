// Admission: the request semaphore and the abuse limit.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/engine/core/request/main_road_fixture.h"

namespace {

using RunAdmission = MainRoadTest;

// Drives a started application into its two refusals, both answered with status 503. One comes
// from too many requests at once, the other from one client's error rate, and in both tests a
// later request shows who is still served.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(RunAdmission, ARequestBeyondTheUserLimitIsTurnedAwayAfterTheWait) {
  StartRoad({}, "\"userlimit\"=dword:00000001\n");
  GHttpRequest::SetAdmissionWaitMs(50);
  Answer blocked;
  // The first request holds the only slot. Waiting for Entered makes sure of that before the
  // second one tries, and Release must come before join, which would otherwise wait forever.
  std::thread first([&] { blocked = Get("/block"); });
  action().Entered().wait();
  const Answer refused = Get("/page");
  action().Release();
  first.join();
  EXPECT_EQ(refused.status, "503 Server busy");
  EXPECT_TRUE(Has(refused.body, "because there are <b>too many users</b> at the moment!")) << refused.body;
  EXPECT_EQ(blocked.status, "200 OK");
  EXPECT_TRUE(Has(EngineLog(), "503 Server busy"));
  // The slot is free again.
  EXPECT_EQ(Get("/page").status, "200 OK");
}

TEST_F(RunAdmission, AClientCausingErrorsAboveTheAbuseLimitIsRefused) {
  StartRoad({{"server_abuse_limit", "2/60"}});
  // Three errors make a rate of 3.0, above the limit of 2, so the fourth request is refused. The
  // third still ran, as only 2 errors preceded it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get("/func", "10.9.9.9").status, "500 Internal Server Error");
  const Answer refused = Get("/page", "10.9.9.9");
  EXPECT_EQ(refused.status, "503 Server Abuse");
  EXPECT_TRUE(Has(refused.body, "because <b>your client is abusing the server!</b>")) << refused.body;
  EXPECT_TRUE(Has(EngineLog(), "503 Server Abuse\nClient '10.9.9.9' abuse rate 3.0 is above limit 2 / 60 seconds"))
      << EngineLog();
  // Another client is served.
  EXPECT_EQ(Get("/page", "10.9.9.8").status, "200 OK");
}

}  // namespace
