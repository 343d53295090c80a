// The test host itself: what output tests rely on when they read back what
// the engine wrote.
#include "tests/fakes/ecb_test_host.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/last_error.h"
#include "tests/fakes/http_body_decoding.h"

namespace {

// Filled by Record on the completion thread and read by the test. It has no lock, so the test
// reads it only after AwaitCompletions.
struct CompletionLog {
  std::vector<std::pair<DWORD, DWORD>> calls;
  std::thread::id thread;
};

// The context is the pointer registered along with this callback, here the CompletionLog.
void Record(EXTENSION_CONTROL_BLOCK*, LPVOID context, DWORD bytes, DWORD error) {
  auto* log = static_cast<CompletionLog*>(context);
  log->calls.emplace_back(bytes, error);
  log->thread = std::this_thread::get_id();
}

BOOL Write(EcbTestHost& host, const std::string& text, DWORD flags) {
  DWORD size = static_cast<DWORD>(text.size());
  return host.ecb()->WriteClient(host.ecb()->ConnID, const_cast<char*>(text.data()), &size, flags);
}

TEST(EcbTestHost, AsynchronousWritesCompleteInOrderOnAnotherThread) {
  EcbTestHost host;
  CompletionLog log;
  EXTENSION_CONTROL_BLOCK* ecb = host.ecb();
  ASSERT_TRUE(ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_IO_COMPLETION, reinterpret_cast<LPVOID>(&Record),
                                         nullptr, reinterpret_cast<LPDWORD>(&log)));
  // Holding the completions lets all three writes be issued before a callback runs, so the order
  // seen does not depend on thread timing.
  host.HoldCompletions();
  EXPECT_TRUE(Write(host, "abc", HSE_IO_ASYNC));
  EXPECT_TRUE(Write(host, "de", HSE_IO_ASYNC));
  EXPECT_TRUE(Write(host, "f", HSE_IO_SYNC));
  host.ReleaseCompletions();
  host.AwaitCompletions();
  EXPECT_EQ(host.Written(), "abcdef");
  // One entry for each asynchronous write, with its byte count and no error. The synchronous "f"
  // adds to the output but calls nothing back.
  EXPECT_EQ(log.calls, (std::vector<std::pair<DWORD, DWORD>>{{3, 0}, {2, 0}}));
  EXPECT_NE(log.thread, std::this_thread::get_id());
  EXPECT_EQ(host.WriteCalls(HSE_IO_ASYNC), 2);

  // A synchronous write fails in the call itself and sets the last error. An asynchronous one is
  // still accepted, and its failure arrives in the completion with 0 bytes. Neither adds to the
  // output.
  host.FailWrites(HSE_ERROR_CONNECTION_RESET);
  EXPECT_FALSE(Write(host, "g", HSE_IO_SYNC));
  EXPECT_EQ(platform::GetLastError(), HSE_ERROR_CONNECTION_RESET);
  EXPECT_TRUE(Write(host, "h", HSE_IO_ASYNC));
  host.AwaitCompletions();
  EXPECT_EQ(log.calls.back(), (std::pair<DWORD, DWORD>{0, HSE_ERROR_CONNECTION_RESET}));
  EXPECT_EQ(host.Written(), "abcdef");
}

TEST(EcbTestHost, TheBodyComesAvailableFirstThenByTheScript) {
  EcbTestHost host("POST", "/p");
  // The total is 4 bytes available at once plus 10 and 2 from the script, 16 in all; the failure
  // counts for nothing.
  host.SetBody("head", {{"0123456789"}, EcbTestHost::Failure(HSE_ERROR_TIMED_OUT), {"xy"}});
  EXPECT_EQ(host.ecb()->cbAvailable, 4u);
  EXPECT_EQ(host.ecb()->cbTotalBytes, 16u);
  char buffer[6];
  std::vector<std::string> pieces;
  for (int call = 0; call < 6; ++call) {
    DWORD size = sizeof buffer;
    if (!host.ecb()->ReadClient(host.ecb()->ConnID, buffer, &size)) {
      pieces.push_back("error " + std::to_string(platform::GetLastError()));
    } else {
      pieces.emplace_back(buffer, size);
    }
  }
  // ReadClient starts after the available "head". A read stops at the end of a scripted piece, so
  // the 6 byte buffer gets "012345" and then only "6789". The failure (10060) loses no data, and
  // past the end reads succeed with size 0.
  EXPECT_EQ(pieces, (std::vector<std::string>{"012345", "6789", "error 10060", "xy", "", ""}));
}

TEST(HttpBodyDecoding, ChunksAreJoinedAndTheirTrailersKept) {
  std::string trailers;
  // Chunk sizes are hexadecimal: bb8 is 3000.
  EXPECT_EQ(Dechunk("3\r\nabc\r\nbb8\r\n" + std::string(3000, 'x') + "\r\n0\r\n\r\n", &trailers),
            "abc" + std::string(3000, 'x'));
  EXPECT_EQ(trailers, "");
  EXPECT_EQ(Dechunk("2\r\nhi\r\n0\r\nETag: \"1\"\r\n\r\n", &trailers), "hi");
  // The trailer keeps its own line end, but not the empty line that closes the body.
  EXPECT_EQ(trailers, "ETag: \"1\"\r\n");
}

TEST(HttpBodyDecoding, GzipIsUndone) {
  const std::string text(10000, 'z');
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  ASSERT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives the worst case size, so a single deflate call with Z_FINISH can reach the
  // end of the stream. The string is then cut to the bytes really written.
  std::string compressed(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_out = static_cast<uInt>(compressed.size());
  ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  compressed.resize(stream.total_out);
  deflateEnd(&stream);
  EXPECT_EQ(Gunzip(compressed), text);
}

}  // namespace
