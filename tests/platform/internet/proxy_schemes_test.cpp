// Which proxy authentication schemes a proxy's challenges offer, and which
// one the HTTP sender answers with.
#include "platform/internet/proxy_schemes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;

struct OfferCase {
  std::vector<std::string> challenges;  // Proxy-Authenticate values
  unsigned offered;
};

TEST(ProxySchemesTest, ChallengesOfferTheSchemesTheyName) {
  const OfferCase cases[] = {
      {{}, kProxySchemeNone},
      {{"NTLM", "Basic realm=\"proxy\""}, kProxySchemeNtlm | kProxySchemeBasic},
      {{"Negotiate"}, kProxySchemeNegotiate},
      {{"Negotiate YII="}, kProxySchemeNegotiate},
      // several challenges in one header, parameters passed over
      {{"Digest realm=\"x\", nonce=\"y\", qop=\"auth\", Basic realm=\"x\""}, kProxySchemeDigest | kProxySchemeBasic},
      // names inside a quoted realm are no schemes
      {{"Digest realm=\"NTLM, Basic\", nonce=\"n\""}, kProxySchemeDigest},
      {{"Digest realm=\"a \\\"quoted, Basic\\\" b\", nonce=\"n\""}, kProxySchemeDigest},
      // names compared without regard to case; unknown schemes ignored
      {{"ntlm", "bAsIc realm=x"}, kProxySchemeNtlm | kProxySchemeBasic},
      {{"Bearer realm=\"x\"", "Mutual"}, kProxySchemeNone},
      {{"  NTLM  "}, kProxySchemeNtlm},
  };
  for (const OfferCase& c : cases) {
    std::string shown;
    for (const std::string& challenge : c.challenges) shown += "[" + challenge + "]";
    EXPECT_EQ(OfferedProxySchemes(c.challenges), c.offered) << shown;
  }
}

struct ChoiceCase {
  unsigned offered;
  unsigned supported;
  ProxyScheme chosen;
};

TEST(ProxySchemesTest, TheFirstOfNegotiateNtlmDigestBasicIsChosen) {
  const unsigned all = kProxySchemeNegotiate | kProxySchemeNtlm | kProxySchemeDigest | kProxySchemeBasic;
  const ChoiceCase cases[] = {
      {all, all, kProxySchemeNegotiate},
      {kProxySchemeNtlm | kProxySchemeBasic, all, kProxySchemeNtlm},
      {kProxySchemeDigest | kProxySchemeBasic, all, kProxySchemeDigest},
      {kProxySchemeBasic | kProxySchemeNtlm | kProxySchemeDigest, all, kProxySchemeNtlm},
      {kProxySchemeBasic, all, kProxySchemeBasic},
      // what this libcurl cannot speak is passed over
      {all, kProxySchemeDigest | kProxySchemeBasic, kProxySchemeDigest},
      {kProxySchemeNegotiate, kProxySchemeDigest | kProxySchemeBasic, kProxySchemeNone},
      {kProxySchemeNone, all, kProxySchemeNone},
  };
  for (const ChoiceCase& c : cases) {
    EXPECT_EQ(ChooseProxyScheme(c.offered, c.supported), c.chosen) << c.offered << " of " << c.supported;
  }
}

TEST(ProxySchemesTest, DigestAndBasicAreAlwaysSupported) {
  const unsigned supported = SupportedProxySchemes();
  EXPECT_NE(supported & kProxySchemeDigest, 0u);
  EXPECT_NE(supported & kProxySchemeBasic, 0u);
}

}  // namespace
