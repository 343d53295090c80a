// The section values the reader takes are the ones docs/service.md lists, so
// a value learnt by the code without its line in the guide (or a line for a
// value that does not exist) fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "service/config/section_config.h"
#include "tests/fakes/fake_section_values.h"

namespace {

// The first backquoted word of each row of the table under "## Sections".
std::set<std::string> DocumentedSectionValues() {
  std::ifstream file(std::string(KESTRO_TESTS_DIR) + "/../docs/service.md");
  std::set<std::string> names;
  bool in_sections = false;
  const std::regex row(R"(^\| `([^`]+)` \|)");
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("## ", 0) == 0) in_sections = line == "## Sections";
    if (line.rfind("### ", 0) == 0) in_sections = false;
    std::smatch match;
    if (in_sections && std::regex_search(line, match, row)) names.insert(match[1]);
  }
  return names;
}

TEST(SectionValueNames, AreTheOnesTheServiceGuideLists) {
  const std::set<std::string> listed(SectionValueNames().begin(), SectionValueNames().end());
  const std::set<std::string> documented = DocumentedSectionValues();
  ASSERT_FALSE(documented.empty()) << "no section value table found in docs/service.md";
  for (const std::string& name : listed) {
    EXPECT_TRUE(documented.count(name)) << "'" << name << "' is read but missing from docs/service.md";
  }
  for (const std::string& name : documented) {
    EXPECT_TRUE(listed.count(name)) << "docs/service.md lists '" << name << "', which no section reads";
  }
}

TEST(SectionValueNames, EachIsTakenByTheReaderAndOthersStopTheSection) {
  for (const char* name : SectionValueNames()) {
    const bool response = std::string(name) == "response";
    FakeSectionValues values{{"directory", "/srv/in"},
                             {"url", "null"},
                             {response ? "response200" : name, response ? "ignore" : ""}};
    GSectionConfig config("SOFTWARE\\Tuvik Software\\k", "s");
    EXPECT_NO_THROW(config.Read(values)) << name;
  }
  FakeSectionValues unknown{{"directory", "/srv/in"}, {"url", "null"}, {"Directories", "/srv"}};
  GSectionConfig config("SOFTWARE\\Tuvik Software\\k", "s");
  try {
    config.Read(unknown);
    ADD_FAILURE() << "an unknown value was taken";
  } catch (const GStr& message) {
    EXPECT_STREQ(message.c_str(), "Unknown registry value 'directories' in section 's'");
  }
}

}  // namespace
