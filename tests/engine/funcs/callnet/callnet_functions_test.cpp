// Host names and addresses through the DNS cache, and the listing of scopes
// with client text escaped.
#include <gtest/gtest.h>

#include <string>

#include "engine/funcs/library/function_library.h"
#include "tests/engine/foundation/network/dns_test_fixture.h"
#include "tests/engine/funcs/function_cases.h"

namespace {

constexpr FunctionCase kScopeCases[] = {
    {"", "scope_exists()", "bool true"},
    {"", "scope_exists(\"st\")", "bool true"},
    {"", "scope_exists(\"nosuch\")", "bool false"},
    {"", "scope_list(\"nosuch\")", "undef"},
    {"", "scope_list(\"st\")", "string <b>(number) v</b> = 1<br>\n"},
    {"", "scope_list(\"ro\")", "string <b>(number) v</b> = 1<br>\n"},
    // Client text stays text: names and values are escaped, the markup of
    // the line is not.
    {"var::x = \"<script>alert('\\\"&')</script>\";", "scope_list()",
     "string <b>(number) v</b> = 1<br>\n<b>(string) x</b> = &lt;script&gt;alert(&#39;&#34;&amp;&#39;)&lt;/script&gt;<br>\n"},
    {"var::l = [1, 2];", "replace(scope_list(), \"\\n\", \"|\")",
     "string <b>(number) v</b> = 1<br>|<b>(list) l</b> = ((number)1, (number)2)<br>|"},
};

TEST(CallTraceNetFunctions, ScopeCases) { RunCases(FunctionFamilies(), kScopeCases); }

class CallTraceNetFunctionsDns : public DnsTestFixture {
 protected:
  std::string Run(const std::string& expression) {
    const stage::Outcome outcome = stage_.Eval(expression);
    if (outcome.error) return "!" + outcome.error->GetCode().str();
    return stage::Describe(*outcome.result);
  }

  stage::FunctionStage stage_{FunctionFamilies()};
};

TEST_F(CallTraceNetFunctionsDns, NamesAndAddressesOfTheCache) {
  net_.addresses["pc.corp.lan"] = {"10.1.2.3"};
  net_.names["10.1.2.3"] = "pc.corp.lan";
  EXPECT_EQ(Run("dns_host2addr(\"localhost\")"), "string 127.0.0.1");
  EXPECT_EQ(Run("dns_addr2host(\"127.0.0.1\")"), "string localhost");
  EXPECT_EQ(Run("dns_host2addr(\"pc.corp.lan\")"), "string 10.1.2.3");
  EXPECT_EQ(Run("dns_addr2host(\"10.1.2.3\")"), "string pc.corp.lan");
  EXPECT_EQ(Run("dns_host2addr(\"unknown.lan\")"), "undef");
  EXPECT_EQ(Run("dns_addr2host(\"10.9.9.9\")"), "undef");
}

// A key that is an address is its own address, one that is a name its own
// host name: no look-up for either.
TEST_F(CallTraceNetFunctionsDns, KeysAnswerForThemselvesWithoutLookUp) {
  EXPECT_EQ(Run("dns_host2addr(\"10.7.7.7\")"), "string 10.7.7.7");
  EXPECT_EQ(Run("dns_host2addr(\"2001:db8::1\")"), "string 2001:db8::1");
  EXPECT_EQ(Run("dns_addr2host(\"some.name.lan\", true)"), "string some.name.lan");
  EXPECT_EQ(net_.lookups(), 0);
}

TEST_F(CallTraceNetFunctionsDns, BackgroundAnswersAfterTheCollection) {
  net_.names["10.1.2.3"] = "pc.corp.lan";
  net_.addresses["pc.corp.lan"] = {"10.1.2.3"};
  EXPECT_EQ(Run("dns_addr2host(\"10.1.2.3\", true)"), "undef");
  EXPECT_EQ(net_.lookups(), 0);
  EXPECT_EQ(net_.wakes.load(), 1);
  cache_.GC();
  EXPECT_EQ(Run("dns_addr2host(\"10.1.2.3\", true)"), "string pc.corp.lan");
}

}  // namespace
