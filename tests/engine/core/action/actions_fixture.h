// Requests through the whole road (GGlobal::ProcessRequest) of an
// application whose action handler is the engine's own, installed as in
// production: sessions and identities, a component registry and rights the
// test fills, and pages that record which resource ran.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/action/action_layer.h"
#include "engine/core/global/action_factory.h"
#include "tests/engine/core/request/session_request_fixture.h"
#include "tests/fakes/fake_pages.h"

// The components the test registers by id; a failed load raises again.
class MethodComponents : public FakeComponents {
 public:
  using FakeComponents::FakeComponents;
  bool FindComponent(const char* id, const char*, ComponentDefinition& found) override {
    const auto at = table.find(id);
    if (at == table.end()) return false;
    found = at->second;
    return true;
  }
  void RethrowLoadError() override {
    if (load_failed) throw new GFatalExc(new GErrMsg('C', 5));
  }
  // Registers `id` served by a cached object of the same name.
  void Add(const char* id, bool auth) {
    ComponentDefinition definition;
    definition.auth = auth;
    definition.object = new FakeCacheObj(id);
    table[id] = definition;
  }

  std::map<std::string, ComponentDefinition> table;
  bool load_failed = false;
};

// The three mode letters of an identity on a path; nothing for other paths.
class PathRights : public FakeRights {
 public:
  using FakeRights::FakeRights;
  refptr<RightsNode> Find(int32_t identity, const char* path, int) override {
    const auto at = modes.find({identity, path});
    if (at == modes.end()) return nullptr;
    refptr<RightsNode> node = new RightsNode();
    for (int i = 0; i < 3; ++i) node->modes[i] = at->second[i];
    return node;
  }
  std::map<std::pair<int32_t, std::string>, std::string> modes;
};

class ActionsTest : public SessionRequestTest {
 protected:
  ActionsTest() {
    InstallActionLayer();
    objects_.on_cache_made = [this](FakeCache& cache) { cache.InsertObj(components_.get()); };
    use_pages_.emplace(pages_);
  }
  ~ActionsTest() override { InstallActionFactory(nullptr); }

  // The application with sessions, identities ("ann" is 3) and these
  // parameters.
  GGlobal& StartActions(const std::map<std::string, std::string>& params = {}) {
    GGlobal& global = StartWithIdentities(params);
    ann_ = Identities().Add(3, "ann");
    return global;
  }
  // The application keeps rights from now on.
  PathRights& KeepRights() {
    refptr<PathRights> rights = new PathRights("rights");
    cache().InsertObj(rights.get());
    return *rights;
  }
  // A session cookie header for `session`.
  static std::string CookieOf(const GSession& session) {
    return "Cookie: SESSION=" + session.GetId() + session.GetKey() + "\r\n";
  }

  using Answer = EcbTestHost::Answer;
  Answer Send(const std::string& method, const std::string& path, const std::string& headers = "",
              const std::string& query = "") {
    EcbTestHost host(method, path, query);
    host.SetVariable("URL", "/app");
    host.SetVariable("REMOTE_ADDR", "192.0.2.7");
    host.SetHeaders(headers);
    global_->ProcessRequest(host.ecb());
    host.AwaitCompletions();
    return host.SentAnswer();
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  refptr<MethodComponents> components_ = new MethodComponents("/_components.xml");
  FakePages pages_;
  std::optional<ScopedPages> use_pages_;
  refptr<IdentityNode> ann_;
};
