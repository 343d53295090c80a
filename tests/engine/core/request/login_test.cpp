/*
 * Checks how InitSession turns an Authorization header into an identity, and how a failed login
 * raises the client's abuse rate. The fixture registers a fake passwd_check that maps credentials
 * to user numbers, while the identity catalogue is filled by each test that needs one. A login
 * succeeds only if the check gives a number and the catalogue holds that number. Registration
 * happens in the constructor, so the function is there before StartWithIdentities runs.
 */
#include <gtest/gtest.h>

#include "engine/foundation/codecs/base64.h"
#include "engine/values/model/zen_list.h"
#include "tests/engine/core/request/session_request_fixture.h"
#include "tests/fakes/fake_function_registry.h"

class Login : public SessionRequestTest {
 protected:
  Login() {
    // ann/secret is user 3; ghost/boo is user 8, whom the catalogue lacks.
    functions_.Register("passwd_check", "passwd_check(user, password)", [](ZenItem& result, ZenItem& args) {
      const std::string user = args.GetListItem(0)->GetString();
      const std::string password = args.GetListItem(1)->GetString();
      // The fraction in 3.7 is deliberate: the identity found must still be number 3. The 8 for
      // ghost is a valid check result without a catalogue entry, and 0 stands for a failed check.
      result.SetNumber(user == "ann" && password == "se:cret" ? 3.7 : user == "ghost" && password == "boo" ? 8 : 0, 0);
      return true;
    });
  }
  static std::string Basic(const std::string& credentials) {
    return "Authorization: Basic " + std::string(Base64EncodeLine(credentials.data(), static_cast<int>(credentials.size())).c_str()) + "\r\n";
  }
  double ClientAbuseRate() {
    // Reads the client's rate with a count of 0, and a missing entry comes back as null and is
    // reported as 0.
    refptr<RateEntry> entry =
        global_->GetRates().GetEntry("sys::exception", "abuse/hostname=192.0.2.7", 60, 0, false);
    return entry ? entry->GetRate() : 0;
  }
  FakeFunctionRegistry functions_;
};

TEST_F(Login, BasicCredentialsSetTheIdentityAndTheLogUser) {
  StartWithIdentities();
  Identities().Add(3, "ann");
  EcbTestHost host("GET", "/page.zml");
  // The password holds a colon itself, so the credentials must be split at the first one: user
  // "ann", password "se:cret".
  refptr<GHttpRequest> request = RequestWith(host, Basic("ann:se:cret"));
  request->InitSession();
  ASSERT_NE(request->GetIdentity(), nullptr);
  EXPECT_EQ(request->GetIdentity()->id, 3);
  EXPECT_EQ(request->GetSession()->GetIdentity(), request->GetIdentity()) << "the fresh session carries it";
  EXPECT_EQ(ClientAbuseRate(), 0);
  request->Completed();
  EXPECT_NE(RequestLog().find("ann              "), std::string::npos) << RequestLog();
}

TEST_F(Login, FailedLoginsLeaveNoIdentityAndCountAsClientAbuse) {
  struct Case {
    const char* name;
    std::string header;
  } cases[] = {
      {"wrong password", Basic("ann:wrong")},
      {"no colon", Basic("ann")},
      {"number without identity", Basic("ghost:boo")},
      {"empty user", Basic(":se:cret")},
      {"not base64", "Authorization: Basic %%%%\r\n"},
      {"too long", Basic("ann:" + std::string(300, 'x'))},
  };
  StartWithIdentities();
  Identities().Add(3, "ann");
  // The rate adds up over the cases, so each one must push it above the value the case before it
  // left.
  double rate = 0;
  for (const Case& c : cases) {
    EcbTestHost host("GET", "/page.zml");
    refptr<GHttpRequest> request = RequestWith(host, c.header);
    request->InitSession();
    EXPECT_EQ(request->GetIdentity(), nullptr) << c.name;
    EXPECT_GT(ClientAbuseRate(), rate) << c.name;
    rate = ClientAbuseRate();
    request->Completed();
  }
  EXPECT_EQ(functions_.calls["passwd_check"], 3) << "unusable credentials never reach the check";
}

TEST_F(Login, ANonBasicSchemeIsNotALogin) {
  StartWithIdentities();
  EcbTestHost host("GET", "/page.zml");
  // The scheme is in lower case here, while Basic() writes "Basic"; the header is then passed over
  // without a check and without counting as abuse.
  refptr<GHttpRequest> request = RequestWith(host, "Authorization: basic YW5uOnNlOmNyZXQ=\r\n");
  request->InitSession();
  EXPECT_EQ(functions_.calls["passwd_check"], 0);
  EXPECT_EQ(ClientAbuseRate(), 0);
  request->Completed();
}
