// Requests on a started application object of the instance "t": its
// background thread holds the request log, its parameters are what the test
// sets, and requests come through EcbTestHost on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>

#include "engine/core/background/background_thread.h"
#include "engine/core/background/handover.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/global/session_manager_factory.h"
#include "engine/core/request/request_layer.h"
#include "tests/engine/core/global/init_test_fixture.h"
#include "tests/fakes/ecb_test_host.h"
#include "tests/fakes/scoped_time_zone.h"

class RequestTest : public InitTest {
 protected:
  RequestTest() {
    // Other test programs run engines of the instance "t" at the same time.
    HandOver::SetScope(std::to_string(getpid()));
    InstallBackgroundThread();
    InstallRequestLayer();
  }
  ~RequestTest() override {
    global_.reset();
    InstallRequestFactory(nullptr);
    InstallSessionManagerFactory(nullptr);
    InstallBackgroundWorkerFactory(nullptr);
  }

  // Starts the application with these application parameters.
  GGlobal& StartWith(const std::map<std::string, std::string>& params = {}) {
    objects_.param_values = params;
    GGlobal& global = Start();
    EXPECT_TRUE(started_) << global.GetHaltText().str();
    return global;
  }
  refptr<GHttpRequest> NewRequest(EcbTestHost& host) { return new GHttpRequest(host.ecb(), global_->GetThread(true)); }
  BackgroundThread& Background() { return *dynamic_cast<BackgroundThread*>(global_->GetBackgroundThread(false)); }
  // The request log's text once the buffered lines are written.
  std::string RequestLog() {
    Background().GetRequestLog().FlushLogfiles();
    return ReadFile(log_dir() / "request_2026-12.log");
  }

  ScopedTimeZone utc_{"UTC"};
};
