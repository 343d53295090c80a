// Elements of ".zul" modules served through their template pages by
// `strovane-cli request` (one engine per request, loading the files afresh).
// They lie below "/public/", which needs no login.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/fakes/cli_instance.h"
#include "tests/fakes/temp_dir.h"

namespace {

// The constructor body writes the pages after both members are built, so instance_ is set up on a
// directory that is still empty and meets the files at the first Request().
class ZulModuleCli : public ::testing::Test {
 protected:
  ZulModuleCli() {
    std::filesystem::create_directories(dir_ / "pages/public/m");
    dir_.Write("pages/public/catalog.zul",
               "<catalog>\n"
               "  <page id=\"about\" template=\"show.zml\" title=\"About us\">We sell small things.</page>\n"
               "  <item id=\"cup\" title=\"A cup\"/>\n"
               "  <orphan id=\"lost\"/>\n"
               "</catalog>\n");
    dir_.Write("pages/public/show.zml", "<h2>${request::instance.title}</h2><p>${request::instance._body}</p>");
    // An element without a template attribute is matched by its name: cup is an <item>, so this
    // entry supplies its template, while <orphan> has no entry and stays without one.
    dir_.Write("pages/_components.xml", "<components><template id=\"item\" src=\"/public/item.zml\"/></components>");
    dir_.Write("pages/public/item.zml", "item ${request::instance.title}");
    // The template text show.zml is the same as in catalog.zul, but another show.zml lies beside
    // this module. The "m/show" in the reply proves that the name is resolved against the module's
    // own directory.
    dir_.Write("pages/public/m/list.zul", "<list><a id=\"a\"><b id=\"b\" template=\"show.zml\" title=\"B\"/></a></list>");
    dir_.Write("pages/public/m/show.zml", "m/show ${request::instance.title}");
  }

  CliAnswer Request(const std::string& path) { return instance_.Request(path); }

  // Must stay declared before instance_, whose initialiser reads the path; reverse destruction
  // then also keeps the directory until the instance is gone.
  TempDir dir_;
  // The process id keeps the names of test processes running side by side apart.
  const CliInstance instance_{STROVANE_CLI, dir_.path(), "modules" + std::to_string(getpid()), dir_ / "pages"};
};

TEST_F(ZulModuleCli, AnElementIsShownThroughItsTemplate) {
  const struct {
    const char* path;
    const char* body;
  } cases[] = {
      {"/public/catalog.zul/about", "<h2>About us</h2><p>We sell small things.</p>"},
      {"/public/m/list.zul/a/b", "m/show B"},
      {"/public/m/list.zul/a/b?x=1", "m/show B"},
      {"/public/catalog.zul/cup", "item A cup"},
  };
  for (const auto& c : cases) {
    const CliAnswer answer = Request(c.path);
    EXPECT_EQ(answer.status_line, "HTTP/1.1 200 OK") << c.path << "\n" << answer.body;
    EXPECT_EQ(answer.body, c.body) << c.path;
  }
}

TEST_F(ZulModuleCli, AMissingElementIs404AndOneWithoutTemplate500) {
  // The module exists and only the element is absent, so the reply has to name both.
  const CliAnswer none = Request("/public/catalog.zul/none");
  EXPECT_EQ(none.status_line, "HTTP/1.1 404 Not Found") << none.body;
  EXPECT_NE(none.body.find("none"), std::string::npos) << none.body;
  EXPECT_NE(none.body.find("/public/catalog.zul"), std::string::npos) << none.body;

  const CliAnswer lost = Request("/public/catalog.zul/lost");
  EXPECT_EQ(lost.status_line, "HTTP/1.1 500 Missing Template") << lost.body;
  EXPECT_NE(lost.body.find("nodetype 'orphan'"), std::string::npos) << lost.body;
}

}  // namespace
