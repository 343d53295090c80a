// Page files in a temporary source directory, run as page models by
// requests through the test host: the test action runs the model of a page
// file instead of a tree of its own. Every tag family is installed.
//
//   WritePage("p.zml", "<zif cond=\"true\">yes</zif>");
//   EXPECT_EQ(RunPage("/p.zml").body, "yes");
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/pages/models/gpage_model.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"
#include "tests/engine/pages/page_road_fixture.h"
#include "tests/engine/pages/tags/tag_test_support.h"

class PageModelRoadTest : public PageRoadTest {
 protected:
  PageModelRoadTest() {
    InstallTags();
    environment_.source = dir_ / "src";
    environment_.application_cache = &cache_;
    std::filesystem::create_directories(environment_.source);
  }

  void WritePage(const std::string& name, const std::string& text) {
    std::ofstream(environment_.source + "/" + name, std::ios::binary) << text;
  }
  // One GET whose action runs the model of `name` (as an included page with
  // `included`); the code of the error that left the page is kept in
  // `raised_`.
  Answer RunPage(const std::string& name, EcbTestHost* host = nullptr, bool included = false) {
    raised_.clear();
    action().before = [&, included](GHttpRequest& request) {
      raised_ = RaisedCode([&] { GPageModel::Find(GStr(name.c_str()), nullptr)->Run(request, included); });
    };
    return Run(*empty_, host);
  }

  TempDir dir_;
  TestCacheEnvironment environment_;
  ScopedCacheEnvironment use_environment_{environment_};
  EngineCache cache_;
  std::unique_ptr<GPageTree> empty_ = PrepareTemplate("");
  std::string raised_;
};
