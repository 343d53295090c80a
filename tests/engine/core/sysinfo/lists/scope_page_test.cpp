/*
 * Checks the page that prints the variables of the application scope as nested HTML lists. The
 * tests fill the scope of a started application directly, or leave it empty, and compare the
 * markup that Show() returns.
 */
#include "engine/core/sysinfo/lists/scope_page.h"

#include <gtest/gtest.h>

#include "engine/core/global/gglobal.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gts_scope.h"
#include "tests/engine/core/sysinfo/lists/sysinfo_page_fixture.h"

namespace {

class SysinfoAppScopePageTest : public SysinfoPageTest {};

TEST_F(SysinfoAppScopePageTest, ShowsTheApplicationVariablesNestedAndEscaped) {
  // The scope belongs to the application, so StartWith() has to run before variables can be set.
  GTSScope& scope = *StartWith().GetApplicationScope();
  ZenItem title("<b>Shop</b> & more");
  scope.SetVariable("title", &title, false);
  ZenItem count(42.0, 0);
  scope.SetVariable("count", &count, false);
  ZenItem list;
  list.SetList();
  ZenItem first("x<y");
  list.AddToList(&first, "first", true);
  scope.SetVariable("items", &list, false);

  const Page page = Show(ShowAppScopePage, "/appscope");
  EXPECT_EQ(page.status, "200 OK");
  // The whole body is compared, which also fixes the order: variables appear as they were set, not
  // by name, and a nested list is indented by two more spaces.
  EXPECT_EQ(page.body,
            "<html><head><title>Sysinfo: application scope</title></head>\n<body bgcolor=\"#ffffff\">"
            "<h1><a href=\"/app/sysinfo\">Sysinfo</a>: application scope</h1>\n"
            "<ul>\n"
            "  <li>title = <i>(string)</i>&lt;b&gt;Shop&lt;/b&gt; &amp; more\n"
            "  <li>count = <i>(number)</i>42\n"
            "  <li>items = <i>(list)</i>\n"
            "  <ul>\n"
            "    <li>first = <i>(string)</i>x&lt;y\n"
            "  </ul>\n"
            "</ul>\n"
            "<hr></body></html>\n");
}

TEST_F(SysinfoAppScopePageTest, AnEmptyScopeShowsAnEmptyList) {
  StartWith();
  const Page page = Show(ShowAppScopePage, "/appscope");
  // The list tags are written even when there is nothing between them.
  EXPECT_NE(page.Find("</h1>\n<ul>\n</ul>\n<hr></body></html>\n"), std::string::npos);
}

}  // namespace
