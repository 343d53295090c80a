// Pages served as the request's own: answers from the client's cache, the
// scope chain and its strictness, the query and posted forms, and the
// caching headers.
#include <gtest/gtest.h>

#include "engine/core/response/response_headers.h"
#include "engine/pages/serving/client_cache.h"
#include "engine/pages/serving/url_resource.h"
#include "tests/engine/pages/serving/serve_page_fixture.h"

namespace {

// Sends requests through the engine to a test host and compares the answers with tables of cases.
// The fixtures start the application, write pages into its source directory and set page options
// or counters through the page's model, which is the object the engine serves from. The 304
// fixture serves its page once in full, then gives the model two entity tags for later requests to
// match. Tests that change a model or restart the application rely on the cache belonging to the
// base fixture, not to the application.
class ServePageTest304 : public ServePageTest {
 protected:
  ServePageTest304() {
    StartServing();
    WritePage("p.zml", "the page");
    EXPECT_EQ(Get("/p.zml").body, "the page");
    model_ = Model("/p.zml");
    model_->AddETag("\"abc\"");
    model_->AddETag("\"def\"");
  }
  // Counted from the page's own change time, negative for earlier, so the cases hold whenever the
  // file was written.
  std::string DateFromChange(int64_t seconds) {
    return response_headers::HttpDateText(model_->GetChangedTime() + seconds).str();
  }

  refptr<GPageModel> model_;
};

TEST_F(ServePageTest304, AClientHoldingTheCurrentPageIsAnsweredWithoutRunningIt) {
  struct Case {
    const char* method;
    std::string headers;
    const char* status;
    const char* etag;  // the "ETag" answered with a 304
  };
  // A tag matches whole: "ab" does not match "abc", and an unquoted x or a lone quote matches
  // nothing. A weak tag matches and is sent back with its W/ prefix. The no-cache request headers,
  // in whatever letter case, and the POST method make the page run although the tag fits.
  const Case cases[] = {
      {"GET", "If-None-Match: \"def\"\r\n", "304 Not Modified", "\"def\""},
      {"HEAD", "If-None-Match: \"x\", W/\"abc\"\r\n", "304 Not Modified", "W/\"abc\""},
      {"GET", "If-None-Match: \"def\"\r\nCache-Control: No-Cache\r\n", "200 OK", nullptr},
      {"GET", "If-None-Match: \"def\"\r\nPragma: no-cache\r\n", "200 OK", nullptr},
      {"POST", "If-None-Match: \"def\"\r\n", "200 OK", nullptr},
      {"GET", "If-None-Match: x,\r\n", "200 OK", nullptr},
      {"GET", "If-None-Match: \"\r\n", "200 OK", nullptr},
      {"GET", "If-None-Match: \"ab\"\r\n", "200 OK", nullptr},
      {"GET", "If-Modified-Since: " + DateFromChange(-60) + "\r\n", "200 OK", nullptr},
      {"GET", "If-Modified-Since: " + DateFromChange(60) + "\r\n", "304 Not Modified", nullptr},
      {"GET", "If-Modified-Since: not a date\r\n", "200 OK", nullptr},
      // An entity-tag list that does not match decides: the date is not asked.
      {"GET", "If-None-Match: \"zzz\"\r\nIf-Modified-Since: " + DateFromChange(60) + "\r\n", "200 OK", nullptr},
  };
  for (const Case& c : cases) {
    // Both counters keep growing from case to case, so each case compares with the values just
    // before its own request.
    const uint64_t runs = model_->GetRuns();
    const uint64_t hits = model_->GetCacheHits();
    const EcbTestHost::Answer answer = Send(*Host(c.method, "/p.zml", "", c.headers));
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.headers;
    const bool not_modified = std::string(c.status) == "304 Not Modified";
    // A request adds one to exactly one of the two counters: a 304 is a cache hit and no run, a
    // 200 is a run and no hit.
    EXPECT_EQ(model_->GetRuns(), runs + (not_modified ? 0 : 1)) << c.headers;
    EXPECT_EQ(model_->GetCacheHits(), hits + (not_modified ? 1 : 0)) << c.headers;
    if (not_modified) {
      EXPECT_EQ(answer.body, "") << c.headers;
    } else if (std::string(c.method) != "HEAD") {
      EXPECT_EQ(answer.body, "the page") << c.headers;
    }
    // Null for a 304 won by date, where no tag was sent to be echoed.
    if (c.etag) {
      EXPECT_NE(answer.headers.find(std::string("ETag: ") + c.etag + "\r\n"), std::string::npos) << answer.headers;
    }
  }
}

// Asks ClientCopyIsCurrent directly, without serving the page, so the session's start can be set
// to the second.
TEST_F(ServePageTest304, ADateBeforeTheSessionsStartIsNotCurrent) {
  EcbTestHost host("GET", "/p.zml");
  host.SetHeaders("If-Modified-Since: " + DateFromChange(60) + "\r\n");
  refptr<GHttpRequest> request = NewRequest(host);
  // The date sent by the client must be read into the request before the check can see it.
  request->ReadHeaders();
  const int64_t changed = model_->GetChangedTime();
  struct Case {
    const char* id;
    int64_t created;  // after the page's change
    bool current;
  };
  // The client's date is the change plus 60. A session begun at plus 30 or exactly plus 60 leaves
  // the copy current, one begun at plus 120 makes it stale, and a session with an empty id does
  // not count, whatever its start.
  const Case cases[] = {{"s1", 30, true}, {"s1", 60, true}, {"s1", 120, false}, {"", 120, true}};
  for (const Case& c : cases) {
    refptr<GSession> session = new GSession(*global_, c.id, "key", nullptr, 0, GStr("127.0.0.1"), changed + c.created);
    request->RestoreSession(session);
    EXPECT_EQ(ClientCopyIsCurrent(*request, *model_), c.current) << c.id << " " << c.created;
  }
  request->RestoreSession(nullptr);
}

TEST_F(ServePageTest304, APageThatIsNotCacheableOrExpiredAlwaysRuns) {
  // This tag is one of the model's own and would bring a 304 if the page were cacheable and not
  // expired.
  const std::string headers = "If-None-Match: \"abc\"\r\n";
  model_->SetCacheable(GCacheObj::kManual);
  EXPECT_EQ(Send(*Host("GET", "/p.zml", "", headers)).status, "200 OK");
  // Made cacheable again, so that only the expiry can cause the second 200.
  model_->SetCacheable(GCacheObj::kCacheable);
  model_->SetExpired(false);
  EXPECT_EQ(Send(*Host("GET", "/p.zml", "", headers)).status, "200 OK");
}

// Starts nothing by itself, because each case starts the application with parameters of its own.
class ServePageScopes : public ServePageTest {};

TEST_F(ServePageScopes, TheScopeChainAndItsStrictnessFollowParametersAndPageOptions) {
  // strict_varscopes marks every scope from application down to var. strict_inputscope then
  // decides for input alone, so "0" takes the mark off input and leaves the others. A page option
  // outweighs the parameter: kOff clears session to var, while application, which is not the
  // page's, stays strict.
  struct Case {
    std::map<std::string, std::string> params;
    PageOption strict_option;
    PageOption strict_input_option;
    const char* scopes;
  };
  // The application scope is the core's, strict by the parameter alone.
  const Case cases[] = {
      {{}, PageOption::kUnset, PageOption::kUnset, "global application session request input param= handler var"},
      {{{"strict_varscopes", "1"}}, PageOption::kUnset, PageOption::kUnset,
       "global application! session! request! input! param!= handler! var!"},
      {{{"strict_varscopes", "1"}}, PageOption::kOff, PageOption::kUnset,
       "global application! session request input param= handler var"},
      {{{"strict_varscopes", "1"}, {"strict_inputscope", "0"}}, PageOption::kUnset, PageOption::kUnset,
       "global application! session! request! input param!= handler! var!"},
      {{{"strict_inputscope", "1"}, {"readonly_inputscope", "1"}}, PageOption::kUnset, PageOption::kUnset,
       "global application session request input!= param= handler var"},
      {{{"strict_inputscope", "yes"}}, PageOption::kUnset, PageOption::kOn,
       "global application session request input! param= handler var"},
  };
  for (const Case& c : cases) {
    StartServing(c.params);
    WritePage("scopes.zml", "<ztestscopes/>");
    // Fetched before the request, so that the options are in place when the scopes are built for
    // the run.
    refptr<GPageModel> model = Model("/scopes.zml");
    model->GetMaster()->strict_scopes = c.strict_option;
    model->GetMaster()->strict_input = c.strict_input_option;
    EXPECT_EQ(Get("/scopes.zml").body, c.scopes) << c.params.size();
    // The cache outlives the restart in StartServing, so the model is dropped here and the next
    // case does not meet one with this case's options.
    model->RemoveFromCache();
  }
}

class ServePageInput : public ServePageTest {
 protected:
  ServePageInput() { StartServing(); }

  // The query q=query goes along with every body, so each test also sees that posting does not
  // displace the query's variables.
  EcbTestHost::Answer Post(const std::string& content_type, const std::string& body) {
    std::unique_ptr<EcbTestHost> host = Host("POST", "/form.zml", "q=query");
    host->SetContentType(content_type);
    host->SetBody(body);
    return Send(*host);
  }
};

TEST_F(ServePageInput, TheQueryAndPostedFormsFillInput) {
  WritePage("form.zml", "q=${input::q} a=${input::a} b=${input::b}");
  // Each part is a header, an empty line and the value; the closing boundary carries two more
  // dashes.
  const std::string multipart =
      "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nfirst\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\nsecond\r\n--XyZ--\r\n";
  struct Case {
    const char* content_type;
    std::string body;
    const char* page;
  };
  // The content type is matched without regard to letter case, parameters may follow it, and the
  // boundary may be quoted.
  const Case cases[] = {
      {"application/x-www-form-urlencoded", "a=1&b=2", "q=query a=1 b=2"},
      {"Application/X-WWW-Form-Urlencoded; charset=utf-8", "a=1&b=2", "q=query a=1 b=2"},
      {"multipart/form-data; boundary=XyZ", multipart, "q=query a=first b=second"},
      {"multipart/form-data; boundary=XyZ; charset=utf-8", multipart, "q=query a=first b=second"},
      {"Multipart/Form-Data; boundary=\"XyZ\"", multipart, "q=query a=first b=second"},
  };
  for (const Case& c : cases) EXPECT_EQ(Post(c.content_type, c.body).body, c.page) << c.content_type;
}

TEST_F(ServePageInput, BodiesThatAreNotFormsAreLeftToThePage) {
  // Asking for a only when it is defined keeps the page from reading an unset variable. Had the
  // body been taken for a form, the answer would end in "a=1".
  WritePage("form.zml", "q=${input::q} a=<zif cond=\"defined(input::a)\">${input::a}</zif>");
  for (const char* type : {"text/plain", "application/tarvo-import", "", "application/json"}) {
    EXPECT_EQ(Post(type, "a=1").body, "q=query a=") << type;
  }
}

TEST_F(ServePageInput, AMultipartFormWithoutBoundaryIsLoggedAndThePageRuns) {
  WritePage("form.zml", "q=${input::q}");
  // The body looks like a multipart form, but without a boundary in the content type it cannot be
  // split. The request still succeeds with the query's variables, and only the log tells of it.
  const EcbTestHost::Answer answer = Post("multipart/form-data", "--XyZ\r\n");
  EXPECT_EQ(answer.status, "200 OK");
  EXPECT_EQ(answer.body, "q=query");
  EXPECT_NE(EngineLog().find("Error: [content-type: multipart/form-data] No 'boundary' argument !"),
            std::string::npos);
}

class ServePageHeaders : public ServePageTest {
 protected:
  ServePageHeaders() {
    StartServing();
    WritePage("p.zml", "page");
  }
};

TEST_F(ServePageHeaders, CachingHeadersFollowTheProtocol) {
  WritePage("p.zml", "<ztestheader name=\"Content-Type|Cache-Control|Pragma\"/>");
  struct Case {
    const char* protocol;
    const char* https;  // null: not set
    const char* page;   // what the page sees
  };
  const Case cases[] = {
      {"HTTP/1.1", nullptr, "text/html|private, must-revalidate, max-age=0|-"},
      {"HTTP/1.1", "on", "text/html|private, must-revalidate, max-age=0|-"},
      {"HTTP/1.0", nullptr, "text/html|-|no-cache"},
      {"HTTP/1.0", "off", "text/html|-|no-cache"},
      {"HTTP/1.0", "ON", "text/html|-|-"},
      {"garbage", nullptr, "text/html|-|no-cache"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<EcbTestHost> host = Host("GET", "/p.zml");
    // Replaces the HTTP/1.1 that Host has already set.
    host->SetVariable("SERVER_PROTOCOL", c.protocol);
    if (c.https) host->SetVariable("HTTPS", c.https);
    const EcbTestHost::Answer answer = Send(*host);
    EXPECT_EQ(answer.body, c.page) << c.protocol << " " << (c.https ? c.https : "-");
    // The client gets what the page saw (a page without its own expiry
    // date answers "Cache-Control: private, max-age=0").
    EXPECT_EQ(answer.headers.find("Pragma: no-cache\r\n") != std::string::npos,
              std::string(c.page).ends_with("no-cache"))
        << answer.headers;
  }
}

}  // namespace
