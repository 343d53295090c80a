// What error pages show of an error, on the whole road of a request: the
// catalogue's markup as markup, every text from outside (the client's
// input, a path) escaped once, and what the message says of the fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/pages/serving/serve_page_fixture.h"

namespace {

using ErrorPageTextsTest = ServePageTest;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ErrorPageTextsTest, TheCataloguesMarkupStaysAndOutsideTextIsEscapedOnce) {
  StartServing();
  struct Case {
    const char* what;
    const char* page;  // written as /p<n>.zml
    std::string query;
    const char* status;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  const Case cases[] = {
      {"a function called with other argument types",
       "${strip_ws(input::name)}",
       "name=x",
       "500 Exception 'GFatalExc'",
       {"Error S005: Unknown function 'strip_ws(string)'\nTrying to call unknown function 'strip_ws(string)' in "
        "/p1.zml:1.<br>\n"},
       {"&lt;br&gt;"}},
      {"a syntax error that ends the page",
       "<zif cond=\"$x\">x</zif>",
       "",
       "500 Exception 'GFatalExc'",
       {"Error S006: Syntax Error\nSyntax error in tag &lt;zif&gt; in file '", ", line 1:<br>\n"},
       {"&amp;", "&lt;br&gt;"}},
      {"the client's text in an error that ends the page",
       "<zif cond=\"regexp(input::q)\">x</zif>",
       "q=%3Cb%3E(",
       "500 Exception 'GFatalExc'",
       {"Error in regexp /&lt;b&gt;(/", "<br>\n"},
       {"<b>(", "&amp;lt;", "&lt;br&gt;"}},
      {"a tag that is never closed",
       "a\n<zif cond=\"1 == 1\">\nb\n",
       "",
       "500 Parse Error",
       {"Current type is '&lt;zif&gt';<br>\n"},
       {"&amp;", "&lt;br&gt;"}},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "p" + std::to_string(++number) + ".zml";
    WritePage(name, c.page);
    const EcbTestHost::Answer answer = Send(*Host("GET", "/" + name, c.query));
    EXPECT_EQ(answer.status, c.status);
    for (const std::string& part : c.shown) EXPECT_TRUE(Has(answer.body, part)) << part << " in:\n" << answer.body;
    for (const std::string& part : c.hidden) EXPECT_FALSE(Has(answer.body, part)) << part << " in:\n" << answer.body;
  }
}

// A tag left open is found at the end of the file; with "debug" set the page
// also says where the tag begins.
TEST_F(ErrorPageTextsTest, ATagLeftOpenIsNamedWithTheLineItBeginsOn) {
  StartServing({{"debug", "1"}});
  const struct {
    const char* what;
    const char* page;
    const char* said;
  } cases[] = {
      {"a tag whose body holds tags", "a\n<zif cond=\"1 == 1\">\nb\n\n", "The tag 'zif' left open begins on line 2."},
      {"a tag whose body is read raw", "a\n\n<zscript language=\"JScript\">\nx = 1;\n",
       "The tag 'zscript' left open begins on line 3."},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "open" + std::to_string(++number) + ".zml";
    WritePage(name, c.page);
    const EcbTestHost::Answer answer = Get("/" + name);
    EXPECT_EQ(answer.status, "500 Parse Error");
    EXPECT_TRUE(Has(answer.body, "Unexpected end of file")) << answer.body;
    EXPECT_TRUE(Has(answer.body, c.said)) << answer.body;
  }
}

// A path a client may not ask for is named in the page as it was asked
// for, escaped once.
TEST_F(ErrorPageTextsTest, AForbiddenPathIsShownEscapedOnce) {
  StartServing();
  const EcbTestHost::Answer answer = Get("/_a<b>.zml");
  EXPECT_EQ(answer.status, "403 Forbidden");
  EXPECT_TRUE(Has(answer.body, "<b>/_a&lt;b&gt;.zml</b>")) << answer.body;
}

}  // namespace
