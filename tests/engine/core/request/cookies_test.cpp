// Cookies read from the request and set on the response.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/engine/core/request/request_test_fixture.h"
#include "tests/fakes/raised_error.h"

namespace {

class CookiesTest : public RequestTest {
 protected:
  CookiesTest() { StartWith(); }
};

// Names match in any case, so "A" finds a=1. A piece without "=" such as "b" is no cookie, while
// "empty=" is one with an empty value. Of two equal names the last wins, and a value starts after
// the first "=", so token=a=b gives "a=b".
TEST_F(CookiesTest, TheCookieHeaderGivesItsValues) {
  struct Case {
    const char* header;
    const char* name;
    const char* value;  // null: no such cookie
  };
  const Case cases[] = {
      {"a=1; b; c=3", "a", "1"}, {"a=1; b; c=3", "A", "1"},     {"a=1; b; c=3", "b", nullptr},
      {"a=1; b; c=3", "c", "3"}, {"x=1; x=2", "x", "2"},        {"token=a=b", "token", "a=b"},
      {"empty=", "empty", ""},   {"  spaced=v", "spaced", "v"}, {nullptr, "a", nullptr},
  };
  for (const Case& c : cases) {
    EcbTestHost host;
    // The null header case sends no Cookie line at all, which must also end in a null result.
    if (c.header) host.SetHeaders(std::string("Cookie: ") + c.header + "\r\n");
    refptr<GHttpRequest> request = NewRequest(host);
    request->ReadHeaders();
    const GStr* value = request->GetCookie(GStr(c.name));
    if (c.value) {
      ASSERT_NE(value, nullptr) << c.header << " " << c.name;
      EXPECT_EQ(*value, c.value) << c.header << " " << c.name;
    } else {
      EXPECT_EQ(value, nullptr) << (c.header ? c.header : "(none)") << " " << c.name;
    }
    request->Completed();
  }
}

TEST_F(CookiesTest, TheCookieHeaderIsParsedOnce) {
  EcbTestHost host;
  host.SetHeaders("Cookie: a=1; b=2\r\n");
  refptr<GHttpRequest> request = NewRequest(host);
  request->ReadHeaders();
  ASSERT_NE(request->GetCookie(GStr("b")), nullptr);
  GStr raw;
  // Once a cookie has been looked up the raw header is gone, and each cookie stands under its own
  // W-Cookie- name instead.
  EXPECT_FALSE(request->GetHeader("Cookie", raw)) << "taken apart into its cookies";
  EXPECT_TRUE(request->GetHeader("W-Cookie-a", raw));
  // A miss must leave the split cookies intact: "a" is still found afterwards, although there is
  // no raw header left to parse again.
  EXPECT_EQ(request->GetCookie(GStr("missing")), nullptr);
  EXPECT_EQ(*request->GetCookie(GStr("a")), "1");
  request->Completed();
}

// The newest cookie comes first, and setting a name again drops its older line: a=1, b=2, a=3 ends
// as a=3 before b=2. Names are compared whole, so "a" leaves "ab" alone. Under HTTPS "; secure" is
// added unless the value already has it in any case.
TEST_F(CookiesTest, EachSetCookieSequenceGivesOneLinePerName) {
  using Cookies = std::vector<std::pair<const char*, const char*>>;
  struct Case {
    Cookies cookies;
    bool https;
    const char* header;
  };
  const Case cases[] = {
      {{{"a", "1"}}, false, "a=1"},
      {{{"a", "1"}, {"b", "2"}}, false, "b=2\r\nSet-Cookie: a=1"},
      {{{"a", "1"}, {"a", "2"}}, false, "a=2"},
      {{{"a", "1"}, {"b", "2"}, {"a", "3"}}, false, "a=3\r\nSet-Cookie: b=2"},
      {{{"ab", "1"}, {"a", "2"}}, false, "a=2\r\nSet-Cookie: ab=1"},
      {{{"s", "1; path=/"}}, true, "s=1; path=/; secure"},
      {{{"s", "1; Secure"}}, true, "s=1; Secure"},
  };
  for (const Case& c : cases) {
    EcbTestHost host;
    if (c.https) host.SetVariable("HTTPS", "ON");
    refptr<GHttpRequest> request = NewRequest(host);
    for (const auto& [name, value] : c.cookies) EXPECT_TRUE(request->SetCookie(GStr(name), GStr(value)));
    // All cookies share one header value, with the further lines embedded after "\r\nSet-Cookie:
    // ", so one lookup sees the full sequence.
    const GStr* header = request->GetResponseHeaders().GetValue(GStr("Set-Cookie"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(*header, c.header);
    request->Completed();
  }
}

// Overlong input is shortened rather than refused: 300 name characters become 255, and 600 value
// characters become 512.
TEST_F(CookiesTest, LongNamesAndValuesAreCut) {
  EcbTestHost host;
  refptr<GHttpRequest> request = NewRequest(host);
  request->SetCookie(GStr(std::string(300, 'n')), GStr(std::string(600, 'v')));
  const GStr* header = request->GetResponseHeaders().GetValue(GStr("Set-Cookie"));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->str(), std::string(255, 'n') + "=" + std::string(512, 'v'));
  request->Completed();
}

TEST_F(CookiesTest, ACookieWithALineBreakIsRefused) {
  EcbTestHost host;
  refptr<GHttpRequest> request = NewRequest(host);
  request->SetCookie(GStr("kept"), GStr("1"));
  // A line break would start a new header line in the response, so it is refused in the value and
  // in the name alike.
  const std::pair<const char*, const char*> cases[] = {{"a", "1\r\nLocation: /x"}, {"a\nb", "1"}};
  for (const auto& [name, value] : cases) {
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { request->SetCookie(GStr(name), GStr(value)); });
    ASSERT_NE(raised, nullptr) << value;
    EXPECT_EQ(raised->GetError()->GetCode(), "S004");
  }
  // The refused cookies leave nothing behind, and the one set before them stays.
  EXPECT_EQ(*request->GetResponseHeaders().GetValue(GStr("Set-Cookie")), "kept=1");
  request->Completed();
}

TEST_F(CookiesTest, ACookieAfterTheStatusIsRefused) {
  EcbTestHost host;
  refptr<GHttpRequest> request = NewRequest(host);
  request->HttpOK("200 OK", nullptr, false);
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { request->SetCookie(GStr("late"), GStr("1")); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "S038");
  request->Completed();
  // Looked at after Completed, so that output written at the end of the request is covered too.
  EXPECT_EQ(host.Written().find("late=1"), std::string::npos) << host.Written();
}

}  // namespace
