// The proxy authentication schemes the HTTP sender can answer, how a proxy
// offers them and which one it answers with.
//
// A proxy that wants credentials answers 407 with Proxy-Authenticate headers,
// each holding one challenge or several separated by commas
// ("NTLM", "Basic realm=\"x\"", "Digest realm=\"x\", nonce=\"y\", Basic").
// The sender answers with exactly one scheme: the first offered of
// Negotiate, NTLM, Digest and Basic, in that order, that libcurl can speak
// (libcurl's own choice would prefer others). Negotiate needs libcurl built
// with GSS-API and a Kerberos ticket of the service's account.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum ProxyScheme : unsigned {
  kProxySchemeNone = 0,
  kProxySchemeNegotiate = 1,
  kProxySchemeNtlm = 2,
  kProxySchemeDigest = 4,
  kProxySchemeBasic = 8,
};

// The schemes (a set of ProxyScheme bits) that the values of a response's
// Proxy-Authenticate headers offer. Scheme names are compared without regard
// to case; unknown schemes and the challenges' parameters are passed over.
unsigned OfferedProxySchemes(const std::vector<std::string>& challenges);

// The first of Negotiate, NTLM, Digest and Basic that is in both `offered`
// and `supported`; kProxySchemeNone when there is none.
ProxyScheme ChooseProxyScheme(unsigned offered, unsigned supported);

// The schemes this process's libcurl can answer: Digest and Basic always,
// NTLM and Negotiate as it was built.
unsigned SupportedProxySchemes();

}  // namespace platform
