// Page files in a temporary source directory, served through the whole road
// of a request by the test host: the application's action opens the
// resource of the request path with the pages layer and runs it, as the
// built-in action does once the login and rights are passed. The function
// library and every tag family are installed, with two test tags:
//   <ztestinclude file="/p.zml" query="x=1"/>  runs that page included; an
//       error it raises is written as "[raised CODE]"; afterwards it writes
//       "[after x=.. y=..]", the input variables x and y ("-" for none);
//   <ztestscopes/>  writes the scope stack from the bottom, each name with
//       "!" when strict and "=" when read-only;
//   <ztestheader name="Pragma|Expires"/>  writes those response headers as
//       the page sees them before it writes anything ("-" when not set),
//       separated by "|".
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/global/gaction.h"
#include "engine/core/pagelayer/page_layer.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/funcs/library/function_library.h"
#include "engine/pages/layer/pages_layer.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/pages/serving/url_resource.h"
#include "engine/pages/tags/framework/tag_class.h"
#include "engine/pages/tags/framework/tag_registry.h"
#include "engine/pages/tags/install_tags.h"
#include "engine/values/scopes/gscope.h"
#include "tests/engine/core/request/main_road_fixture.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"

class ResourceAction : public GAction {
 public:
  bool RunAction(ThreadRequest& request, const GStr& path) override {
    std::unique_ptr<GUrlResource> resource = Pages().OpenResource(request, path, false);
    return resource->Run();
  }
  void ViewSysinfo(ThreadRequest&, const GStr&) override {}
};

class TestIncludeTag : public TagClass<TestIncludeTag, ZTag> {
 public:
  enum : size_t { kFile = kBaseFieldCount, kQuery, kFieldCount };
  static constexpr TagField kOwnFields[] = {{"file"}, {"query"}};
  static constexpr TagSchema kSchema{"ZTestInclude", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  void SetAttribute(const GStr& name, const GStr& value) override {
    if (!SetFieldByName(name, value, kFile, kFieldCount)) ZTag::SetAttribute(name, value);
  }
  void GenerateOutput(GHttpRequest& request) override {
    try {
      UrlResource(request, Field(kFile), true, Field(kQuery).c_str()).Run();
    } catch (GFatalExc* raised) {
      std::unique_ptr<GFatalExc> error(raised);
      error->Uncount();
      request.WriteString("[raised " + error->GetError()->GetCode() + "]");
    }
    request.WriteString("[after x=" + Input(request, "x") + " y=" + Input(request, "y") + "]");
  }

 private:
  static GStr Input(GHttpRequest& request, const char* name) {
    GScope* input = request.FindScope("input", nullptr);
    refptr<GVarNode> node = input ? input->FindVariable(name) : nullptr;
    return node && node->GetItem() ? GStr(node->GetItem()->GetString()) : GStr("-");
  }
};

class TestScopesTag : public TagClass<TestScopesTag, ZTag> {
 public:
  static constexpr TagSchema kSchema{"ZTestScopes", &ZTag::kSchema, {}};
  using TagClass::TagClass;

  void GenerateOutput(GHttpRequest& request) override {
    ScopeStack& stack = request.GetScopeStack();
    GStr text;
    for (int depth = stack.GetDepth() - 1; depth >= 0; --depth) {
      GScope* scope = stack.GetScope(depth);
      text += " " + (scope->HasName() ? scope->GetName() : GStr("?"));
      if (scope->IsStrict()) text += "!";
      if (scope->IsReadOnly()) text += "=";
    }
    request.WriteString(text);
  }
};

class TestHeaderTag : public TagClass<TestHeaderTag, ZTag> {
 public:
  enum : size_t { kName = kBaseFieldCount, kFieldCount };
  static constexpr TagField kOwnFields[] = {{"name"}};
  static constexpr TagSchema kSchema{"ZTestHeader", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  void SetAttribute(const GStr& name, const GStr& value) override {
    if (!SetFieldByName(name, value, kName, kFieldCount)) ZTag::SetAttribute(name, value);
  }
  void GenerateOutput(GHttpRequest& request) override {
    GStr text;
    for (std::string_view names = Field(kName).view(); !names.empty();) {
      const size_t bar = names.find('|');
      const GStr* value = request.GetResponseHeaders().GetValue(GStr(names.substr(0, bar)));
      text += (text.IsEmpty() ? "" : "|") + (value ? *value : GStr("-"));
      names = bar == std::string_view::npos ? std::string_view() : names.substr(bar + 1);
    }
    request.WriteString(text);
  }
};

class ServePageTest : public RequestTest {
 protected:
  ServePageTest() {
    InstallFunctionLibrary();
    InstallPagesLayer();
    InstallTags();
    static constexpr TagEntry kTestTags[] = {{"ztestinclude", MakeTag<TestIncludeTag>},
                                             {"ztestscopes", MakeTag<TestScopesTag>},
                                             {"ztestheader", MakeTag<TestHeaderTag>}};
    RegisterTagFamily(kTestTags);
    environment_.source = dir_ / "src";
    environment_.application_cache = &cache_;
    std::filesystem::create_directories(environment_.source);
  }
  ~ServePageTest() override { InstallPages(nullptr); }

  // Starts the application with these application parameters.
  void StartServing(const std::map<std::string, std::string>& params = {}) {
    objects_.param_values = params;
    global_.reset();
    Configure("");
    global_.reset(new main_road::RoadGlobal(new ResourceAction()));
    global_->GetAction();
    started_ = global_->Init();
    ASSERT_TRUE(started_) << global_->GetHaltText().str();
  }

  void WritePage(const std::string& name, const std::string& text) {
    const std::filesystem::path file = environment_.source + "/" + name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  // The host of one request: HTTP/1.1 from 127.0.0.1 with these raw headers.
  std::unique_ptr<EcbTestHost> Host(const std::string& method, const std::string& path, const std::string& query = "",
                                    const std::string& headers = "") {
    auto host = std::make_unique<EcbTestHost>(method, path, query);
    host->SetVariable("REMOTE_ADDR", "127.0.0.1");
    host->SetVariable("SERVER_PROTOCOL", "HTTP/1.1");
    host->SetVariable("URL", "/app");
    if (!headers.empty()) host->SetHeaders(headers);
    return host;
  }
  EcbTestHost::Answer Send(EcbTestHost& host) {
    global_->ProcessRequest(host.ecb());
    host.AwaitCompletions();
    return host.SentAnswer();
  }
  EcbTestHost::Answer Get(const std::string& path, const std::string& headers = "") {
    return Send(*Host("GET", path, "", headers));
  }

  refptr<GPageModel> Model(const char* name) { return GPageModel::Find(GStr(name), nullptr); }

  TempDir dir_;
  TestCacheEnvironment environment_;
  ScopedCacheEnvironment use_environment_{environment_};
  EngineCache cache_;
};
