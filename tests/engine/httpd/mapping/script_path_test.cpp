/*
 * Checks how SplitScriptPath divides a decoded URL path into the script name, which is the longest
 * matching prefix, and the path info after it, both converted from UTF-8 to 1252.
 */
#include "engine/httpd/mapping/script_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ScriptPath, SplitsAtTheLongestServedPrefixAndConvertsTo1252) {
  struct Case {
    std::vector<std::string> prefixes;
    std::string path;
    std::string script_name;
    std::string path_info;
  };
  // A prefix matches whole segments only, so /app does not serve /apple/x. The order of the
  // prefixes does not matter, and a slash at the end of one is ignored, which makes "/" an empty
  // script name. Without a match the script name is empty too and the whole path becomes path
  // info.
  const std::vector<Case> cases = {
      {{"/app"}, "/app/sysinfo/threads", "/app", "/sysinfo/threads"},
      {{"/app"}, "/app", "/app", ""},
      {{"/app"}, "/app/", "/app", "/"},
      {{"/app/"}, "/app/x", "/app", "/x"},
      {{"/app"}, "/apple/x", "", "/apple/x"},
      {{"/app", "/app/admin"}, "/app/admin/x", "/app/admin", "/x"},
      {{"/app/admin", "/app"}, "/app/other", "/app", "/other"},
      {{"/"}, "/x/y", "", "/x/y"},
      {{}, "/x", "", "/x"},
      // UTF-8 from the decoded URL; å is 0xE5 in 1252, the euro sign 0x80,
      // and Ω has no place in 1252.
      {{"/app"}, "/app/r\xC3\xA4ksm\xC3\xB6rg\xC3\xA5s", "/app", "/r\xE4ksm\xF6rg\xE5s"},
      {{"/app"}, "/app/\xE2\x82\xAC/\xCE\xA9", "/app", "/\x80/?"},
      {{"/\xC3\xA5"}, "/\xC3\xA5/x", "/\xE5", "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ScriptPath split = SplitScriptPath(c.path, c.prefixes);
    EXPECT_EQ(split.script_name, c.script_name);
    EXPECT_EQ(split.path_info, c.path_info);
  }
}

}  // namespace
