// Autoimages through `strovane-cli request`: the engine's own renderer with
// the system's DejaVu fonts, the entity tag, and the 304 that tag earns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/process_run.h"
#include "tests/fakes/gd_pixels.h"
#include "tests/fakes/temp_dir.h"

namespace {

// One reply of the program, cut at the blank line: the status line and headers in head, the rest
// in body.
struct Answer {
  std::string head;
  std::string body;
  std::string Header(const std::string& name) const {
    // The search starts with the CRLF before the name, so neither the status line nor the middle
    // of a line can match; the case must agree. For "ETag" the value starts 4 + 4 characters past
    // the match: the name, then CRLF, colon and space. A missing header gives the same empty
    // string as an empty value.
    const size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    const size_t start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
  }
};

class CliAutoImageRequest : public ::testing::Test {
 protected:
  // Each call runs the program anew. The registry text, its state file and the pages directory lie
  // in dir_, so two calls within one test work on the same instance.
  Answer Request(const std::string& path, const std::vector<std::string>& headers = {}) {
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance_;
    const std::string config = "Windows Registry Editor Version 5.00\n\n" + key + "]\n\"Source Directory\"=\"" +
                               (dir_ / "pages") + "\"\n\"Log Directory\"=\"" + (dir_ / "logs") + "\"\n" + key +
                               "\\Database Contexts]\n";
    std::filesystem::create_directories(dir_ / "pages");
    std::filesystem::create_directories(dir_ / "logs");
    platform::ProcessOptions options;
    options.environment = std::vector<std::string>{"KESTRO_REGISTRY_CONFIG=" + dir_.Write("config.reg", config),
                                                   "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg")};
    std::vector<std::string> command = {STROVANE_CLI, "--instance", instance_, "request"};
    for (const std::string& header : headers) {
      command.push_back("-H");
      command.push_back(header);
    }
    command.push_back(path);
    const platform::ProcessResult result = platform::RunProcess(command, 30000, options);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const size_t end = result.output.find("\r\n\r\n");
    // Without a blank line the whole output counts as head. Otherwise end + 2 keeps the CRLF of
    // the last header line, and end + 4 skips the blank line.
    if (end == std::string::npos) return Answer{result.output, ""};
    return Answer{result.output.substr(0, end + 2), result.output.substr(end + 4)};
  }

  TempDir dir_;
  const std::string instance_ = "autoimage" + std::to_string(getpid());
};

TEST_F(CliAutoImageRequest, AnActiveButtonComesWithItsTagAndTheTagEarnsA304) {
  const Answer answer = Request("/autoimage/button?text=OK&state=active");
  EXPECT_EQ(answer.head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.head;
  EXPECT_EQ(answer.Header("Content-Type"), "image/png");
  const std::string tag = answer.Header("ETag");
  ASSERT_EQ(tag.size(), 34u) << answer.head;  // an MD5 in quotes
  const GdTestImage image = DecodePng(answer.body);
  ASSERT_TRUE(image);
  // The bold text with its pads; "OK" is measured as "Äy".
  int box[8];
  // Given a null image, gd draws nothing and only fills box with the corners of the text: box[0]
  // is the left x and box[2] the right x of its lower edge. A null return means no error.
  ASSERT_EQ(gdImageStringFT(nullptr, box, 0, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 12, 0, 0, 0,
                            "\xC3\x84y"),
            nullptr);
  EXPECT_GE(gdImageSX(image.get()), box[2] - box[0] + 20);
  // Active: the dark edge is at the top.
  EXPECT_EQ(PixelAt(image.get(), gdImageSX(image.get()) / 2, 0), 0x404040u);

  // The tag goes back with its quotes, as it came.
  const Answer again = Request("/autoimage/button?text=OK&state=active", {"If-None-Match: " + tag});
  EXPECT_EQ(again.head.rfind("HTTP/1.1 304 Not Modified\r\n", 0), 0u) << again.head;
  EXPECT_TRUE(again.body.empty());
}

// gd keeps alpha above the colour, from 0 for opaque to 0x7F for fully transparent, so 0x7F6495ED
// is the colour 6495ED, wholly transparent.
TEST_F(CliAutoImageRequest, ATabInANamedColour) {
  const Answer answer = Request("/autoimage/tab?text=Files&bgcolor=cornflower");
  EXPECT_EQ(answer.Header("Content-Type"), "image/png");
  EXPECT_FALSE(answer.Header("ETag").empty());
  const GdTestImage image = DecodePng(answer.body);
  ASSERT_TRUE(image);
  // The corner shows the background: cornflower, transparent.
  EXPECT_EQ(PixelAt(image.get(), 0, 0), 0x7F6495EDu);
}

}  // namespace
