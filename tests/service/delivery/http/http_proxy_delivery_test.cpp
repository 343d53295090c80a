// The HTTP and HTTPS delivery through a real proxy (tests/fakes/
// http_test_proxy.py) that demands credentials: which scheme answers its
// challenge, what a second challenge in a row gives, and that only the
// service's own "Proxy" setting is used.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "service/config/service_settings.h"
#include "service/delivery/http/http_delivery.h"
#include "service/delivery/http/http_session.h"
#include "tests/fakes/fake_section_values.h"
#include "tests/fakes/http_test_proxy.h"
#include "tests/fakes/http_test_server.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/scoped_registry.h"
#include "tests/fakes/temp_dir.h"

namespace {

constexpr const char* kProxyUser = "proxyuser";
constexpr const char* kProxyPassword = "proxy-pw";

std::string AllLogged() {
  std::string all;
  for (const std::string& message : LoggedMessages()) all += message + "\n";
  return all;
}

class HttpProxyDeliveryTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_TRUE(server.ok()) << server.problem(); }
  void TearDown() override { close_winhttp(); }

  // The service's settings with "Proxy" `proxy` (none when empty) and
  // "ProxyAuth" `proxy_auth`, read as at start-up.
  std::unique_ptr<ScopedRegistry> UseSettings(const std::string& proxy, const std::string& proxy_auth) {
    std::string values;
    // Without a proxy neither value is written, and proxy_auth is ignored.
    if (!proxy.empty()) values += "\"Proxy\"=\"" + proxy + "\"\n\"ProxyAuth\"=\"" + proxy_auth + "\"\n";
    // Has to be in place before read_settings reads it; the caller holds it until its deliveries
    // are done. The section "s" written here is not the one delivered, as Deliver builds its own.
    auto registry = std::make_unique<ScopedRegistry>(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\proxied]\n" + values +
        "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\proxied\\s]\n\"url\"=\"null\"\n");
    read_settings("proxied");
    close_winhttp();  // the next delivery makes the session with these settings
    ClearLoggedMessages();
    return registry;
  }

  // Delivers a file "f.txt" holding `contents` to the test server.
  GDeliveryResult Deliver(const std::string& contents) {
    const std::string url = server.Url("/in/");
    GSectionConfig section("key", "s");
    section.Read(FakeSectionValues{
        {"directory", local.path().c_str()}, {"url", url.c_str()}, {"ignoreinvalidcert", 1u}});
    GHttpDelivery delivery(section);
    const std::string path = local.Write("f.txt", contents);
    GFileEntry entry("f.txt");
    entry.tries = 1;
    entry.content_type = "text/plain";
    platform::ExclusiveFile file;
    EXPECT_TRUE(file.Open(path.c_str()));
    return delivery.Deliver(entry, std::move(file));
  }

  TempDir local;
  TempDir dir;
  HttpTestServer server{dir.path(), GetParam()};
};

struct ProxyCase {
  const char* what;
  HttpTestProxyOptions proxy;
  std::string proxy_auth;  // "ProxyAuth"
  int status;
  // The proxy's log, line by line, without the requests' targets:
  // "<scheme> <user> <outcome>", the user being the one whose credentials
  // the proxy found right.
  std::vector<std::string> seen;
};

// The proxy's log lines as "<scheme> <user> <outcome>".
std::vector<std::string> Seen(const std::string& log) {
  std::vector<std::string> seen;
  size_t start = 0;
  while (start < log.size()) {
    const size_t end = log.find('\n', start);
    // On a last line without a line feed, end is npos; the length is then larger than what
    // remains, and substr stops at the end of the log.
    const std::string line = log.substr(start, end - start);
    const size_t scheme = line.find("scheme=");
    const size_t user = line.find(" user=");
    const size_t arrow = line.find(" -> ");
    if (scheme != std::string::npos && user != std::string::npos && arrow != std::string::npos) {
      // The numbers 7, 6 and 4 are the lengths of the three marks. A line holding "scheme=NTLM
      // user=proxyuser -> 407" gives "NTLM proxyuser 407"; a line that lacks one of the marks is
      // skipped.
      seen.push_back(line.substr(scheme + 7, user - scheme - 7) + " " + line.substr(user + 6, arrow - user - 6) + " " +
                     line.substr(arrow + 4));
    }
    // Needed because npos + 1 wraps to 0, which would start the loop over from the first line for
    // ever.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return seen;
}

TEST_P(HttpProxyDeliveryTest, AChallengeIsAnsweredOnceInTheFirstSchemeOfNegotiateNtlmDigestBasic) {
  // Negotiate has no Kerberos ticket here: libcurl sends no credentials for it.
  ScopedEnv no_ticket("KRB5CCNAME", "FILE:" + dir.path() + "/no-ticket");
  // HTTPS goes through the proxy as a tunnel while plain HTTP is forwarded, so the last word of a
  // successful line depends on the parameter.
  const std::string through = GetParam() ? "tunnel" : "forwarded";
  // With "proxyuser:" this makes 80 bytes, or 108 characters in Base64, enough to show an encoder
  // that breaks long lines.
  const std::string long_password(70, 'p');
  // Basic and Digest need two requests. NTLM needs three, as its first message proves no user yet
  // and is logged with "-". Digest wins although Basic is offered first, so the proxy's order does
  // not matter. Negotiate is chosen without a ticket and ends in 407, with no fall back to NTLM or
  // Basic.
  const ProxyCase cases[] = {
      {"no authentication", {}, "", 200, {"none - " + through}},
      {"NTLM over Basic", {"NTLM,Basic", kProxyUser, kProxyPassword}, "proxyuser:proxy-pw", 200,
       {"none - 407", "NTLM - 407", "NTLM proxyuser " + through}},
      {"Digest over Basic", {"Basic,Digest", kProxyUser, kProxyPassword}, "proxyuser:proxy-pw", 200,
       {"none - 407", "Digest proxyuser " + through}},
      {"Basic with long credentials", {"Basic", kProxyUser, long_password}, "proxyuser:" + long_password, 200,
       {"none - 407", "Basic proxyuser " + through}},
      {"two 407 in a row", {"Basic", kProxyUser, kProxyPassword, /*refuse=*/true}, "proxyuser:proxy-pw", 407,
       {"none - 407", "Basic proxyuser 407"}},
      {"a wrong password", {"NTLM,Basic", kProxyUser, kProxyPassword}, "proxyuser:wrong", 407,
       {"none - 407", "NTLM - 407", "NTLM - 407"}},
      {"Negotiate without a ticket", {"Negotiate,NTLM,Basic", kProxyUser, kProxyPassword}, "proxyuser:proxy-pw", 407,
       {"none - 407", "none - 407"}},
  };
  // One server serves the whole loop, so its request count grows over the cases and has to match
  // the successes so far.
  int delivered = 0;
  for (const ProxyCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir proxy_dir;
    HttpTestProxy proxy(proxy_dir.path(), c.proxy);
    ASSERT_TRUE(proxy.ok()) << proxy.problem();
    auto settings = UseSettings(proxy.Address(), c.proxy_auth);
    // The case's title is the file's contents, so the body received shows which case it came from.
    const GDeliveryResult result = Deliver(c.what);
    // A 407 that remains after the challenge was answered is returned as an answer, unlike a 407
    // that names no schemes.
    EXPECT_EQ(result.kind, GDeliveryResult::Kind::kAnswered) << AllLogged();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(Seen(proxy.Log()), c.seen) << proxy.Log();
    if (c.status == 200) {
      ++delivered;
      ASSERT_EQ(server.RequestCount(), delivered);
      EXPECT_EQ(server.Received(delivered).body, c.what);
      // These credentials are meant for the proxy alone and must not travel on to the server.
      EXPECT_EQ(server.Received(delivered).HeaderCount("Proxy-Authorization"), 0);
    }
    // Without credentials the text searched for would be empty, and as an empty string is found in
    // any log, the check would fail.
    if (!c.proxy_auth.empty()) {
      EXPECT_EQ(AllLogged().find(c.proxy_auth.substr(c.proxy_auth.find(':') + 1)), std::string::npos)
          << "the proxy's password is never logged";
    }
  }
  EXPECT_EQ(server.RequestCount(), delivered) << "nothing refused reached the server";
}

TEST_P(HttpProxyDeliveryTest, TheEnvironmentsProxiesChangeNothing) {
  TempDir proxy_dir;
  // Refuses what it gets and logs it, so a delivery that strays here shows up both in its status
  // and in this log.
  HttpTestProxy trap(proxy_dir.path(), {"", "", "", /*refuse=*/true});
  ASSERT_TRUE(trap.ok()) << trap.problem();
  const std::string trap_url = "http://" + trap.Address();
  // libcurl takes proxies from these variables unless told otherwise. It reads http_proxy in lower
  // case only, so that one has no twin in capitals.
  ScopedEnv http_proxy("http_proxy", trap_url);
  ScopedEnv https_proxy("https_proxy", trap_url);
  ScopedEnv upper_https_proxy("HTTPS_PROXY", trap_url);
  ScopedEnv all_proxy("ALL_PROXY", trap_url);
  {
    // The inner block ends the first settings before the second ones are made.
    auto settings = UseSettings("", "");
    EXPECT_EQ(Deliver("direct").status, 200) << AllLogged();
    EXPECT_EQ(trap.Log(), "") << "without \"Proxy\" the connection is direct";
  }
  TempDir named_dir;
  HttpTestProxy named(named_dir.path(), {});
  ASSERT_TRUE(named.ok()) << named.problem();
  // Names the test server's host, so if the variable were obeyed the request would go round the
  // named proxy and leave its log empty.
  ScopedEnv no_proxy("no_proxy", "127.0.0.1,localhost");
  auto settings = UseSettings(named.Address(), "");
  EXPECT_EQ(Deliver("proxied").status, 200) << AllLogged();
  EXPECT_EQ(Seen(named.Log()).size(), 1u) << "no_proxy does not bypass the named proxy";
  EXPECT_EQ(trap.Log(), "");
  // Request 1 was the direct delivery above, so the proxied one is request 2.
  EXPECT_EQ(server.Received(2).body, "proxied");
}

INSTANTIATE_TEST_SUITE_P(HttpAndHttps, HttpProxyDeliveryTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

}  // namespace
