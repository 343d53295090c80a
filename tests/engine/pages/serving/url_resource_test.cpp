// Request paths resolved to resources and run: types, the physical file,
// forbidden paths, directories, directory handlers and includes.
#include <gtest/gtest.h>

#include "engine/pages/serving/url_resource.h"
#include "tests/engine/pages/serving/serve_page_fixture.h"

namespace {

// Checks how a URL path becomes a resource and what running that resource answers. Some tests
// build a UrlResource on a request and read its path, type, physical file or existence; the others
// write pages below the source directory and send whole requests, comparing status and body.
// Serving starts in the constructor, so it is up before a test body writes its pages.
class UrlResourceTest : public ServePageTest {
 protected:
  UrlResourceTest() { StartServing(); }
};

// No page is written here, so the types cannot come from files. The path is cut after the first
// page extension: /a.zml/x/y gives /a.zml with path info /x/y, and /d.zml/b.zul stays a page
// although .zul follows. A module path keeps its tail and gains a slash when it has none.
// /AUTOIMAGE/ is not taken for /autoimage/, though .ZML, .ZUL and .BAK count in capitals.
TEST_F(UrlResourceTest, TheTypeComesFromThePathAlone) {
  struct Case {
    const char* path;
    const char* resolved;
    const char* path_info;
    ResourceCode code;
  };
  const Case cases[] = {
      {"/shop/", "/shop/index.zml", "", ResourceCode::kPage},
      {"", "index.zml", "", ResourceCode::kPage},
      {"/a.zml/x/y", "/a.zml", "/x/y", ResourceCode::kPage},
      {"/a.ZML", "/a.ZML", "", ResourceCode::kPage},
      {"/a.zmlx", "/a.zmlx", "", ResourceCode::kStaticFile},
      {"/d.zml/b.zul", "/d.zml", "/b.zul", ResourceCode::kPage},
      {"/m.zul", "/m.zul/", "", ResourceCode::kModule},
      {"/m.ZUL/item", "/m.ZUL/item", "", ResourceCode::kModule},
      {"/backup.BAK", "/backup.BAK", "", ResourceCode::kForbidden},
      {"/x.xsl", "/x.xsl", "", ResourceCode::kXmlFile},
      {"/v1.2/readme", "/v1.2/readme", "", ResourceCode::kStaticFile},
      {"/autoimage/button", "/autoimage/button", "", ResourceCode::kAutoImage},
      {"/AUTOIMAGE/button", "/AUTOIMAGE/button", "", ResourceCode::kStaticFile},
  };
  EcbTestHost host;
  refptr<GHttpRequest> request = NewRequest(host);
  for (const Case& c : cases) {
    UrlResource resource(*request, GStr(c.path), false, nullptr);
    EXPECT_EQ(resource.GetPath().str(), c.resolved) << c.path;
    EXPECT_EQ(resource.GetPathInfo().str(), c.path_info) << c.path;
    EXPECT_EQ(resource.GetType().code, c.code) << c.path;
  }
}

TEST_F(UrlResourceTest, ThePhysicalFileIsFoundInAnyCase) {
  WritePage("Shop/Index.zml", "shop");
  EcbTestHost host;
  refptr<GHttpRequest> request = NewRequest(host);
  // The directory path first gains index.zml, then matches the file without regard to case; the
  // result carries the spelling on disk, not the one asked for.
  EXPECT_EQ(UrlResource(*request, GStr("/shop/"), false, nullptr).GetPhysicalFile().str(),
            environment_.source + "/Shop/Index.zml");
  EXPECT_EQ(UrlResource(*request, GStr("/none.zml"), false, nullptr).GetPhysicalFile().str(), "");
  EXPECT_EQ(Get("/shop/").body, "shop");
}

TEST_F(UrlResourceTest, AResourceExistsWithItsFileOrAnObjectInTheCache) {
  WritePage("here.zml", "here");
  EcbTestHost host;
  refptr<GHttpRequest> request = NewRequest(host);
  EXPECT_TRUE(UrlResource(*request, GStr("/here.zml"), true, nullptr).Exists());
  EXPECT_FALSE(UrlResource(*request, GStr("/virtual.zml"), true, nullptr).Exists());
  // The same path was missing one line earlier and still has no file, so only the cached model can
  // make it exist.
  cache_.InsertObj(new GPageModel("/virtual.zml", nullptr));
  EXPECT_TRUE(UrlResource(*request, GStr("/virtual.zml"), true, nullptr).Exists());
}

TEST_F(UrlResourceTest, ClientsAreAnsweredByTheResourcesType) {
  WritePage("report.zml", "report${request::path_info}");
  WritePage("shop/index.zml", "shop");
  WritePage("_lib.zml", "library");
  WritePage("old.bak", "old");
  struct Case {
    const char* path;
    const char* status;
    const char* body_part;
  };
  // _lib.zml and old.bak are on disk, so their 403 comes from the name; none.zml has neither a
  // file nor a handler and gets 404.
  const Case cases[] = {
      {"/report.zml/2024/05", "200 OK", "report/2024/05"},
      {"/REPORT.ZML", "200 OK", "report"},
      {"/shop/", "200 OK", "shop"},
      {"/_lib.zml", "403 Forbidden", "/_lib.zml"},
      {"/old.bak", "403 Forbidden", "/old.bak"},
      {"/none.zml", "404 Not Found", "/none.zml"},
  };
  for (const Case& c : cases) {
    const EcbTestHost::Answer answer = Get(c.path);
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_NE(answer.body.find(c.body_part), std::string::npos) << c.path << ": " << answer.body;
  }
}

// Copies that editors, patch tools and people leave beside a page hold its
// source; served raw they would show it.
TEST_F(UrlResourceTest, CopiesLeftBesideAPageAreForbidden) {
  // Control case: with .txt last, the .old inside the name does not forbid the file.
  WritePage("release.old.txt", "notes");
  EXPECT_EQ(Get("/release.old.txt").body, "notes");
  for (const char* copy : {"login.zml.orig", "login.zml.OLD", "login.zml.rej", ".login.zml.swp", "login.zml~"}) {
    // Each copy really exists, so its source could show up in the answer; the word secret would
    // give it away.
    WritePage(copy, "<zsql query=\"select secret\"/>");
    const std::string path = std::string("/") + copy;
    const EcbTestHost::Answer answer = Get(path);
    EXPECT_EQ(answer.status, "403 Forbidden") << path;
    EXPECT_EQ(answer.body.find("secret"), std::string::npos) << path << ": " << answer.body;
  }
}

TEST_F(UrlResourceTest, ADirectoryIsRedirectedToItsPathWithASlash) {
  WritePage("shop/index.zml", "shop");
  const EcbTestHost::Answer answer = Get("/shop");
  EXPECT_EQ(answer.status, "302 Moved");
  // The match runs to the line end, so the location must stop right after the added slash.
  EXPECT_NE(answer.headers.find("Location: /app/shop/\r\n"), std::string::npos) << answer.headers;
}

TEST_F(UrlResourceTest, PathsLeavingTheSourceDirectoryAreForbiddenWhoeverMadeThem) {
  WritePage("secret.zml", "secret");
  EcbTestHost host;
  refptr<GHttpRequest> request = NewRequest(host);
  // The first path would fold back to the existing /secret.zml, yet it is refused for its .. step.
  // The explicit length 8 keeps the characters after the NUL, where a plain C string would end at
  // /a.
  for (const GStr& path : {GStr("/a/../secret.zml"), GStr("/a/..\\secret.zml"), GStr("/.."), GStr("/a\0b.zml", 8)}) {
    UrlResource resource(*request, path, true, nullptr);
    EXPECT_FALSE(resource.Exists()) << path.c_str();
    EXPECT_EQ(RaisedCode([&] { resource.Run(); }), "H016") << path.c_str();
  }
}

TEST_F(UrlResourceTest, AMissingPageGoesToTheNearestDirectoryHandler) {
  WritePage("a/_dhandler.zml", "handler of a${request::path_info}");
  WritePage("a/b/_dhandler.zml", "<zif cond=\"broken\">");  // skipped: it does not load
  // The broken handler in a/b is passed over for the one in a, whose path info is what follows its
  // own directory: /b/c.zml.
  EXPECT_EQ(Get("/a/b/c.zml").body, "handler of a/b/c.zml");
  EXPECT_EQ(Get("/a/x/").body, "handler of a/x/index.zml");
  EXPECT_EQ(Get("/a/sheet.css").body, "handler of a/sheet.css");
  const EcbTestHost::Answer without = Get("/b/c.zml");
  EXPECT_EQ(without.status, "404 Not Found");
  EXPECT_NE(without.body.find("/b/c.zml"), std::string::npos);
}

TEST_F(UrlResourceTest, AMissingIncludedPageIsHandledInsideTheIncludingPage) {
  WritePage("a/_dhandler.zml", "[handler of a${request::path_info} x=${input::x}]");
  WritePage("outer.zml", "<ztestinclude file=\"/a/gone.zml\" query=\"x=2\"/>rest of the page");
  // The handler sees the include's x=2 and the path below a; afterwards x and y print as - because
  // the outer request had neither.
  EXPECT_EQ(Get("/outer.zml").body, "[handler of a/gone.zml x=2][after x=- y=-]rest of the page");
}

TEST_F(UrlResourceTest, AHandlerAtTheRootTakesEveryMissingPath) {
  WritePage("_dhandler.zml", "root handler${request::path_info}");
  EXPECT_EQ(Get("/x/y.zml").body, "root handler/x/y.zml");
}

TEST_F(UrlResourceTest, APageThatDoesNotParseIsAnsweredWithItsErrorUnlessAHandlerTakesThePath) {
  WritePage("broken.zml", "line one\n<zif cond=\"1\">");
  const EcbTestHost::Answer answer = Get("/broken.zml");
  EXPECT_EQ(answer.status.substr(0, 3), "500") << answer.status;
  EXPECT_NE(answer.body.find("broken.zml"), std::string::npos) << answer.body;
}

TEST_F(UrlResourceTest, AnIncludeSetsItsQueryInInputAndRestoresIt) {
  WritePage("outer.zml", "<ztestinclude file=\"/_inner.zml\" query=\"x=2&y=3\"/>");
  WritePage("_inner.zml", "[inner x=${input::x} y=${input::y}]");
  // After the include y must be gone, not left at 3, and x must be back at the request's own 1.
  EXPECT_EQ(Send(*Host("GET", "/outer.zml", "x=1")).body, "[inner x=2 y=3][after x=1 y=-]");
}

TEST_F(UrlResourceTest, AnIncludeRestoresInputWhenTheIncludedPageFails) {
  WritePage("outer.zml", "<ztestinclude file=\"/_failing.zml\" query=\"x=2&y=3\"/>");
  WritePage("_failing.zml", "[inner x=${input::x}]${no_such_function()}");
  const std::string body = Send(*Host("GET", "/outer.zml", "x=1")).body;
  // Anchored at 0: what the inner page wrote before the error is kept, with S005 directly behind
  // it.
  EXPECT_EQ(body.find("[inner x=2][raised S005]"), 0u) << body;
  EXPECT_NE(body.find("][after x=1 y=-]"), std::string::npos) << body;
}

TEST_F(UrlResourceTest, IncludesStopAtTheDepthLimitAndTheNextRequestIsAnswered) {
  WritePage("self.zml", "<ztestinclude file=\"/self.zml\"/>");
  const std::string body = Get("/self.zml").body;
  // Each page holds nothing but the include, so the first output comes from the innermost tag, the
  // one refused.
  EXPECT_EQ(body.find("[raised W013]"), 0u) << body.substr(0, 200);
  size_t afters = 0;
  for (size_t at = body.find("[after"); at != std::string::npos; at = body.find("[after", at + 1)) ++afters;
  // The page itself and 64 nested includes: 65 tags ran, the last one was refused.
  EXPECT_EQ(afters, 65u);
  // A fresh request must count its depth anew, not from the limit the last one reached.
  WritePage("plain.zml", "plain");
  EXPECT_EQ(Get("/plain.zml").body, "plain");
}

}  // namespace
