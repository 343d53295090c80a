// The pages seam (engine/core/pagelayer) for tests: resources that exist for
// the paths the test names and answer with what the test says, an expansion
// that replaces "$name" by the test's values, and error handlers that take
// the codes the test lists.
//
//   FakePages pages;
//   ScopedPages use(pages);   // Pages() is now &pages
//   pages.resources["/index.zml"] = true;
//   pages.scripts["/index.zml"] = [] { ...; return true; };  // runs in the request
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/pagelayer/page_layer.h"
#include "tests/fakes/scoped_install.h"

class FakePages : public PageLayer {
 public:
  class Resource : public GUrlResource {
   public:
    Resource(FakePages& pages, std::string path) : pages_(pages), path_(std::move(path)) {}
    bool Exists() override { return pages_.resources.count(path_) > 0; }
    bool Run() override {
      pages_.runs.push_back(path_);
      const auto script = pages_.scripts.find(path_);
      if (script != pages_.scripts.end()) return script->second();
      return pages_.resources[path_];
    }

   private:
    FakePages& pages_;
    std::string path_;
  };

  class BitMap : public GBitMap {
   public:
    void Create() override {
      image = "PNG:" + fields.text.str();
      content_type = "image/png";
    }
    GStr GetLastModified() override { return GStr("Thu, 10 Dec 2026 19:45:10 GMT"); }
  };

  GStr ExpandVariables(ThreadRequest&, const GStr& text) override {
    std::string expanded = text.str();
    for (const auto& [name, value] : values) {
      for (size_t at; (at = expanded.find("$" + name)) != std::string::npos;) {
        expanded.replace(at, name.size() + 1, value);
      }
    }
    return GStr(expanded.c_str());
  }
  std::unique_ptr<GUrlResource> OpenResource(ThreadRequest&, const GStr& path, bool) override {
    return std::make_unique<Resource>(*this, path.str());
  }
  std::unique_ptr<GUrlResource> OpenModelResource(ThreadRequest&, GCacheObj& model, bool, const GStr&) override {
    return std::make_unique<Resource>(*this, model.GetName().str());
  }
  std::unique_ptr<GBitMap> MakeBitMap() override { return std::make_unique<BitMap>(); }
  bool CallErrorHandler(PagePartView&, GErrMsg& error, ThreadRequest&) override {
    return handled_codes.count(error.GetCode().str()) > 0;
  }

  std::map<std::string, bool> resources;  // path -> what Run answers
  // path -> what Run does instead, on the request's thread
  std::map<std::string, std::function<bool()>> scripts;
  std::vector<std::string> runs;
  std::map<std::string, std::string> values;
  std::set<std::string> handled_codes;
};

using ScopedPages = ScopedInstall<PageLayer, InstallPages>;
