// Request headers, the client behind trusted proxies and response headers.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/request/text/forwarded_client.h"
#include "engine/core/request/text/request_log_line.h"
#include "tests/engine/core/request/request_test_fixture.h"
#include "tests/fakes/raised_error.h"

namespace {

class RequestHeadersTest : public RequestTest {};

TEST_F(RequestHeadersTest, AForwardedClientIsTakenOnlyBehindATrustedProxy) {
  struct Case {
    const char* proxies;
    const char* direct;
    const char* forwarded;
    const char* client;
  };
  // The forwarded list is read from its end and proxies are passed over. In the third row the last
  // entry is no proxy, so it wins over the one before it; in the fourth the blank last entry is
  // skipped. The direct address stays when every entry is a proxy, when the direct peer is no
  // proxy itself, when no proxies are set, or when the header is empty.
  const Case cases[] = {
      {"10.0.0.0/8", "10.1.1.1", "10.0.0.1, 192.0.2.7", "192.0.2.7"},
      {"10.0.0.0/8", "10.1.1.1", "192.0.2.7, 10.0.0.1", "192.0.2.7"},
      {"10.0.0.0/8", "10.1.1.1", "198.51.100.1,192.0.2.7", "192.0.2.7"},
      {"10.0.0.0/8", "10.1.1.1", " 198.51.100.1 , ", "198.51.100.1"},
      {"10.0.0.0/8", "10.1.1.1", "10.0.0.1, 10.0.0.2", "10.1.1.1"},
      {"10.0.0.0/8", "192.0.2.50", "198.51.100.1", "192.0.2.50"},
      {"", "10.1.1.1", "192.0.2.7", "10.1.1.1"},
      {"10.0.0.0/8", "10.1.1.1", "", "10.1.1.1"},
  };
  for (const Case& c : cases) {
    // The proxy list belongs to the application's parameters, so each row starts the application
    // anew.
    StartWith({{"reverse_proxy", c.proxies}});
    EcbTestHost host;
    host.SetVariable("REMOTE_ADDR", c.direct);
    host.SetHeaders(std::string("X-Forwarded-For: ") + c.forwarded + "\r\n");
    refptr<GHttpRequest> request = NewRequest(host);
    request->ReadHeaders();
    EXPECT_EQ(request->GetClientAddress(), c.client) << c.proxies << " | " << c.direct << " | " << c.forwarded;
    // The offset is read while the request is still running, and the log text only after it has
    // completed.
    const int64_t line = request->GetLogOffset();
    request->Completed();
    const std::string log = RequestLog();
    // A negative offset would turn into a huge position in the cast below.
    ASSERT_GE(line, 0);
    // Two characters more than the client field are compared: the blank after it and the "?" that
    // opens the user field. A client name written too wide would overwrite them.
    EXPECT_EQ(log.substr(static_cast<size_t>(line) + kLogClientField, kLogClientWidth + 2),
              GStr::Format("%-20s ?", c.client).str())
        << "the log line names the client, and the user field stays in place";
  }
}

TEST_F(RequestHeadersTest, AForwardedAddressLongerThanTheFieldLeavesTheLogLineAlone) {
  StartWith({{"reverse_proxy", "10.0.0.0/8"}});
  EcbTestHost host;
  host.SetVariable("REMOTE_ADDR", "10.1.1.1");
  // At 38 characters this doesn't fit the 20 columns of the client field.
  const std::string long_address = "2001:db8:1234:5678:9abc:def0:1234:5678";
  host.SetHeaders("X-Forwarded-For: " + long_address + "\r\n");
  refptr<GHttpRequest> request = NewRequest(host);
  request->ReadHeaders();
  // The request itself uses the full address; only the log line keeps the direct one.
  EXPECT_EQ(request->GetClientAddress().str(), long_address);
  request->Completed();
  const std::string log = RequestLog();
  // No line offset is added, which works because this is the first request in the log.
  EXPECT_EQ(log.substr(kLogClientField, kLogClientWidth + 2), "10.1.1.1             ?");
}

TEST(ForwardedClient, TheListIsWalkedFromItsEnd) {
  HostAcl proxies;
  proxies.Add("10.0.0.0/8, 192.0.2.1");
  // From the end, the first two entries are covered by the proxy list, so the third from the end
  // is the client; the entry before it is not looked at.
  EXPECT_EQ(FindForwardedClient(proxies, GStr("198.51.100.9, 203.0.113.5, 192.0.2.1, 10.2.3.4")), "203.0.113.5");
  // With nothing but proxies and blank entries the result is empty, which leaves the choice of a
  // fallback to the caller.
  EXPECT_EQ(FindForwardedClient(proxies, GStr("10.0.0.1,,192.0.2.1")), "");
  EXPECT_EQ(FindForwardedClient(proxies, GStr(",,")), "");
}

TEST_F(RequestHeadersTest, TheBrowserAndTrailerFlagsComeFromTheHeaders) {
  StartWith();
  struct Case {
    const char* headers;
    bool trident;
    bool trailers;
  };
  // The first two rows differ in browser version, and only the first sets the browser flag. A TE
  // header counts only if it names trailers, so the third row's "deflate" alone gives false.
  const Case cases[] = {
      {"User-Agent: Mozilla/5.0 (compatible; MSIE 10.0; Trident/6.0)\r\n", true, false},
      {"User-Agent: Mozilla/5.0 (Trident/7.0)\r\nTE: trailers, deflate\r\n", false, true},
      {"te: deflate\r\n", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EcbTestHost host;
    host.SetHeaders(c.headers);
    refptr<GHttpRequest> request = NewRequest(host);
    request->ReadHeaders();
    EXPECT_EQ(request->IsTridentBrowser(), c.trident) << c.headers;
    EXPECT_EQ(request->AcceptsTrailers(), c.trailers) << c.headers;
    request->Completed();
  }
}

TEST_F(RequestHeadersTest, AHeaderWithALineBreakIsRefusedAndNothingIsSet) {
  StartWith();
  EcbTestHost host;
  refptr<GHttpRequest> request = NewRequest(host);
  struct Case {
    const char* name;
    const char* value;
    const char* named;
  };
  // A carriage return or a line feed is refused on its own as well as in a pair, and in the name
  // as well as in the value.
  const Case cases[] = {
      {"X-A", "1\r\nSet-Cookie: session=stolen", "X-A"},
      {"X-B", "1\nLocation: /elsewhere", "X-B"},
      {"X-C", "1\r", "X-C"},
      {"X-D\r\nX-E", "1", "X-D"},
  };
  for (const Case& c : cases) {
    // All rows use the same request, so the check after the loop covers every refused header at
    // once.
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { request->SetHeader(GStr(c.name), GStr(c.value)); });
    ASSERT_NE(raised, nullptr) << c.name;
    EXPECT_EQ(raised->GetError()->GetCode(), "S004");
    // The message quotes the name only up to its line break: the last row gives 'X-D', without the
    // rest.
    EXPECT_NE(RaisedAttr(*raised, "errmsg").find(std::string("'") + c.named + "'"), std::string::npos)
        << RaisedAttr(*raised, "errmsg");
  }
  // With no headers stored, the text is just the blank line that ends a header block.
  EXPECT_EQ(request->GetResponseHeaders().ToString(), "\r\n") << "no header was stored";
  request->Completed();
}

TEST_F(RequestHeadersTest, ResponseHeadersAreReplacedByNameAndCleared) {
  StartWith();
  EcbTestHost host;
  refptr<GHttpRequest> request = NewRequest(host);
  EXPECT_TRUE(request->SetHeader(GStr("X-A"), GStr("1")));
  // Names match in any case. The later call replaces the value and the spelling but keeps the
  // place, so "x-a: 2" still comes before X-B.
  EXPECT_TRUE(request->SetHeader(GStr("x-a"), GStr("2")));
  EXPECT_TRUE(request->SetHeader(GStr("X-B"), GStr("3")));
  EXPECT_EQ(request->GetResponseHeaders().ToString(), "x-a: 2\r\nX-B: 3\r\n\r\n");
  EXPECT_TRUE(request->ClearHeaders());
  EXPECT_EQ(request->GetResponseHeaders().ToString(), "\r\n");
  request->Completed();
}

TEST_F(RequestHeadersTest, RequestHeadersAreFoundInAnyCase) {
  StartWith();
  EcbTestHost host;
  host.SetHeaders("Accept-Language: de, en\r\nHost: example.org\r\n");
  refptr<GHttpRequest> request = NewRequest(host);
  request->ReadHeaders();
  GStr value;
  ASSERT_TRUE(request->GetHeader("ACCEPT-LANGUAGE", value));
  EXPECT_EQ(value, "de, en");
  // A missing header is told by the return value, so callers must test that and not the text.
  EXPECT_FALSE(request->GetHeader("Referer", value));
  request->Completed();
}

}  // namespace
