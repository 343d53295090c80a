// zinclude and zpage on the whole road of a request: the included page and
// its query, paths relative to the page the tag is written in, include
// cycles, and the caching, compression and log settings zpage gives the
// page and the request.
#include <gtest/gtest.h>

#include <string>

#include "engine/pages/tags/page/page_tags.h"
#include "tests/engine/pages/page_test_support.h"
#include "tests/engine/pages/serving/serve_page_fixture.h"
#include "tests/fakes/http_body_decoding.h"

namespace {

// <ztestrequest/> writes what zpage set on the request: "[tag=.. limit=..
// compression=..]".
class TestRequestTag : public TagClass<TestRequestTag, ZTag> {
 public:
  static constexpr TagSchema kSchema{"ZTestRequest", &ZTag::kSchema, {}};
  using TagClass::TagClass;
  // Shows the settings as they are when output reaches this tag, so in a page it has to stand
  // behind the zpage it reports on.
  void GenerateOutput(GHttpRequest& request) override {
    const ResponseOutput& output = request.GetOutput();
    request.WriteString(GStr::Format("[tag=%s limit=%d compression=%d]", request.GetLogTag().c_str(),
                                     output.GetETagLimitMs(), output.GetCompression()));
  }
};

class IncludePageTagsTest : public ServePageTest {
 protected:
  IncludePageTagsTest() {
    static constexpr TagEntry kTags[] = {{"ztestrequest", MakeTag<TestRequestTag>}};
    // Done before serving starts, so that the pages of the tests are parsed with the extra tag
    // known.
    RegisterTagFamily(kTags);
    StartServing();
  }
  // The cached object as the last request left it (a lookup that
  // validates would refresh it).
  refptr<GCacheObj> Unvalidated(const char* name) { return cache_.GetObj(name, nullptr, nullptr, true); }
};

// The body as the client reads it: chunks joined.
std::string Body(const EcbTestHost::Answer& answer) {
  // Without this the chunk sizes would stand between the pieces of text, and comparisons of whole
  // bodies would fail.
  return answer.headers.find("Transfer-Encoding: chunked") == std::string::npos ? answer.body : Dechunk(answer.body);
}

using IncludeTagTest = IncludePageTagsTest;
using PageTagRunTest = IncludePageTagsTest;

TEST_F(IncludeTagTest, APathIsTakenFromThePageTheTagIsWrittenIn) {
  // The names x.zml and part.zml each exist in two directories with different texts, so a path
  // resolved from the wrong place shows as wrong output and not merely as a missing file.
  WritePage("dir/sub/x.zml", "x a=${input::a} b=${input::b}");
  WritePage("x.zml", "top");
  WritePage("dir/lib/inc.zml", "inc(<zinclude file=\"part.zml\"/>)");
  WritePage("dir/lib/part.zml", "lib part");
  WritePage("dir/part.zml", "dir part");
  struct Case {
    const char* tag;
    const char* body;
  };
  // Only the first question mark begins the query: in "a=1?b=2" the second belongs to the value of
  // a, and b stays empty. From /dir, "./sub/../../x.zml" goes to /dir/sub, back to /dir, then to
  // the root, giving "top". For lib/inc.zml the inner part.zml is taken from /dir/lib, where
  // inc.zml lies; taken from the requested page it would say "dir part".
  const Case cases[] = {
      {"<zinclude file=\"sub/x.zml?a=1&b=2\"/>", "x a=1 b=2"},
      {"<zinclude src=\"sub/x.zml?a=1?b=2\"/>", "x a=1?b=2 b="},
      {"<zinclude file=\"../x.zml\"/>", "top"},
      {"<zinclude file=\"/x.zml\"/>", "top"},
      {"<zinclude file=\"./sub/../../x.zml\"/>", "top"},
      {"<zinclude file=\"${input::which}.zml\"/>", "dir part"},
      {"<zinclude file=\"lib/inc.zml\"/>", "inc(lib part)"},
  };
  int page = 0;
  for (const Case& c : cases) {
    // A page of its own each: a rewrite within the second would go unseen.
    const std::string name = "dir/page" + std::to_string(++page) + ".zml";
    // The brackets make stray output before or after the included text visible.
    WritePage(name, std::string("[") + c.tag + "]");
    // Each case is sent the query, but only the one whose file name is an expression uses it:
    // which=part makes the name part.zml.
    const EcbTestHost::Answer answer = Send(*Host("GET", "/" + name, "which=part"));
    EXPECT_EQ(answer.status, "200 OK") << c.tag;
    EXPECT_EQ(Body(answer), std::string("[") + c.body + "]") << c.tag;
  }
}

TEST_F(IncludeTagTest, AStaticFileIsIncludedAsItIs) {
  WritePage("style.css", "p { margin: 0 }");
  WritePage("page.zml", "<style><zinclude file=\"style.css\"/></style>");
  // Asking for identity keeps the response uncompressed, so the body can be compared as text.
  EXPECT_EQ(Body(Get("/page.zml", "Accept-Encoding: identity\r\n")), "<style>p { margin: 0 }</style>");
}

// The two pages include each other without end, so only the depth limit can stop them. The plain
// page requested afterwards shows that the server still answers once the nested includes have been
// unwound.
TEST_F(IncludeTagTest, ACycleStopsAtTheDepthLimitAndTheNextRequestIsAnswered) {
  WritePage("a.zml", "a<zinclude file=\"b.zml\"/>");
  WritePage("b.zml", "b<zinclude file=\"a.zml\"/>");
  const EcbTestHost::Answer answer = Get("/a.zml");
  EXPECT_EQ(answer.status.substr(0, 3), "500");
  const std::string body = Body(answer);
  EXPECT_NE(body.find("W013"), std::string::npos) << body.substr(0, 400);
  WritePage("plain.zml", "plain");
  EXPECT_EQ(Get("/plain.zml").body, "plain");
}

// The page exists: a file it includes that does not is the page's error at
// its tag, wherever the include stands.
TEST_F(IncludeTagTest, AMissingIncludeIsAnErrorOfTheIncludingPageAtItsLine) {
  WritePage("inc/outer.zml", "outer\n\n<zinclude file=\"gone.zml\"/>");
  struct Case {
    const char* page;
    const char* text;
    const char* named;  // the including page and line, and the file
  };
  // In the nested case the error names /inc/outer.zml, where the failing tag is written, and not
  // /nested.zml, which was requested.
  const Case cases[] = {
      {"page.zml", "a\n<zinclude file=\"/inc/nosuch.zml\"/>",
       "in file '/page.zml', line 2:<br>\nthe included file &#39;/inc/nosuch.zml&#39; was not found"},
      {"style.zml", "<style><zinclude file=\"nosuch.css\"/></style>",
       "in file '/style.zml', line 1:<br>\nthe included file &#39;/nosuch.css&#39; was not found"},
      {"nested.zml", "<zinclude file=\"inc/outer.zml\"/>",
       "in file '/inc/outer.zml', line 3:<br>\nthe included file &#39;/inc/gone.zml&#39; was not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    WritePage(c.page, c.text);
    const EcbTestHost::Answer answer = Get(std::string("/") + c.page);
    // The status is 500 and not 404, since the page that was asked for does exist.
    EXPECT_EQ(answer.status, "500 Fatal error");
    EXPECT_NE(Body(answer).find(c.named), std::string::npos) << Body(answer);
  }
}

TEST_F(IncludeTagTest, APathAboveTheRootIsRefused) {
  // The page lies in the root directory, so the very first "../" already climbs above it.
  WritePage("above.zml", "<zinclude file=\"../../etc/passwd\"/>");
  const EcbTestHost::Answer answer = Get("/above.zml");
  EXPECT_EQ(answer.status.substr(0, 3), "500");
  EXPECT_NE(Body(answer).find("S030"), std::string::npos);
}

TEST_F(IncludeTagTest, AnAbortedRequestResolvesNothing) {
  // A path climbing above the root would raise if it were resolved.
  const std::unique_ptr<GPageTree> tree = ParseTemplate("<zinclude file=\"../../../x.zml\"/>");
  ZInclude* include = FindTag<ZInclude>(*tree->GetRoot());
  ASSERT_NE(include, nullptr);
  EcbTestHost host("GET", "/t.zml");
  refptr<GHttpRequest> request = NewRequest(host);
  request->Abort(false, false);
  include->GenerateOutput(*request);
  EXPECT_EQ(host.Written(), "");
}

TEST_F(PageTagRunTest, DepsAreRecordedOneByOneAndDirtyingOneExpiresThePage) {
  // Commas, blanks and tabs all separate the names, and the surplus blanks make no empty entries:
  // three names come out, one to a line.
  WritePage("p.zml", "<zpage deps=\" a, b\tc \" etags=\"true\"/>text");
  const EcbTestHost::Answer first = Get("/p.zml");
  ASSERT_EQ(first.status, "200 OK");
  EXPECT_EQ(Model("/p.zml")->GetUses().str(), "a\nb\nc\n");
  // Skips the 6 characters of "ETag: " and takes 34: 32 hex digits and the two quotes around them.
  const std::string etag = first.headers.substr(first.headers.find("ETag: ") + 6, 34);
  EXPECT_EQ(Get("/p.zml", "If-None-Match: " + etag + "\r\n").status, "304 Not Modified");
  // No page called b exists; the name alone ties the page to it. The same tag that just gave 304
  // must now get the full page.
  cache_.SetDirty("b");
  EXPECT_EQ(Get("/p.zml", "If-None-Match: " + etag + "\r\n").status, "200 OK");
}

// A literal "false" beside etags="true" is refused as contradictory, while an expression that
// turns out false is accepted: the page is served without a tag and its cached object becomes not
// cacheable. With "manual" the tag stays.
TEST_F(PageTagRunTest, CacheableFalseWithETagsIsAConflictAndAFalseExpressionOnlyDropsTheTag) {
  WritePage("conflict.zml", "<zpage cacheable=\"false\" etags=\"true\"/>text");
  const EcbTestHost::Answer conflict = Get("/conflict.zml");
  EXPECT_NE(Body(conflict).find("no sense having cacheable=&quot;false&quot; and etags=&quot;true&quot; simultaneously"),
            std::string::npos)
      << conflict.body;
  WritePage("expression.zml", "<zpage cacheable=\"1 == 2\" etags=\"true\"/>text");
  const EcbTestHost::Answer expression = Get("/expression.zml");
  EXPECT_EQ(expression.status, "200 OK");
  EXPECT_EQ(expression.headers.find("ETag:"), std::string::npos) << expression.headers;
  EXPECT_EQ(Unvalidated("/expression.zml")->GetLoadState(), GCacheObj::kNotCacheable);
  WritePage("manual.zml", "<zpage cacheable=\"manual\" etags=\"true\"/>text");
  const EcbTestHost::Answer manual = Get("/manual.zml");
  EXPECT_NE(manual.headers.find("ETag: \""), std::string::npos) << manual.headers;
  EXPECT_EQ(Unvalidated("/manual.zml")->GetLoadState(), GCacheObj::kManual);
}

TEST_F(PageTagRunTest, CompressionDecidesWhetherATextPageIsCompressed) {
  struct Case {
    const char* attribute;
    bool gzip;
  };
  // Leaving the attribute out acts like "true", and an expression that comes out false acts like
  // the literal "false".
  const Case cases[] = {
      {"", true}, {" compression=\"false\"", false}, {" compression=\"1 == 2\"", false}, {" compression=\"true\"", true}};
  std::string text;
  // These 200 similar lines make 1690 bytes of text. The zpage tag in front writes nothing itself,
  // so the decoded body must equal them exactly.
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
  int page = 0;
  for (const Case& c : cases) {
    const std::string name = "c" + std::to_string(++page) + ".zml";
    WritePage(name, std::string("<zpage") + c.attribute + "/>" + text);
    const EcbTestHost::Answer answer = Get("/" + name, "Accept-Encoding: gzip\r\n");
    const bool gzip = answer.headers.find("Content-Encoding: gzip") != std::string::npos;
    EXPECT_EQ(gzip, c.gzip) << c.attribute;
    const std::string body = Body(answer);
    // The chunks are joined before unpacking, since compression lies inside the transfer encoding.
    // Comparing within EXPECT_TRUE keeps a failure from printing the whole text twice.
    EXPECT_TRUE((gzip ? Gunzip(body) : body) == text) << c.attribute;
  }
}

TEST_F(PageTagRunTest, TheLogTagTheETagTimeLimitAndTheExpiryReachRequestAndPage) {
  WritePage("t.zml",
            "<zpage logtag=\"index-${input::x}\" etag_timeout=\"2.9\" compression=\"false\""
            " expires=\"date_from_parts(2031, 1, 2)\"/><ztestrequest/>");
  // The log tag is evaluated with the query of the request, giving index-7. The limit 2.9 is cut
  // to 2, not rounded, and switching compression off shows as -1.
  EXPECT_EQ(Send(*Host("GET", "/t.zml", "x=7")).body, "[tag=index-7 limit=2 compression=-1]");
  EXPECT_NE(Model("/t.zml")->GetExpiresText().Find("2031"), -1) << Model("/t.zml")->GetExpiresText().str();
  // The product is 1000000000000, beyond what an int holds, so the limit stops at 2147483647 and
  // does not wrap. Compression, not set here, reads 0.
  WritePage("big.zml", "<zpage etag_timeout=\"1000000 * 1000000\"/><ztestrequest/>");
  EXPECT_EQ(Get("/big.zml").body, "[tag= limit=2147483647 compression=0]");
  // The inner quotes make the value a string expression, which cannot serve as a number and is
  // reported in the page.
  WritePage("bad.zml", "<zpage etag_timeout=\"'soon'\"/>");
  EXPECT_NE(Body(Get("/bad.zml")).find("must evaluate to a number"), std::string::npos);
}

}  // namespace
