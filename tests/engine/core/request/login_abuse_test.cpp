// A login whose errors run above the abuse limit is refused after its
// session is set up, with the account's own page.
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/codecs/base64.h"
#include "tests/engine/core/request/session_request_fixture.h"
#include "tests/fakes/fake_function_registry.h"

namespace {

class RunLoginAbuse : public SessionRequestTest {
 protected:
  RunLoginAbuse() {
    // This fake check ignores the password: the long name yields user number 3, the id added to
    // the catalogue below, and another name yields 0.
    functions_.Register("passwd_check", "passwd_check(user, password)", [](ZenItem& result, ZenItem& args) {
      const std::string user = args.GetListItem(0)->GetString();
      result.SetNumber(user == "ann_with_a_long_login" ? 3 : 0, 0);
      return true;
    });
  }
  FakeFunctionRegistry functions_;
};

TEST_F(RunLoginAbuse, ALoginAboveTheAbuseLimitGetsTheAccountPage) {
  StartWithIdentities({{"server_abuse_limit", "2/60"}});
  Identities().Add(3, "ann_with_a_long_login");
  // Seeding the entry with 3 before the request, under the login's own key and with the same 60 as
  // in "2/60", puts the login over its limit of 2 before it arrives. The credentials themselves
  // are good, so the refusal can only come from this rate.
  global_->GetRates().GetEntry("sys::exception", "abuse/login=ann_with_a_long_login", 60, 3, true);
  const std::string credentials = "ann_with_a_long_login:pw";
  EcbTestHost host("GET", "/page");
  host.SetHeaders("Authorization: Basic " +
                  std::string(Base64EncodeLine(credentials.data(), static_cast<int>(credentials.size())).c_str()) +
                  "\r\n");
  global_->ProcessRequest(host.ecb());
  // Stops the test when no header was sent, because back() on an empty list is undefined.
  ASSERT_FALSE(host.HeaderSends().empty());
  EXPECT_EQ(host.HeaderSends().back().status, "503 Server Abuse");
  EXPECT_NE(host.Written().find("because <b>your account is abusing the server!</b>"), std::string::npos)
      << host.Written();
  EXPECT_NE(EngineLog().find("503 Server Abuse\nLogin 'ann_with_a_long_login' abuse rate 3.0 is above limit 2 / 60"),
            std::string::npos)
      << EngineLog();
}

}  // namespace
