// Page models run by a request through the test host: the action runs the
// model of a page file instead of a tree of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/pages/models/gpage_model.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"
#include "tests/engine/pages/page_road_fixture.h"
#include "tests/engine/pages/tags/tag_test_support.h"

namespace {

class PageModelRun : public PageRoadTest {
 protected:
  PageModelRun() {
    InstallTags();
    environment_.source = dir_ / "src";
    environment_.application_cache = &cache_;
    std::filesystem::create_directories(environment_.source);
  }

  void WritePage(const std::string& name, const std::string& text) {
    std::ofstream(environment_.source + "/" + name, std::ios::binary) << text;
  }
  // One GET whose action runs the model of `name`; the code of the error
  // that left the page is kept in `raised_`.
  Answer RunPage(const std::string& name) {
    raised_.clear();
    action().before = [&](GHttpRequest& request) {
      raised_ = RaisedCode([&] { GPageModel::Find(GStr(name.c_str()), nullptr)->Run(request, false); });
    };
    return Run(*empty_);
  }

  TempDir dir_;
  TestCacheEnvironment environment_;
  ScopedCacheEnvironment use_environment_{environment_};
  EngineCache cache_;
  std::unique_ptr<GPageTree> empty_ = PrepareTemplate("");
  std::string raised_;
};

TEST_F(PageModelRun, ARequestRunsThePagesVariant) {
  SetVariable("x", "world");
  WritePage("hello.zml", "Hello <ztag>${x}</ztag>!<zcomment not shown>");
  EXPECT_EQ(RunPage("/hello.zml").body, "Hello world!");
  EXPECT_EQ(RunPage("/hello.zml").body, "Hello world!");
  EXPECT_EQ(raised_, "");
}

TEST_F(PageModelRun, AMissingPageRaisesItsStoredH015) {
  RunPage("/none.zml");
  EXPECT_EQ(raised_, "H015");
}

TEST_F(PageModelRun, AnErrorInAnAttributeReachesTheRequest) {
  WritePage("bad.zml", "a<zcapture ignore_client_disconnect=\"$x\">b</zcapture>");
  RunPage("/bad.zml");
  EXPECT_EQ(raised_, "S006");
}

}  // namespace
