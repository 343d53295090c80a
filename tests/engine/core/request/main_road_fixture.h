// The whole road of a request (GGlobal::ProcessRequest) on a started
// application whose action handler is a test action: it answers by the
// request path, writing a page, reporting errors, throwing or blocking.
#pragma once

#include <atomic>
#include <latch>
#include <map>
#include <memory>
#include <string>

#include <stdexcept>

#include "engine/core/global/background_worker.h"
#include "engine/core/global/gaction.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/cexception.h"
#include "engine/values/model/error_values.h"
#include "tests/engine/core/request/request_test_fixture.h"

// Answers "/page" with a page, "/errors" with two warnings and an error,
// "/http404" with H001, "/func" with a GFuncExc S006 whose message holds
// markup, "/std" and "/cexception" with exceptions from outside the engine,
// "/d035" with the client-gone D035, "/observe" by noting whether client
// disconnects are ignored, and "/block" by waiting until let go.
class TestAction : public GAction {
 public:
  bool RunAction(ThreadRequest& request, const GStr& path) override;
  // Answers "sysinfo <path>"; a path ending in "/fail" raises H015.
  void ViewSysinfo(ThreadRequest& request, const GStr& path) override;

  // A "/block" request is inside the action.
  std::latch& Entered() { return *entered_; }
  void Release() { release_.count_down(); }
  // What "/observe" saw.
  bool IgnoringDisconnect() const { return ignoring_disconnect_; }

 private:
  std::unique_ptr<std::latch> entered_ = std::make_unique<std::latch>(1);
  std::latch release_{1};
  bool ignoring_disconnect_ = false;
};

class MainRoadTest : public RequestTest {
 protected:
  ~MainRoadTest() override { GHttpRequest::SetAdmissionWaitMs(GHttpRequest::kAdmissionWaitMs); }

  // Starts the application with the test action and these parameters;
  // `settings` are registry value lines of the instance.
  GGlobal& StartRoad(const std::map<std::string, std::string>& params = {}, const std::string& settings = "");
  TestAction& action() { return *action_; }

  // One request through the whole road; its status line, body and HSE status.
  struct Answer {
    std::string status;
    std::string body;
    DWORD result = 0;
  };
  Answer Get(const std::string& path, const std::string& address = "127.0.0.1");

 private:
  TestAction* action_ = nullptr;
};

namespace main_road {

class RoadGlobal : public GGlobal {
 public:
  explicit RoadGlobal(GAction* action) : GGlobal(false, "t"), action_(action) {}

 protected:
  // Handed over on the first request that reaches it; kept (and freed) here
  // when none does.
  GAction* CreateAction() override { return action_.release(); }

 private:
  std::unique_ptr<GAction> action_;
};

// A syntax error (S006) whose message is `message`.
GErrMsg* SyntaxError(const char* message) {
  auto* error = new GErrMsg('S', 6);
  error->SetAttr("tagname", "zif");
  error->SetAttr("file", "/a.zml");
  error->SetAttrNumber("line", 3);
  error->SetAttr("errmsg", message);
  return error;
}

// A warning (S035, level 2) whose length text is `length`.
refptr<ZenItem> Warning(const char* length) {
  refptr<GErrMsg> error = new GErrMsg('S', 35);
  error->SetAttr("length", length);
  error->SetAttrNumber("maxlength", 160);
  return ToHash(*error);
}

}  // namespace main_road

inline bool TestAction::RunAction(ThreadRequest& thread_request, const GStr& path) {
  auto& request = dynamic_cast<GHttpRequest&>(thread_request);
  if (path == "/page") {
    request.HttpOK("200 OK");
    request.WriteString("the page");
  } else if (path == "/errors") {
    request.HttpOK("200 OK");
    request.WriteString("the page");
    request.AddError(main_road::Warning("first <warning>"));
    request.HandleError(main_road::SyntaxError("the error"));
    request.AddError(main_road::Warning("second warning"));
  } else if (path == "/http404") {
    throw new GHttpExc(new GErrMsg('H', 1));
  } else if (path == "/func") {
    throw new GFuncExc(main_road::SyntaxError("<script>x</script>"));
  } else if (path == "/std") {
    throw std::runtime_error("<std failure>");
  } else if (path == "/cexception") {
    throw CInvalidArgException("bad length");
  } else if (path == "/d035") {
    throw new GFatalExc(new GErrMsg('D', 35));
  } else if (path == "/observe") {
    ignoring_disconnect_ = request.IsIgnoringClientDisconnect();
  } else if (path == "/block") {
    entered_->count_down();
    release_.wait();
  }
  return true;
}

inline void TestAction::ViewSysinfo(ThreadRequest& thread_request, const GStr& path) {
  auto& request = dynamic_cast<GHttpRequest&>(thread_request);
  if (path.GetLength() >= 5 && path.Right(5) == "/fail") {
    refptr<GErrMsg> error = new GErrMsg('H', 15);
    error->SetAttr("url", path.c_str());
    throw new GHttpExc(error.get());
  }
  request.HttpOK("200 OK");
  request.WriteString("sysinfo " + path);
}

inline GGlobal& MainRoadTest::StartRoad(const std::map<std::string, std::string>& params, const std::string& settings) {
  objects_.param_values = params;
  global_.reset();  // before the registry it watches
  Configure(settings);
  action_ = new TestAction();
  global_.reset(new main_road::RoadGlobal(action_));
  started_ = global_->Init();
  EXPECT_TRUE(started_) << global_->GetHaltText().str();
  return *global_;
}

inline MainRoadTest::Answer MainRoadTest::Get(const std::string& path, const std::string& address) {
  EcbTestHost host("GET", path);
  host.SetVariable("REMOTE_ADDR", address);
  Answer answer;
  answer.result = global_->ProcessRequest(host.ecb());
  host.AwaitCompletions();
  const auto sends = host.HeaderSends();
  if (!sends.empty()) answer.status = sends.back().status;
  answer.body = host.Written();
  return answer;
}
