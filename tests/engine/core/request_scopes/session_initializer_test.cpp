/*
 * Checks when a session's initializer page runs, what it sees while running and what it leaves
 * behind on the request. Fake pages replace the real ones, and running a page calls a function set
 * by the test with the thread's request. Creating a session leaves it and its identity on the
 * request, while running the initializer of a session built by hand puts the earlier ones back.
 * The fixture installs the runner and the pages before each test and removes the runner
 * afterwards.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/request_scopes/session_initializer_runner.h"
#include "engine/core/session/session_initializer.h"
#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/expand/reference_expansion.h"
#include "tests/engine/core/request/session_request_fixture.h"
#include "tests/fakes/fake_pages.h"

// Pages whose run is the test's function, on the thread's request.
class ScriptedPages : public FakePages {
 public:
  class Page : public GUrlResource {
   public:
    Page(ScriptedPages& pages, GHttpRequest& request) : pages_(pages), request_(request) {}
    bool Exists() override { return true; }
    bool Run() override {
      // Recorded before the body runs, so a body that throws still counts as a run.
      pages_.runs.push_back("run");
      pages_.body(request_);
      return true;
    }

   private:
    ScriptedPages& pages_;
    GHttpRequest& request_;
  };
  std::unique_ptr<GUrlResource> OpenResource(ThreadRequest& request, const GStr& path, bool included) override {
    // The suffix lets a test see that the page was opened as an included one.
    opened.push_back(path.str() + (included ? " included" : ""));
    return std::make_unique<Page>(*this, dynamic_cast<GHttpRequest&>(request));
  }
  std::function<void(GHttpRequest&)> body = [](GHttpRequest&) {};
  std::vector<std::string> opened;
};

class SessionsInitializer : public SessionRequestTest {
 protected:
  SessionsInitializer() { InstallSessionInitializerRunner(); }
  // The initializer hook outlives the fixture, so it is cleared to keep it out of later tests.
  ~SessionsInitializer() override { InstallSessionInitializer(nullptr); }
  GHttpRequest& ThreadRequest() { return dynamic_cast<GHttpRequest&>(*global_->GetThread(true)->GetReq()); }

  ScriptedPages pages_;
  // Declared after pages_, so it is built later and destroyed first, and the installed pages exist
  // for as long as it does.
  ScopedPages use_pages_{pages_};
};

TEST_F(SessionsInitializer, CreateRunsItOnceWithTheTemplateScopesAndKeepsTheSession) {
  StartWithIdentities({{"session_initializer", "/init.zml"}});
  GHttpRequest& request = ThreadRequest();
  const int depth = request.GetScopeStack().GetDepth();
  bool captured = false;
  pages_.body = [&](GHttpRequest& running) {
    ExpandVariables(running, GStr("${session::greeting = global::version + ' ' + request::username}"));
    // SetCapture returns the capture it replaces. Setting null is the way to look at the current
    // one, and it is put back at once so that the page's output is still captured.
    refptr<GDataBuffer> capture = running.SetCapture(nullptr);
    captured = capture != nullptr;
    running.SetCapture(capture.get());
    EXPECT_NE(running.FindScope("handler", nullptr), nullptr);
    EXPECT_NE(running.FindScope("var", nullptr), nullptr);
    EXPECT_NE(running.FindScope("param", nullptr), nullptr);
  };
  refptr<GSession> session = Manager().Create(Identities().Add(4, "ann"), 0, GStr("h"));
  EXPECT_EQ(pages_.opened, std::vector<std::string>{"/init.zml included"});
  EXPECT_TRUE(captured) << "the initializer's output is captured";
  // The user name in the greeting shows that the new session's identity was already on the request
  // during the run.
  EXPECT_STREQ(session->Scope().GetVariable("greeting", 1)->GetString(), "3.2.12 ann");
  // The scopes that the run pushed must be gone again.
  EXPECT_EQ(request.GetScopeStack().GetDepth(), depth);
  EXPECT_EQ(request.GetSession(), session.get()) << "a created session stays the request's";
  EXPECT_EQ(request.GetIdentity()->login, "ann");

  // A later lookup of the same session must not run the page again.
  Manager().Find(session->GetId().c_str(), SessionManager::kTouchAlways);
  EXPECT_EQ(pages_.runs.size(), 1u) << "once per session";
}

TEST_F(SessionsInitializer, ALookupGivesTheRequestBackItsSessionAndIdentity) {
  StartWithIdentities({{"session_initializer", "/init.zml"}});
  GHttpRequest& request = ThreadRequest();
  refptr<IdentityNode> bob = Identities().Add(5, "bob");
  request.SetIdentity(bob);
  GSession* seen = nullptr;
  pages_.body = [&](GHttpRequest& running) { seen = running.GetSession(); };
  // Built directly, not through the manager, with a user other than the request's, so that a
  // leftover identity would show.
  refptr<GSession> reloaded = new GSession(*global_, "id", "key", Identities().Add(4, "ann"), 0, GStr("h"), 0);
  reloaded->RunInitializer(false);
  EXPECT_EQ(seen, reloaded.get());
  EXPECT_EQ(request.GetSession(), nullptr);
  EXPECT_EQ(request.GetIdentity(), bob);
}

TEST_F(SessionsInitializer, FailuresAndAnEmptyParameterStillInitialize) {
  StartWithIdentities({{"session_initializer", "/init.zml"}});
  pages_.body = [](GHttpRequest&) { throw new GFatalExc(new GErrMsg('W', 1), false); };
  refptr<GSession> failing = new GSession(*global_, "a", "b", nullptr, 0, GStr("h"), 0);
  failing->RunInitializer(false);
  // The page's error does not leave RunInitializer, and the session counts as initialized all the
  // same.
  EXPECT_TRUE(failing->IsInitialized());

  // Starts again without the parameter. The throwing body is still set, and the count stays at the
  // 1 run of the failing session.
  StartWithIdentities();
  refptr<GSession> plain = new GSession(*global_, "a", "b", nullptr, 0, GStr("h"), 0);
  plain->RunInitializer(false);
  EXPECT_TRUE(plain->IsInitialized());
  EXPECT_EQ(pages_.runs.size(), 1u);
}
