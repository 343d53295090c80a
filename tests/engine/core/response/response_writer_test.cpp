// What the foundation sends through a request's output: error pages, whole
// buffers and captured output.
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/buffers/output_capture.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "tests/engine/core/response/output_exchange.h"
#include "tests/fakes/logged_test_environment.h"

namespace {

class ResponseWriterOutput : public LoggedTestEnvironment, public ::testing::Test {};

std::string Contents(const GDataBuffer& buffer) {
  std::string bytes(buffer.GetLength(), '\0');
  buffer.CopyOut(0, bytes.data(), buffer.GetLength());
  return bytes;
}

TEST_F(ResponseWriterOutput, AnHttpErrorReplacesTheResponseWithItsStatusAndPage) {
  OutputExchange exchange;
  // One header set and one removed cover both kinds of change a page can make; the error has to
  // undo the two of them.
  exchange.headers.Set("X-Page", "1");
  exchange.headers.Remove("Expires");
  exchange.output->HttpOK("200 OK", nullptr, false);
  exchange.output->Write("half a page", -1, false, false, false);
  const GHttpExc error(refptr<GErrMsg>(new GErrMsg('H', 1)).get());
  error.SendResponse(*exchange.output);
  exchange.output->Close(false);
  EXPECT_EQ(exchange.host->HeaderSends()[0].status, "404 Not Found");
  EXPECT_FALSE(exchange.HasHeaderNamed("X-Page"));
  // The removed header's record went too: the defaults are back.
  EXPECT_TRUE(exchange.HasHeader("Expires: Thu, 01 Jan 1970 00:00:00 GMT"));
  const std::string written = exchange.host->Written();
  EXPECT_EQ(written.find("half a page"), std::string::npos);
  // Only the beginning is compared, because a short error page is followed by padding.
  EXPECT_EQ(written.compare(0, error.GetPage().GetLength(), error.GetPage().c_str()), 0);
}

TEST_F(ResponseWriterOutput, ABufferIsSentWholeBlockByBlockLeadingBlanksIncluded) {
  refptr<GDataBuffer> buffer = new GDataBuffer(0, 1024);
  // The leading line break and spaces are what a plain write would drop before a status. The 3000
  // bytes after them include zeros, so sending must go by length, and their cycle of 251 does not
  // line up with 1024, so a misplaced block would show.
  std::string bytes = "\n  ";
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i % 251);
  buffer->Write(bytes.data(), static_cast<int>(bytes.size()));
  // Without HTTP/1.1 the body is not chunked, and what the host received can be compared directly
  // with the buffer.
  OutputExchange exchange("GET", false);
  exchange.headers.Set("Content-Type", "application/octet-stream");
  buffer->SendTo(*exchange.output);
  exchange.output->Close(false);
  EXPECT_TRUE(exchange.host->Written() == bytes);
}

TEST_F(ResponseWriterOutput, CapturesNestAndGiveBackTheTargetBefore) {
  OutputExchange exchange("GET", false);
  refptr<GDataBuffer> outer = new GDataBuffer;
  refptr<GDataBuffer> inner = new GDataBuffer;
  {
    OutputCapture capture_outer(*exchange.output, outer);
    exchange.output->Write("a", 1, false, false, false);
    {
      OutputCapture capture_inner(*exchange.output, inner);
      exchange.output->Write("b", 1, false, false, false);
      // The third argument sends this byte past both captures to the client.
      exchange.output->Write("!", 1, true, false, false);
    }
    // The inner capture has ended and given back the outer buffer, not the client, as the target.
    exchange.output->Write("c", 1, false, false, false);
    // Restoring early sends what follows to the client again, and the end of the scope must not
    // disturb that.
    capture_outer.Restore();
    exchange.output->Write("d", 1, false, false, false);
  }
  exchange.output->Close(false);
  EXPECT_EQ(Contents(*outer), "ac");
  EXPECT_EQ(Contents(*inner), "b");
  EXPECT_EQ(exchange.host->Written(), "!d");
  // Captured bytes count as generated too: five were written, though only two reached the client.
  EXPECT_EQ(exchange.output->GetBytesGenerated(), 5u);
  // A count of one shows that neither the captures nor the output still hold the buffers.
  EXPECT_EQ(outer->RefCount(), 1);
  EXPECT_EQ(inner->RefCount(), 1);
}

}  // namespace
