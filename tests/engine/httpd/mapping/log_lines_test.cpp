/*
 * Checks how LogLines cuts a text into log lines: it splits at LF, drops the CR before it, leaves
 * out blank lines and turns a tab into two spaces.
 */
#include "engine/httpd/mapping/log_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LogLines, CutsAnEngineTextIntoLinesForTheErrorLog) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n \t\r\n", {}},
      {"one line", {"one line"}},
      {"Error C001: Invalid registry key\nCannot open\n", {"Error C001: Invalid registry key", "Cannot open"}},
      {"first\r\nsecond\r\n", {"first", "second"}},
      {"stack:\n\tThrowing exception\n\n-----------(end)------------\n",
       {"stack:", "  Throwing exception", "-----------(end)------------"}},
      {"a\tb\rc", {"a  b\rc"}},  // a lone CR inside a line stays for httpd to escape
  };
  // The text is added to the message because these cases carry no name.
  for (const Case& c : cases) EXPECT_EQ(LogLines(c.text), c.lines) << c.text;
}

}  // namespace
