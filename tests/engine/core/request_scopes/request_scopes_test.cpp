/*
 * Checks what the request, global and param scopes answer when templates refer to them, and which
 * names they let a template set. The fixture pushes the three scopes on the thread's own request,
 * which evaluates the text, while the request scope answers for a second request built from the
 * test's host. Most checks go through the expansion and compare text; some ask a scope object
 * directly, because an unknown name gives an error in one way and an empty answer in the other.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/request_scopes/gglobal_scope.h"
#include "engine/core/request_scopes/gparam_scope.h"
#include "engine/core/request_scopes/greq_scope.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/expand/reference_expansion.h"
#include "tests/engine/core/request/session_request_fixture.h"

// Runs `text` with its ${...} references on the request; the code of the
// error it raises, "" when none, and the expanded text in `out`.
std::string Expand(GHttpRequest& request, const char* text, std::string* out = nullptr) {
  // Errors are thrown as pointers, so the handler takes ownership and frees the object after
  // reading it. The result is code, space, message, which lets the tests compare the start of it.
  try {
    const GStr expanded = ExpandVariables(request, GStr(text));
    if (out) *out = expanded.c_str();
    return "";
  } catch (GFatalExc* raised) {
    const std::unique_ptr<GFatalExc> owned(raised);
    raised->Uncount();
    return std::string(raised->GetError()->GetCode().str()) + " " + raised->GetError()->ToString().c_str();
  }
}

// Templates run on the thread's current request (here its request without
// control block); its scopes answer for the request of the test's host.
class ReqScope : public SessionRequestTest {
 protected:
  refptr<GHttpRequest> Request(EcbTestHost& host, const std::string& headers = "") {
    refptr<GHttpRequest> request = RequestWith(host, headers);
    // The evaluating request is kept in the fixture so that Value can expand on it; it is not the
    // request that is returned.
    evaluator_ = dynamic_cast<GHttpRequest*>(global_->GetThread(true)->GetReq().get());
    evaluator_->PushScope(new GGlobalScope());
    evaluator_->PushScope(new GReqScope(request.get(), false, false));
    // With both flags true a missing parameter raises an error; the lenient scope in the
    // ParamScope test passes false for both and gets null instead.
    evaluator_->PushScope(new GParamScope("param", true, true));
    return request;
  }
  // The request argument is not used: the text is expanded on evaluator_, whose request scope
  // already points at the request of the test. An error comes back as "error " and its code, so 11
  // characters cover "error S027 ".
  std::string Value(GHttpRequest&, const char* reference) {
    std::string out;
    const std::string error = Expand(*evaluator_, reference, &out);
    return error.empty() ? out : "error " + error;
  }
  refptr<GHttpRequest> evaluator_;
};

TEST_F(ReqScope, FactsOfTheRequest) {
  StartWithIdentities({{"charset_header", "utf-8"}});
  EcbTestHost host("gEt", "/page.zml", "a=1");
  refptr<GHttpRequest> request = Request(host, "Accept-Language: fi\r\n");
  // The method keeps the case it was sent in, while scope and variable names match in any case.
  // The url is the script, path and query joined: /app + /page.zml + ?a=1. Without an identity
  // both userid and groups are 0.
  struct Case {
    const char* reference;
    std::string value;
  } cases[] = {
      {"${request::status}", "0"},
      {"${request::method}", "gEt"},
      {"${request::script}", "/app"},
      {"${request::url}", "/app/page.zml?a=1"},
      {"${request::remote_host}", "192.0.2.7"},
      {"${request::path}", "/page.zml"},
      {"${request::querystring}", "a=1"},
      {"${request::language}", "fi"},
      {"${request::charset_header}", "utf-8"},
      {"${request::userid}", "0"},
      {"${request::groups}", "0"},
      {"${request::errorlevel}", "0"},
      {"${REQUEST::Method}", "gEt"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(*request, c.reference), c.value) << c.reference;
  EXPECT_EQ(Value(*request, "[${request::path_info}]"), "[]") << "empty until a page server records one";
  request->SetPagePathInfo(GStr("/import.zml"));
  EXPECT_EQ(Value(*request, "${request::path_info}"), "/import.zml");
  request->Completed();
}

TEST_F(ReqScope, IdentityFactsAndTheSettableNames) {
  StartWithIdentities();
  EcbTestHost host("GET", "/page.zml");
  refptr<GHttpRequest> request = Request(host);
  request->SetIdentity(new FakeIdentityNode(12, "ann", "user", "4,5"));
  // The identity's own id leads its group list: 12 before "4,5" gives "12,4,5".
  EXPECT_EQ(Value(*request, "${request::userid}/${request::username}/${request::groups}"), "12/ann/12,4,5");

  // An assignment expands to nothing, so the result is just the value read after it. The level is
  // cut to a whole number, 2.9 to 2.
  EXPECT_EQ(Value(*request, "${request::errorlevel = 2.9}${request::errorlevel}"), "2");
  EXPECT_EQ(request->GetErrorLevel(), 2);
  // The name that is set is charset, the one that shows the effect is charset_header.
  EXPECT_EQ(Value(*request, "${request::charset = 'koi8-r'}${request::charset_header}"), "koi8-r");
  // The language is stored in lower case.
  EXPECT_EQ(Value(*request, "${request::language = 'SV'}${request::language}"), "sv");
  request->Completed();
}

TEST_F(ReqScope, RefusedAndUnknownNames) {
  StartWithIdentities();
  EcbTestHost host("GET", "/page.zml");
  refptr<GHttpRequest> request = Request(host);
  EXPECT_NE(Value(*request, "${request::status = 404}").find("not modifiable"), std::string::npos);
  // The refused assignment must also leave the value as it was.
  EXPECT_EQ(Value(*request, "${request::status}"), "0");
  EXPECT_EQ(Value(*request, "${request::nosuch}").substr(0, 11), "error S027 ");
  GReqScope lenient_scope(request.get(), false, false);
  // Asked directly, the scope does not raise: an unknown name gives an item of undefined type, not
  // a null. A scope without a request gives null even for a known name.
  refptr<ZenItem> lenient = lenient_scope.GetVariable("nosuch", -1);
  ASSERT_NE(lenient, nullptr);
  EXPECT_EQ(lenient->GetType(), ZEN_UNDEF);
  EXPECT_EQ(GReqScope(nullptr, false, false).GetVariable("status", 0), nullptr);
  request->Completed();
}

TEST_F(ReqScope, TheBody) {
  StartWithIdentities();
  EcbTestHost host("POST", "/page.zml");
  host.SetContentType("text/plain");
  host.SetBody("abc");
  refptr<GHttpRequest> request = Request(host);
  EXPECT_EQ(Value(*request, "${request::content_type}"), "text/plain");
  GReqScope scope(request.get(), false, false);
  refptr<ZenItem> body = scope.GetVariable("post_data", 0);
  // The length is asserted first because the next line reads exactly 3 bytes from the binary data.
  ASSERT_EQ(body->GetBinaryLength(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(body->GetBinaryData()), 3), "abc");
  EXPECT_EQ(Value(*request, "${request::post_data_length} ${request::post_data_read}"), "3 3");
  request->Completed();
}

// Adds nothing to the fixture; it only gives the tests of this scope a suite name of their own.
class GlobalScope : public ReqScope {};

TEST_F(GlobalScope, FactsOfTheEngineAndNoStores) {
  StartWithIdentities();
  EcbTestHost host("GET", "/page.zml");
  refptr<GHttpRequest> request = Request(host);
  // 197138 is 0x30212: the parts of 3.2.12 stand as hex digit pairs, so the 12 is 0x12 and not
  // twelve.
  EXPECT_EQ(Value(*request, "${global::version} ${global::versionnum} ${global::title}"), "3.2.12 197138 Strovane");
  EXPECT_EQ(Value(*request, "${global::logdir}"), log_dir().string());
  EXPECT_EQ(Value(*request, "${global::requests}"), std::to_string(global_->GetRequestCount()));
  EXPECT_EQ(Value(*request, "${global::dbsource}"), "MAINDSN");
  refptr<ZenItem> started = GGlobalScope().GetVariable("started", 0);
  ASSERT_NE(started->GetDateTime(), nullptr);
  // The start time is converted through the same GDateTime class, then day and seconds are
  // compared apart.
  GDateTime expected;
  expected.SetTime(global_->GetStartTime());
  EXPECT_EQ(started->GetDateTime()->GetDayNumber(), expected.GetDayNumber());
  EXPECT_EQ(started->GetDateTime()->GetSeconds(), expected.GetSeconds());
  EXPECT_NE(Value(*request, "${global::title = 'x'}").find("not modifiable"), std::string::npos);
  EXPECT_EQ(Value(*request, "${global::nosuch}").substr(0, 11), "error S027 ");
  EXPECT_EQ(GGlobalScope().GetVariable("nosuch", -1)->GetType(), ZEN_UNDEF);
  request->Completed();
}

class ParamScope : public ReqScope {};

TEST_F(ParamScope, ParametersAreReadOnlyAndStrictWhenAsked) {
  StartWithIdentities({{"colour", "blue"}});
  EcbTestHost host("GET", "/page.zml");
  refptr<GHttpRequest> request = Request(host);
  EXPECT_EQ(Value(*request, "${param::colour}"), "blue");
  EXPECT_EQ(Value(*request, "${param::COLOUR}"), "blue");
  const std::string missing = Value(*request, "${param::x}");
  EXPECT_EQ(missing.substr(0, 11), "error S041 ") << missing;
  EXPECT_NE(Value(*request, "${param::colour = 'red'}").find("not modifiable"), std::string::npos);
  GParamScope lenient("param", false, false);
  EXPECT_EQ(lenient.GetVariable("x", 0), nullptr);
  // The temporary refptr lives until the end of the full expression, so the raw pointer is valid
  // during the call. Outside the expansion a refused store is reported by false, not by an error.
  EXPECT_FALSE(lenient.SetVariable("colour", refptr<ZenItem>(new ZenItem("red")).get(), true));
  EXPECT_EQ(Value(*request, "${param::colour}"), "blue");
  request->Completed();
}
