/*
 * Checks how an image request becomes drawing fields and which caching headers and status the
 * answer gets. AutoImageTest::Get builds a request, runs ViewAutoImage on it and returns what the
 * host received, while RecordingPages supplies a generator that notes the fields and counts the
 * drawings. A test can thus compare both sides: what was asked of the generator and what went to
 * the client. The fake image body is "PNG:" followed by the text, so expected lengths and tags can
 * be worked out from the query.
 */
#include "engine/core/autoimage/auto_image.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/global/gglobal.h"
#include "engine/core/stats/gprofile.h"
#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"
#include "tests/engine/core/request/request_test_fixture.h"
#include "tests/fakes/fake_pages.h"

namespace {

// The modification time the tests expect for the default image. The conditional requests depend on
// matching it to the second.
constexpr char kImageTime[] = "Thu, 10 Dec 2026 19:45:10 GMT";

// Pages whose generator keeps the fields of the last image drawn.
class RecordingPages : public FakePages {
 public:
  class RecordingBitMap : public BitMap {
   public:
    explicit RecordingBitMap(RecordingPages& pages) : pages_(pages) {}
    void Create() override {
      // The fields are noted before the base class draws, and the counter moves only here, so a
      // count of 0 proves that nothing was drawn. The copy lives in the pages object because the
      // test reads it after the request is over.
      pages_.drawn = fields;
      ++pages_.drawings;
      BitMap::Create();
    }

   private:
    RecordingPages& pages_;
  };

  std::unique_ptr<GBitMap> MakeBitMap() override { return std::make_unique<RecordingBitMap>(*this); }

  // Holds the last drawing only and is not reset between requests; after a request that drew
  // nothing it still shows the earlier one.
  AutoImageFields drawn;
  int drawings = 0;
};

struct Answer : EcbTestHost::Answer {
  // The line end is part of the search, so a value must be complete: "Cache-Control: public" does
  // not match "Cache-Control: public, max-age=0".
  bool Has(const std::string& header) const { return headers.find(header + "\r\n") != std::string::npos; }
  bool Names(const std::string& name) const { return headers.find(name + ":") != std::string::npos; }
};

class AutoImageTest : public RequestTest {
 protected:
  void SetUp() override { StartWith(params_); }

  // A GET of "/autoimage<name_part>?<query>" with these raw headers.
  Answer Get(const std::string& name_part, const std::string& query, const std::string& headers = "",
             bool included = false, const std::string& input = "") {
    EcbTestHost host("GET", "/autoimage" + name_part, query);
    host.SetHeaders(headers);
    refptr<GHttpRequest> request = NewRequest(host);
    request->ReadHeaders();
    if (included) {
      // An included image gets its parameters from a scope on the request's stack instead of the
      // URL. The guard lives until the end of this block and therefore covers the whole call.
      refptr<GScope> scope = new GScope("input");
      request->ParseQuery(scope.get(), input.c_str());
      GScopeGuard pushed(request->GetScopeStack(), scope.get());
      ViewAutoImage(*request, name_part, true);
    } else {
      ViewAutoImage(*request, name_part, false);
    }
    request->Completed();
    host.AwaitCompletions();
    return Answer{host.SentAnswer()};
  }
  // The expected ETag without its quotes: the MD5 of the image bytes in hexadecimal.
  static std::string Tag(const std::string& image) {
    return GMD5(image.data(), static_cast<int>(image.size())).HexDigest();
  }

  // Read by SetUp when the application starts, so a derived fixture has to fill it in its
  // constructor.
  std::map<std::string, std::string> params_;
  RecordingPages pages_;
  // Declared after `pages_` so that it is destroyed first and never refers to pages that are
  // already gone.
  ScopedPages use_{pages_};
};

TEST_F(AutoImageTest, ParametersSetTheirFieldsAndTheTypeComesFromThePath) {
  // Sets each parameter to something recognisable. Some names differ from their field, such as
  // "fontweight" for font_style, and escapes are decoded first, so %23fff arrives as "#fff".
  // Offsets may be negative, whereas the height of -7.9 ends as 0.
  const Answer answer = Get("/button",
                            "text=OK&textcolor=red&state=hover&align=left&align_within_middle=false&valign=top"
                            "&font=DejaVu%20Sans&fontweight=bold&fgcolor=%23fff&bgcolor=%23000&width=120&height=-7.9"
                            "&xpad=4&ypad=2&xoffset=-3&yoffset=1&fontsize=9.5&angle=90&antialias=false&underline=1"
                            "&bgfill=3&template=/webapp-3/_autoimages/blue");
  EXPECT_EQ(answer.status, "200 OK");
  EXPECT_EQ(answer.body, "PNG:OK");
  const AutoImageFields& f = pages_.drawn;
  EXPECT_EQ(f.type, "button");
  EXPECT_EQ(f.text, "OK");
  EXPECT_EQ(f.text_color, "red");
  EXPECT_EQ(f.state, "hover");
  EXPECT_EQ(f.align, "left");
  EXPECT_EQ(f.align_within_middle, "false");
  EXPECT_EQ(f.valign, "top");
  EXPECT_EQ(f.font, "DejaVu Sans");
  EXPECT_EQ(f.font_style, "bold");
  EXPECT_EQ(f.fg_color, "#fff");
  EXPECT_EQ(f.bg_color, "#000");
  EXPECT_EQ(f.width, 120);
  EXPECT_EQ(f.height, 0);  // a negative side is none
  EXPECT_EQ(f.xpad, 4);
  EXPECT_EQ(f.ypad, 2);
  EXPECT_EQ(f.xoffset, -3);
  EXPECT_EQ(f.yoffset, 1);
  EXPECT_DOUBLE_EQ(f.font_size, 9.5);
  EXPECT_DOUBLE_EQ(f.angle, 90);
  EXPECT_EQ(f.antialias, "false");
  EXPECT_EQ(f.underline, "1");
  EXPECT_EQ(f.bgfill, 3);
  EXPECT_EQ(f.template_path, "/webapp-3/_autoimages/blue");
}

TEST_F(AutoImageTest, DefaultsStandAndOtherNamesAreLoggedAndSkipped) {
  // "category" sets the type and "style" the font style. "shade" is no known parameter, so it must
  // leave the state at "normal" and appear in the log. The encoded line feed in "note" is logged
  // as a backslash and an n.
  Get("X", "category=tab&shade=dark&style=italic&note=a%0Aforged");
  const AutoImageFields& f = pages_.drawn;
  EXPECT_EQ(f.type, "tab");  // "X" has no text after its first character
  EXPECT_EQ(f.font_style, "italic");
  EXPECT_EQ(f.state, "normal");
  EXPECT_EQ(f.template_path, "/webapp-3/_autoimages/default");
  EXPECT_EQ(f.font, "Tahoma");
  EXPECT_EQ(f.xpad, 10);
  EXPECT_DOUBLE_EQ(f.font_size, 12.0);
  EXPECT_NE(EngineLog().find("Unknown autoimage parameter: shade=dark"), std::string::npos) << EngineLog();
  // A line feed from the client cannot start a log line of its own.
  EXPECT_NE(EngineLog().find("Unknown autoimage parameter: note=a\\nforged"), std::string::npos) << EngineLog();
}

// The text is cut to 256 characters and the font size to 256 points: the
// cost of drawing grows with both, and anyone may ask for an image.
TEST_F(AutoImageTest, SizesAreBounded) {
  struct Case {
    std::string query;
    int32_t width;
    int32_t height;
    double font_size;
    size_t text_length;
  };
  // The first row sits exactly on the limits and passes unchanged; the second exceeds them and is
  // cut back, 4097 to 4096 and 7000 characters to 256. Negative or unreadable sizes become 0. The
  // last row shows the difference between the fields: 1e30 does not fit the integer width and
  // gives 0, while 1e300 is still a valid double and is limited to 256.
  const Case cases[] = {
      {"width=4096&height=4096&fontsize=256&text=" + std::string(256, 'W'), 4096, 4096, 256, 256},
      {"width=4097&height=99999999&fontsize=3000&text=" + std::string(7000, 'W'), 4096, 4096, 256, 256},
      {"width=-1&height=abc&fontsize=-4", 0, 0, 0, 0},
      {"width=1e30&fontsize=1e300", 0, 0, 256, 0},  // beyond 32 bits is no number
  };
  for (const Case& c : cases) {
    Get("/b", c.query);
    EXPECT_EQ(pages_.drawn.width, c.width) << c.query;
    EXPECT_EQ(pages_.drawn.height, c.height) << c.query;
    EXPECT_DOUBLE_EQ(pages_.drawn.font_size, c.font_size) << c.query;
    EXPECT_EQ(pages_.drawn.text.view(), std::string(c.text_length, 'W')) << c.query;
  }
}

TEST_F(AutoImageTest, TemplatesAndFontsOutsideTheirDirectoriesAreRefused) {
  // The template rows cover a missing leading slash, "." and ".." as path parts, and a backslash,
  // sent encoded as %5C. The font rows cover path separators, ".." and an empty name.
  const char* refused[] = {"template=/webapp-3/../../etc/passwd", "template=../x",      "template=webapp-3/x",
                           "template=/a/./b",                     "template=/a%5Cb",    "template=/a/..",
                           "font=../../etc/passwd",               "font=/usr/share/x",  "font=..",
                           "font=a%5Cb",                          "font="};
  for (const char* query : refused) {
    try {
      Get("/b", query);
      // Reached only when no exception came, so a query that is wrongly accepted fails by name
      // instead of passing silently.
      ADD_FAILURE() << query << " was drawn";
    } catch (GHttpExc* error) {
      EXPECT_EQ(std::string(error->GetStatus().c_str()).rfind("403", 0), 0u) << query;
      delete error;
    }
  }
  // The counter covers the whole loop: none of the refused queries got as far as the generator.
  EXPECT_EQ(pages_.drawings, 0);
}

TEST_F(AutoImageTest, AnImageThatMayBeCachedIsKeptWithItsTag) {
  const Answer answer = Get("/b", "text=OK");
  EXPECT_EQ(answer.status, "200 OK");
  EXPECT_TRUE(answer.Has("Content-Type: image/png"));
  EXPECT_TRUE(answer.Has("Content-Length: 6"));
  EXPECT_TRUE(answer.Has("ETag: \"" + Tag("PNG:OK") + "\""));
  EXPECT_TRUE(answer.Has(std::string("Last-Modified: ") + kImageTime));
  EXPECT_TRUE(answer.Has("Expires: Tue, 19 Jan 2038 03:14:07 GMT"));
  EXPECT_TRUE(answer.Has("Cache-Control: public"));
}

TEST_F(AutoImageTest, ConditionalRequestsAnswerNotModifiedOnlyForTheSameImage) {
  const std::string tag = Tag("PNG:OK");
  struct Case {
    std::string headers;
    std::string status;
  };
  // A date counts only when it equals the image's time; one second earlier or later sends the
  // image again, and so does a date that cannot be read. A tag may stand anywhere in the list, as
  // the row with "abc" in front shows.
  const Case cases[] = {
      {std::string("If-Modified-Since: ") + kImageTime + "\r\n", "304 Not Modified"},
      {"If-Modified-Since: Thu, 10 Dec 2026 19:45:09 GMT\r\n", "200 OK"},  // older
      {"If-Modified-Since: Thu, 10 Dec 2026 19:45:11 GMT\r\n", "200 OK"},  // newer
      {"If-Modified-Since: yesterday\r\n", "200 OK"},
      {"If-None-Match: \"" + tag + "\"\r\n", "304 Not Modified"},
      {"If-None-Match: \"abc\", \"" + tag + "\"\r\n", "304 Not Modified"},
      {"If-None-Match: \"" + Tag("PNG:NO") + "\"\r\n", "200 OK"},
  };
  for (const Case& c : cases) {
    const Answer answer = Get("/b", "text=OK", c.headers);
    EXPECT_EQ(answer.status, c.status) << c.headers;
    if (c.status[0] == '3') {
      EXPECT_EQ(answer.body, "") << c.headers;
    }
  }
}

TEST_F(AutoImageTest, NotModifiedByDateCountsAClientCacheHitWithoutDrawing) {
  // The counter belongs to the application, so the test compares it with its value before the
  // request instead of with a fixed number.
  const uint64_t hits = global_->GetProfile().GetCacheHits();
  Get("/b", "text=OK", std::string("If-Modified-Since: ") + kImageTime + "\r\n");
  EXPECT_EQ(global_->GetProfile().GetCacheHits(), hits + 1);
  EXPECT_EQ(pages_.drawings, 0);
}

TEST_F(AutoImageTest, NotModifiedByTagSendsTheImageTimeAndExpiry) {
  const Answer answer = Get("/b", "text=OK", "If-None-Match: \"" + Tag("PNG:OK") + "\"\r\n");
  EXPECT_EQ(answer.status, "304 Not Modified");
  EXPECT_TRUE(answer.Has("Expires: Tue, 19 Jan 2038 03:14:07 GMT"));
  EXPECT_TRUE(answer.Has(std::string("Last-Modified: ") + kImageTime));
}

TEST_F(AutoImageTest, ABrowserRefreshIsDrawnAfreshAndExpiresAtOnce) {
  // Both validators in this request match and would each give a 304 on their own, so the 200 shows
  // that the refresh overrides them. The second header also shows that "No-Cache" is recognised in
  // mixed case.
  for (const char* refresh : {"Cache-Control: no-cache\r\n", "Pragma: No-Cache\r\n"}) {
    const Answer answer = Get("/b", "text=OK",
                              std::string(refresh) + "If-Modified-Since: " + kImageTime + "\r\nIf-None-Match: \"" +
                                  Tag("PNG:OK") + "\"\r\n");
    EXPECT_EQ(answer.status, "200 OK") << refresh;
    EXPECT_TRUE(answer.Has("Cache-Control: public, max-age=0")) << refresh;
    EXPECT_TRUE(answer.Has("Expires: Thu, 01 Jan 1970 00:00:00 GMT")) << refresh;
    EXPECT_FALSE(answer.Names("Last-Modified")) << refresh;
    EXPECT_EQ(answer.body, "PNG:OK") << refresh;
  }
}

TEST_F(AutoImageTest, AnIncludedImageTakesTheInputScopeAndIsNeverCached) {
  // The URL's own text loses to the input scope, yet the type still comes from the path. The date
  // matches the image's time and is nevertheless ignored, so the including page gets a full image.
  const Answer answer = Get("/label", "text=ignored", std::string("If-Modified-Since: ") + kImageTime + "\r\n",
                            true, "text=Inside&width=40");
  EXPECT_EQ(answer.status, "200 OK");
  EXPECT_EQ(pages_.drawn.text, "Inside");
  EXPECT_EQ(pages_.drawn.width, 40);
  EXPECT_EQ(pages_.drawn.type, "label");
  EXPECT_FALSE(answer.Names("ETag"));
  EXPECT_TRUE(answer.Has("Cache-Control: public, max-age=0"));
}

class AutoImageExpiredTest : public AutoImageTest {
 protected:
  // The constructor runs before SetUp, which starts the application with these parameters; setting
  // them in a test body would be too late.
  AutoImageExpiredTest() { params_ = {{"expire_autoimages", "1"}}; }
};

TEST_F(AutoImageExpiredTest, ExpiringAutoimagesIgnoresTheClientsCache) {
  const Answer answer = Get("/b", "text=OK", std::string("If-Modified-Since: ") + kImageTime + "\r\n");
  EXPECT_EQ(answer.status, "200 OK");
  EXPECT_TRUE(answer.Has("Cache-Control: public, max-age=0"));
  // The tag is still sent although the answer expires at once, unlike for an included image, which
  // carries none.
  EXPECT_TRUE(answer.Has("ETag: \"" + Tag("PNG:OK") + "\""));
}

}  // namespace
