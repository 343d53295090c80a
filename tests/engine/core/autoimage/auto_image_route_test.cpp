// Autoimages reached through the engine's own action handler.
#include <gtest/gtest.h>

#include "tests/engine/core/action/actions_fixture.h"

namespace {

class AutoImageRouteTest : public ActionsTest {
 protected:
  void SetUp() override { StartActions(); }
};

TEST_F(AutoImageRouteTest, AnImageNeedsNoLogin) {
  const Answer answer = Send("GET", "/autoimage/button", "", "text=OK");
  EXPECT_EQ(answer.status, "200 OK");
  EXPECT_TRUE(Has(answer.headers, "Content-Type: image/png\r\n"));
  EXPECT_EQ(answer.body, "PNG:OK");
  EXPECT_TRUE(pages_.runs.empty());  // no page resource ran
}

TEST_F(AutoImageRouteTest, ThePrefixAloneReachesTheImages) {
  EXPECT_EQ(Send("GET", "/autoimageX", "", "text=A").body, "PNG:A");
  EXPECT_EQ(Send("GET", "/autoimage", "", "text=B").body, "PNG:B");
}

TEST_F(AutoImageRouteTest, PathChecksComeFirst) {
  EXPECT_EQ(Send("GET", "/autoimage/../x").status.rfind("403", 0), 0u);
  // The prefix is compared case-sensitively: another path needs a login.
  EXPECT_EQ(Send("GET", "/AutoImage/button").status.rfind("302", 0), 0u);
}

}  // namespace
