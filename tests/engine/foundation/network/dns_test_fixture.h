// A DNS cache of its own for one test, on a resolver of tables, a clock set by
// hand and an application whose parameters the test sets; installed as the
// process's cache while the test runs.
#pragma once

#include <gtest/gtest.h>

#include "engine/foundation/network/dns_cache.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_network.h"
#include "tests/fakes/scoped_install.h"
#include "tests/fakes/test_application.h"

using ScopedDNSCache = ScopedInstall<DNSCache, InstallDNSCache>;

class DnsTestFixture : public ::testing::Test {
 protected:
  int64_t Now() const { return clock_.NowMicros() / 1000000; }
  void AdvanceSeconds(int seconds) { clock_.AdvanceMs(static_cast<uint64_t>(seconds) * 1000); }

  FakeClock clock_{2026, 3, 14, 9, 30, 0};
  ScopedClock use_clock_{clock_};
  FakeNetwork net_;
  ScopedNetwork use_net_{net_};
  TestApplication app_;
  ScopedApplication use_app_{app_};
  DNSCache cache_;
  ScopedDNSCache use_cache_{cache_};
};
