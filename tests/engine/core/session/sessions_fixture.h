// A started application object "t" with the session layer, an identity
// catalogue (the default database has a table "ident") and the engine clock
// under the test's hand (minutes moved with Advance).
#pragma once

#include <map>
#include <string>

#include "engine/core/global/session_manager_factory.h"
#include "engine/core/session/session_manager.h"
#include "tests/engine/core/global/init_test_fixture.h"

class SessionsFixture : public InitTest {
 protected:
  SessionsFixture() { InstallSessionLayer(); }
  ~SessionsFixture() override {
    global_.reset();
    InstallSessionManagerFactory(nullptr);
  }
  GGlobal& StartWith(const std::map<std::string, std::string>& params = {}) {
    global_.reset();  // before its registry goes
    Configure("", "\"Default Context\"=\"main\"\n");
    database_.Configure("main", "MAINDSN").tables = {{"ident", {}}};
    objects_.param_values = params;
    GGlobal& global = Start();
    EXPECT_TRUE(started_) << global.GetHaltText().str();
    global.RefreshClock();
    return global;
  }
  SessionManager& Manager() { return *SessionManager::Of(*global_); }
  FakeIdentity& Identities() { return dynamic_cast<FakeIdentity&>(*global_->GetIdentities()); }
  void Advance(int64_t minutes) {
    clock_.AdvanceMs(static_cast<uint64_t>(minutes) * 60 * 1000);
    global_->RefreshClock();
  }
  int64_t Now() { return global_->GetClock(); }
};
