// The output's answers to what pages do: error statuses, a status set again,
// redirects, a client that went away, and writes that complete later.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"
#include "tests/engine/core/response/output_exchange.h"
#include "tests/fakes/logged_test_environment.h"

namespace {

class Output : public LoggedTestEnvironment, public ::testing::Test {};

TEST_F(Output, ThreeThousandBytesOnHttp11GoAsOneChunkInWritesOf2900And100) {
  OutputExchange exchange;
  const std::string body(3000, 'k');
  // 1400 bytes or more start an asynchronous write; its completion sends
  // the rest of the chunk before the page ends.
  exchange.host->HoldCompletions();
  exchange.output->Write(body.data(), 3000, false, false, false);
  // The size line announces all 3000 bytes (bb8 in hex) although only 2900 are out so far. The
  // remaining 100 must therefore follow inside this same chunk, before its closing line break, or
  // a client would misread the framing.
  EXPECT_EQ(exchange.host->Written(), "bb8\r\n" + body.substr(0, 2900));
  exchange.host->ReleaseCompletions();
  exchange.host->AwaitCompletions();
  EXPECT_EQ(exchange.host->Written(), "bb8\r\n" + body + "\r\n");
  exchange.output->Close(false);
  EXPECT_EQ(exchange.host->Written(), "bb8\r\n" + body + "\r\n0\r\n\r\n");
  EXPECT_EQ(exchange.host->WriteCalls(HSE_IO_ASYNC), 2);
  EXPECT_EQ(exchange.host->WriteCalls(HSE_IO_SYNC), 1);
  // Only body bytes count here; the size line, the line breaks and the final empty chunk do not.
  EXPECT_EQ(exchange.output->GetBytesSent(), 3000u);
  EXPECT_EQ(exchange.output->GetState(), ResponseOutput::kFinished);
}

TEST_F(Output, ErrorPagesArePaddedPast512Bytes) {
  for (const char* status : {"404 Not Found", "500 Server Error", "200 OK"}) {
    OutputExchange exchange;
    exchange.output->HttpOK(status, nullptr, false);
    const std::string body(100, 'e');
    exchange.output->Write(body.data(), 100, false, false, false);
    exchange.output->Close(false);
    const std::string written = exchange.host->Written();
    EXPECT_EQ(written.substr(0, 100), body) << status;
    // The same short body under a 200 is the control: it must go out at its own 100 bytes.
    if (status[0] == '2') {
      EXPECT_EQ(written.size(), 100u);
    } else {
      EXPECT_GT(written.size(), 512u) << status;
      // The length header has to be worked out after the padding, since a length of 100 would make
      // the client cut the page short.
      EXPECT_TRUE(exchange.HasHeader("Content-Length: " + std::to_string(written.size()))) << status;
    }
  }
}

TEST_F(Output, ASecondStatusBeforeTheHeadersDiscardsWhatWasWritten) {
  OutputExchange exchange;
  exchange.output->SetETagSupport(true, 0);
  // The ten-byte page is still waiting in the buffer when the next status comes, so that status
  // can drop the body, the old status and the header line given with it.
  exchange.output->HttpOK("404 Not Found", "X-First: 1\r\n", false);
  exchange.output->Write("first page", -1, false, false, false);
  EXPECT_TRUE(exchange.output->HttpOK("201 Created", nullptr, false));
  exchange.output->Write("second", -1, false, false, false);
  exchange.output->Close(false);
  EXPECT_EQ(exchange.host->Written(), "second");
  EXPECT_EQ(exchange.host->HeaderSends()[0].status, "201 Created");
  EXPECT_FALSE(exchange.HasHeaderNamed("X-First"));
  // The tag is the digest of what was sent, not of the discarded page.
  EXPECT_TRUE(exchange.HasHeader("ETag: \"" + std::string(GMD5("second", 6).HexDigest()) + "\""));
  // Once the headers went, a status can no longer change.
  EXPECT_FALSE(exchange.output->HttpOK("500 Error", nullptr, false));
}

TEST_F(Output, LeadingBlanksBeforeAnyStatusAreDroppedAndClosingAnswers200) {
  OutputExchange exchange;
  // The write succeeds, yet blanks alone neither start a response nor count as body, which is why
  // the length sent on closing is 0.
  EXPECT_TRUE(exchange.output->Write(" \r\n\t\n", -1, false, false, false));
  EXPECT_EQ(exchange.output->GetState(), ResponseOutput::kNothing);
  exchange.output->Close(false);
  EXPECT_EQ(exchange.host->HeaderSends()[0].status, "200 OK");
  EXPECT_EQ(exchange.host->Written(), "");
  EXPECT_TRUE(exchange.HasHeader("Content-Length: 0"));
  EXPECT_FALSE(exchange.output->Write("late", -1, false, false, false));
}

TEST_F(Output, RedirectSendsLocationAndAnEscapedPage) {
  OutputExchange exchange;
  // The redirect sends headers and page by itself, without a Close. It also gives up the
  // connection, although the exchange had turned keep-alive on. The URL goes into the header as it
  // is, while in the page's link & and < must become entities.
  EXPECT_TRUE(exchange.output->Redirect("/next?a=1&b=<x>"));
  EXPECT_EQ(exchange.host->HeaderSends()[0].status, "302 Moved");
  EXPECT_TRUE(exchange.HasHeader("Location: /next?a=1&b=<x>"));
  EXPECT_FALSE(exchange.host->HeaderSends()[0].keep_connection);
  EXPECT_NE(exchange.host->Written().find("<a href=\"/next?a=1&amp;b=&lt;x&gt;\">here</a>"), std::string::npos);
}

TEST_F(Output, RedirectRefusesLineBreaksAndALateCall) {
  // A CR or LF inside the URL would end the Location line and turn the rest into a header of its
  // own, so either of them alone is refused too. The refusal comes before anything is sent and
  // leaves the output as it was.
  for (const char* url : {"/a\r\nSet-Cookie: x=1", "/a\nX: 1", "/a\rb"}) {
    OutputExchange exchange;
    try {
      exchange.output->Redirect(url);
      ADD_FAILURE() << "accepted " << url;
    } catch (GFatalExc* raised) {
      // The exception is thrown as a pointer, so the catching side takes ownership and frees it.
      std::unique_ptr<GFatalExc> owned(raised);
      EXPECT_EQ(owned->GetError()->GetCode(), "S004");
    }
    EXPECT_TRUE(exchange.host->HeaderSends().empty());
    EXPECT_EQ(exchange.output->GetState(), ResponseOutput::kNothing);
  }
  OutputExchange late;
  late.output->HttpOK("200 OK", nullptr, false);
  try {
    late.output->Redirect("/b");
    ADD_FAILURE() << "redirect after a status";
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> owned(raised);
    EXPECT_EQ(owned->GetError()->GetCode(), "S038");
  }
}

TEST_F(Output, AClientThatWentAwayStopsTheOutputWithoutAnErrorLine) {
  OutputExchange exchange;
  exchange.host->FailWrites(HSE_ERROR_CONNECTION_RESET);
  const std::string body(5000, 'x');
  // At 5000 bytes the write is asynchronous, so its failure arrives with the completion. The test
  // has to await that before it reads the recorded error; at this point the output has not yet
  // acted on it.
  exchange.output->Write(body.data(), 5000, false, false, false);
  exchange.host->AwaitCompletions();
  EXPECT_EQ(exchange.output->GetOutputError(), HSE_ERROR_CONNECTION_RESET);
  // The next flush notices: the page part hears of it, the output closes.
  EXPECT_FALSE(exchange.output->Write(body.data(), 5000, false, true, false));
  EXPECT_FALSE(exchange.output->IsConnected());
  EXPECT_EQ(exchange.output->GetState(), ResponseOutput::kAborted);
  EXPECT_EQ(exchange.request.aborted_offers, 1);
  EXPECT_FALSE(exchange.output->IsKeepAlive());
  // A reset connection is an ordinary end of a request and leaves the error log empty, unlike the
  // unexpected error in the next test.
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(Output, AnUnexpectedWriteErrorIsLoggedOnce) {
  OutputExchange exchange;
  exchange.host->FailWrites(5);
  // One byte is far below the 1400 that start a write by themselves, so the flush argument is what
  // brings it to the host and lets the failure show.
  exchange.output->Write("x", 1, false, true, false);
  EXPECT_FALSE(exchange.output->IsConnected());
  EXPECT_NE(ErrorLog().find("WriteClient failed with error 5: "), std::string::npos);
}

TEST_F(Output, AsynchronousWritesCompleteLaterInOrderAndNothingIsLost) {
  OutputExchange exchange;
  exchange.host->HoldCompletions();
  std::string body;
  // The lines are 97 to 99 bytes long. Ten of 97 and five of 98 make 1460, so the fifteenth is the
  // first to pass 1400 and starts the write; the other 185 find it still in flight and must not
  // start another.
  for (int i = 0; i < 200; ++i) {
    const std::string line = "line " + std::to_string(i) + std::string(90, '.') + "\n";
    body += line;
    exchange.output->Write(line.data(), static_cast<int>(line.size()), false, false, false);
  }
  // One write is in flight; everything else waits in the buffer.
  EXPECT_EQ(exchange.host->WriteCalls(HSE_IO_ASYNC), 1);
  exchange.host->ReleaseCompletions();
  exchange.output->Close(false);
  exchange.host->AwaitCompletions();
  // Comparing the decoded body keeps the test independent of where the chunks happen to be cut.
  EXPECT_TRUE(Dechunk(exchange.host->Written()) == body);
  EXPECT_GE(exchange.host->WriteCalls(HSE_IO_ASYNC), 1);
}

TEST_F(Output, AWriteThatNeverCompletesIsWaitedForAndReported) {
  OutputExchange exchange;
  exchange.host->HoldCompletions();
  const std::string body(2000, 'w');
  exchange.output->Write(body.data(), 2000, false, false, false);
  // The completion is held back, so the wait is bound to run out; one millisecond keeps the test
  // short.
  exchange.output->SetLastWriteWaitMs(1);
  EXPECT_FALSE(exchange.output->WaitForLastWrite());
  EXPECT_NE(ErrorLog().find("CRASH ALERT: Timeout while waiting for callback from asynchronous write!"),
            std::string::npos);
  // The exchange awaits its completions when it is destroyed, so the held one has to be let go
  // first.
  exchange.host->ReleaseCompletions();
}

}  // namespace
