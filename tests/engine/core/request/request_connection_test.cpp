// Whether the client is there and the request's work still wanted.
#include <gtest/gtest.h>

#include "platform/base/last_error.h"
#include "tests/engine/core/request/request_test_fixture.h"

namespace {

class ConnectionTest : public RequestTest {
 protected:
  ConnectionTest() { StartWith(); }
};

TEST_F(ConnectionTest, TheHostIsAskedUnlessDisconnectsAreIgnoredOrOutputFailed) {
  // The first four fields set up the request; connected and active are the answers expected from
  // IsClientConnected and IsActive.
  struct Case {
    bool host_connected;
    bool ignore;
    bool force;
    uint32_t output_error;
    bool connected;
    bool active;
  };
  // Ignoring disconnects hides a lost client unless force is set, as rows three and four show. A
  // lost client alone leaves the request active, but an output error ends both answers, even with
  // the host still connected. The last row shows that ignoring disconnects covers an output error
  // too.
  const Case cases[] = {
      {true, false, false, 0, true, true},     {false, false, false, 0, false, true},
      {false, true, false, 0, true, true},     {false, true, true, 0, false, true},
      {true, false, false, 1223, false, false}, {true, true, false, 10054, true, true},
  };
  for (const Case& c : cases) {
    EcbTestHost host;
    host.SetConnected(c.host_connected);
    refptr<GHttpRequest> request = NewRequest(host);
    request->SetIgnoreClientDisconnect(c.ignore);
    request->SetOutputError(c.output_error);
    EXPECT_EQ(request->IsClientConnected(c.force), c.connected)
        << c.host_connected << c.ignore << c.force << c.output_error;
    EXPECT_EQ(request->IsActive(), c.active) << c.host_connected << c.ignore << c.force << c.output_error;
    request->Completed();
    // After Completed() even a forced question must say no. Rows that ignore disconnects are left
    // out of this check by the second operand.
    EXPECT_FALSE(request->IsClientConnected(true) && !c.ignore) << "no host once ended";
  }
}

TEST_F(ConnectionTest, TheIgnoreGuardRestoresTheSetting) {
  EcbTestHost host;
  host.SetConnected(false);
  refptr<GHttpRequest> request = NewRequest(host);
  {
    GIgnoreClientDisconnect ignore(*request);
    EXPECT_TRUE(request->IsClientConnected(false));
    {
      // The nested guard finds the setting already on and must leave it on when its scope ends;
      // switching it off outright would cut the outer guard short.
      GIgnoreClientDisconnect nested(*request);
    }
    EXPECT_TRUE(request->IsIgnoringClientDisconnect()) << "the inner guard put back what it found";
  }
  EXPECT_FALSE(request->IsIgnoringClientDisconnect());
  EXPECT_FALSE(request->IsClientConnected(false));
  request->Completed();
}

}  // namespace

namespace {

TEST_F(ConnectionTest, AnUnhealthyReportGoesToTheHostWhileTheRequestRuns) {
  EcbTestHost host;
  refptr<GHttpRequest> request = NewRequest(host);
  request->ReportUnhealthy(GStr("memory corrupted"));
  request->Completed();
  // Completed() has ended the tie to the host, so this second report must not reach it.
  request->ReportUnhealthy(GStr("too late"));
  EXPECT_EQ(host.UnhealthyReports(), (std::vector<std::string>{"memory corrupted"}));
}

TEST_F(ConnectionTest, AnUnhealthyReportTheHostRefusesIsWrittenToTheErrorLog) {
  EcbTestHost host;
  refptr<GHttpRequest> request = NewRequest(host);
  // The host's own function is kept so that it can be put back before the request completes.
  const auto support = host.ecb()->ServerSupportFunction;
  // A lambda without captures converts to the plain function pointer the control block holds. It
  // refuses every call, and it sets the error code before returning 0 because the caller learns
  // the reason from there.
  host.ecb()->ServerSupportFunction = [](HCONN, DWORD, LPVOID, LPDWORD, LPDWORD) -> BOOL {
    platform::SetLastError(HSE_ERROR_INVALID_PARAMETER);
    return 0;
  };
  request->ReportUnhealthy(GStr("memory corrupted"));
  // Completing the request may need the host again, so the real function has to be back first.
  host.ecb()->ServerSupportFunction = support;
  request->Completed();
  EXPECT_NE(EngineLog().find("*** IIS ServerSupportFunction HSE_REQ_REPORT_UNHEALTHY failed: "), std::string::npos)
      << EngineLog();
}

}  // namespace

namespace {

TEST_F(ConnectionTest, AbortEndsTheOutputAndTheRequestsWork) {
  struct Case {
    bool client_gone;
    bool body_sent;
  };
  // Text written before the abort still goes out if the client is there, and is dropped if the
  // client has gone.
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    EcbTestHost host;
    refptr<GHttpRequest> request = NewRequest(host);
    request->HttpOK("200 OK");
    request->WriteString(GStr("hello"));
    request->Abort(false, c.client_gone);
    EXPECT_TRUE(request->IsAborted());
    EXPECT_FALSE(request->IsActive()) << "the page stops at its next check";
    // Writing after an abort must be harmless, and the text must not show up in either case.
    request->WriteString(GStr("after"));
    request->Completed();
    const std::string written = host.Written();
    EXPECT_EQ(written.find("hello") != std::string::npos, c.body_sent) << written;
    EXPECT_EQ(written.find("after"), std::string::npos) << written;
  }
}

TEST_F(ConnectionTest, AnEndedRequestIsNotAborted) {
  EcbTestHost host;
  refptr<GHttpRequest> request = NewRequest(host);
  request->Completed();
  // Abort() must leave a completed request as it is, so the aborted flag stays off.
  request->Abort(true, false);
  EXPECT_FALSE(request->IsAborted());
}

}  // namespace
