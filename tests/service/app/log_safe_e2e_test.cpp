// Log forging end to end: a file whose name holds a line break and text that
// looks like a log line of its own, dropped into the watched directory of the
// real program, is delivered and moved under its own name, while every log
// line about it shows the break escaped.
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/service/app/kestro_process.h"

namespace {

TEST(LogSafeEndToEnd, AFileNameCannotForgeALogLine) {
  const std::string forged = "[1999-01-01 00:00:00.000] In drop: file 'y' processed";
  const std::string name = "x\r\n" + forged;
  const std::string shown = "x\\r\\n" + forged;
  TempDir dir;
  KestroProcess kestro(dir);
  const std::string out = dir / "out";
  kestro.Start("\"url\"=\"null\"\n\"initialdelay\"=dword:00000000\n\"response200\"=\"move " + out + "\"\n");
  dir.Write("in/" + name, "payload");
  ASSERT_TRUE(kestro.WaitForLog("moving file")) << kestro.Log();

  const std::string log = kestro.Log();
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.rfind("[1999-01-01", 0), 0u) << "forged line: " << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
  }
  EXPECT_EQ(kestro.Count("In drop: file '" + shown + "' processed"), 1u) << log;
  EXPECT_EQ(kestro.Count("detected new file '" + shown + "'"), 1u) << log;
  // Delivered and moved under the very name it had.
  EXPECT_EQ(ReadFile(out + "/" + name), "payload");
  EXPECT_FALSE(std::filesystem::exists(dir / ("in/" + name)));
}

}  // namespace
