// The in-process host in front of a real, started engine whose action
// handler echoes what reached it from the host.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/global/gaction.h"
#include "engine/core/request/ghttp_request.h"
#include "service/delivery/internal/engine/internal_host.h"
#include "tests/engine/core/request/main_road_fixture.h"

namespace {

// Answers every path with what the request carried: path, query, the
// "Authorization" header, the cookie "visit", the content type and the body's
// size; and counts the visits in that cookie.
class EchoAction : public GAction {
 public:
  bool RunAction(ThreadRequest& thread_request, const GStr& path) override {
    auto& request = dynamic_cast<GHttpRequest&>(thread_request);
    GStr authorization("-");
    request.GetHeader("Authorization", authorization);
    const GStr* visit = request.GetCookie(GStr("visit"));
    const int visits = visit ? atoi(visit->c_str()) : 0;
    request.SetCookie(GStr("visit"), GStr::Format("%d; path=/", visits + 1));
    request.HttpOK("200 OK");
    request.WriteString(GStr::Format("%s?%s auth=%s visit=%d type=%s bytes=%u", path.c_str(),
                                     request.GetQueryString().c_str(), authorization.c_str(), visits,
                                     request.GetContentType().c_str(),
                                     static_cast<unsigned>(request.GetECB()->cbTotalBytes)));
    return true;
  }
  void ViewSysinfo(ThreadRequest&, const GStr&) override {}
};

class InternalHostOnTheEngine : public RequestTest {
 protected:
  GGlobal& StartEngine() {
    Configure("");
    global_.reset(new main_road::RoadGlobal(new EchoAction()));
    started_ = global_->Init();
    EXPECT_TRUE(started_) << global_->GetHaltText().str();
    return *global_;
  }
};

TEST_F(InternalHostOnTheEngine, TheEngineReadsTheCredentialsAndTheKeptCookieFromTheHost) {
  GGlobal& engine = StartEngine();
  GInternalHost host([&engine](EXTENSION_CONTROL_BLOCK* ecb) { return engine.ProcessRequest(ecb); }, "Kestro/9.8.7");
  host.set_authorization("b3A6cHc=");  // op:pw
  host.set_content_type("text/csv");

  const GInternalHost::Answer first = host.process_url(GStr("/import.zml?filename=a%2Ecsv&retry=0"), "a;b\n1;2\n");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.status_text, "OK");
  EXPECT_EQ(first.content_type.view().rfind("text/html", 0), 0u) << first.content_type.str();
  EXPECT_EQ(first.body, "/import.zml?filename=a%2Ecsv&retry=0 auth=Basic b3A6cHc= visit=0 type=text/csv bytes=8");

  host.set_authorization(nullptr);
  host.set_content_type("application/octet-stream");
  const GInternalHost::Answer second = host.process_url(GStr("/import.zml?filename=b"), "");
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, "/import.zml?filename=b auth=- visit=1 type=application/octet-stream bytes=0")
      << "no credentials without a user; the cookie of the first delivery came back";
}

}  // namespace
