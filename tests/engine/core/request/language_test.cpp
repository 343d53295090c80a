/*
 * Checks how a request chooses its language and charset. For the language the session's variable
 * comes first, then the LANGUAGE cookie, the "language" parameter, the Accept-Language header and
 * finally "en". The "accepted_languages" parameter limits the choice, and its first entry stands
 * in for a language not on it. The result is kept until another language is passed in. The charset
 * comes from the session or else from the parameter, unless one is set on the request.
 */
#include <gtest/gtest.h>

#include "tests/engine/core/request/session_request_fixture.h"

class Language : public SessionRequestTest {};

// Languages are cut to two lower case letters: de-DE gives "de" and ENGLISH gives "en". With
// "en,fi" accepted, a German browser gets "en" and a Finnish one "fi". Leading blanks in the list
// are skipped. Values that are not two letters, such as "*" and "d3", count as no language.
TEST_F(Language, Cascade) {
  struct Case {
    const char* session_language;  // null: none
    std::string headers;
    std::map<std::string, std::string> params;
    const char* expected;
  } cases[] = {
      {nullptr, "Accept-Language: de-DE,de;q=0.8\r\n", {}, "de"},
      {nullptr, "Accept-Language: de-DE,de;q=0.8\r\n", {{"accepted_languages", "en,fi"}}, "en"},
      {nullptr, "Accept-Language: fi\r\n", {{"accepted_languages", "en,fi"}}, "fi"},
      {nullptr, "Accept-Language: de\r\n", {{"accepted_languages", "  sv,fi"}}, "sv"},
      {nullptr, "Accept-Language: de-DE,de;q=0.8\r\n", {{"accepted_languages", "ENGLISH"}}, "en"},
      {nullptr, "Cookie: LANGUAGE=fr\r\nAccept-Language: de\r\n", {}, "fr"},
      {"sv", "Cookie: LANGUAGE=fr\r\nAccept-Language: de\r\n", {}, "sv"},
      {nullptr, "Accept-Language: de\r\n", {{"language", "FI"}}, "fi"},
      {nullptr, "Cookie: LANGUAGE=fr\r\n", {{"language", "fi"}}, "fr"},
      {nullptr, "Accept-Language: *\r\n", {}, "en"},
      {nullptr, "Accept-Language: d3\r\n", {}, "en"},
      {nullptr, "", {}, "en"},
  };
  for (const Case& c : cases) {
    StartWithIdentities(c.params);
    EcbTestHost host("GET", "/page.zml");
    refptr<GHttpRequest> request = RequestWith(host, c.headers);
    if (c.session_language) {
      refptr<GSession> session = Manager().Create(nullptr, 0, GStr("h"));
      session->Scope().SetVariable("language", refptr<ZenItem>(new ZenItem(c.session_language)).get(), false);
      request->SetSession(session, false);
    }
    // A null argument asks for the language without proposing one.
    EXPECT_EQ(request->GetLanguage(nullptr), c.expected) << c.headers;
    request->Completed();
  }
}

TEST_F(Language, IsCachedUntilANewOneIsGiven) {
  StartWithIdentities({{"accepted_languages", "en,fi"}});
  EcbTestHost host("GET", "/page.zml");
  refptr<GHttpRequest> request = RequestWith(host, "Cookie: LANGUAGE=fi\r\n");
  EXPECT_EQ(request->GetLanguage(nullptr), "fi");
  refptr<GSession> session = Manager().Create(nullptr, 0, GStr("h"));
  session->Scope().SetVariable("language", refptr<ZenItem>(new ZenItem("en")).get(), false);
  request->SetSession(session, false);
  // The session now says "en", but the value found earlier is still returned.
  EXPECT_EQ(request->GetLanguage(nullptr), "fi") << "cached";
  // German is not in the accepted list, so it is not taken over; the answer is "en", no longer the
  // cached "fi".
  EXPECT_EQ(request->GetLanguage("DE"), "en") << "a new one is checked again";
  EXPECT_EQ(request->GetLanguage("fi"), "fi");
  request->Completed();
}

TEST_F(Language, CharsetFromSessionElseParameter) {
  StartWithIdentities({{"charset_header", "iso-8859-1"}});
  EcbTestHost host("GET", "/page.zml");
  refptr<GHttpRequest> plain = RequestWith(host, "");
  EXPECT_EQ(plain->GetCharset(), "iso-8859-1");
  // A charset set on the request overrides the parameter.
  plain->SetCharsetHeader(GStr("utf-8"));
  EXPECT_EQ(plain->GetCharset(), "utf-8");
  plain->Completed();

  EcbTestHost host2("GET", "/page.zml");
  refptr<GHttpRequest> with_session = RequestWith(host2, "");
  refptr<GSession> session = Manager().Create(nullptr, 0, GStr("h"));
  session->Scope().SetVariable("charset_header", refptr<ZenItem>(new ZenItem("koi8-r")).get(), false);
  with_session->SetSession(session, false);
  EXPECT_EQ(with_session->GetCharset(), "koi8-r");
  with_session->Completed();
}
