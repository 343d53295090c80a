// The template parser in a running application: its settings and its error
// log.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/engine/core/global/init_test_fixture.h"
#include "tests/engine/pages/page_test_support.h"

namespace {

class TemplateParserApplicationTest : public InitTest {
 protected:
  ScopedTagFactory tags_;
};

TEST_F(TemplateParserApplicationTest, StripWhitespaceComesFromTheSettings) {
  EXPECT_FALSE(ApplicationTemplateOptions().strip_whitespace) << "without an application";
  for (const bool strip : {false, true}) {
    // The value must be eight hex digits: seven zeros here and the last digit from `strip`. The
    // second round starts the application again, so the setting is read afresh.
    Configure(std::string("\"strip whitespace\"=dword:0000000") + (strip ? "1" : "0") + "\n");
    Start();
    ASSERT_TRUE(started_);
    EXPECT_EQ(ApplicationTemplateOptions().strip_whitespace, strip);
  }
}

TEST_F(TemplateParserApplicationTest, AReadErrorIsLoggedAndEndsTheText) {
  Start();
  ASSERT_TRUE(started_);
  // Reading a directory fails (EISDIR) after a successful open.
  const std::filesystem::path directory = dir_ / "page.zml";
  std::filesystem::create_directory(directory);
  FILE* file = std::fopen(directory.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  GPageTree tree(GStr("/page.zml"), GStr(directory.c_str()));
  // The read error does not raise; parsing ends as at the end of the file and leaves one empty
  // text part.
  TemplateParser(tree, file, TemplateOptions{}).ParseFile();
  std::fclose(file);
  ASSERT_EQ(tree.GetRoot()->GetChildren().size(), 1u);
  EXPECT_TRUE(tree.GetRoot()->GetChildren().front()->GetText().IsEmpty());
  // The log entry names the path the tree was given, then the system's message, whose wording is
  // not compared.
  EXPECT_NE(EngineLog().find("Error reading " + directory.string() + ": "), std::string::npos) << EngineLog();
}

}  // namespace
