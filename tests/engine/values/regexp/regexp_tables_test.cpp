#include "engine/values/regexp/regexp_tables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstring>
#include <vector>

#include "engine/values/regexp/zen_regexp.h"

namespace {

// The C library's classes in the "C" locale, the classes PCRE2's own table
// maker reads.
const CharClasses kCLocaleClasses{
    [](unsigned char c) { return isupper(c) != 0; },  [](unsigned char c) { return islower(c) != 0; },
    [](unsigned char c) { return isalpha(c) != 0; },  [](unsigned char c) { return isdigit(c) != 0; },
    [](unsigned char c) { return isxdigit(c) != 0; }, [](unsigned char c) { return isspace(c) != 0; },
    [](unsigned char c) { return ispunct(c) != 0; },  [](unsigned char c) { return iscntrl(c) != 0; },
    [](unsigned char c) { return isgraph(c) != 0; },  [](unsigned char c) { return isprint(c) != 0; },
    [](unsigned char c) { return static_cast<unsigned char>(tolower(c)); },
    [](unsigned char c) { return static_cast<unsigned char>(toupper(c)); },
};

TEST(RegexpTables, TheLayoutIsPcre2sOwn) {
  ASSERT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
  const uint8_t* pcre_tables = pcre2_maketables(nullptr);
  ASSERT_NE(pcre_tables, nullptr);
  std::vector<uint8_t> ours(kRegexpTablesSize);
  BuildRegexpTables(kCLocaleClasses, ours.data());
  EXPECT_EQ(std::memcmp(ours.data(), pcre_tables, kRegexpTablesSize), 0);
  pcre2_maketables_free(nullptr, pcre_tables);
}

TEST(RegexpTables, The1252TablesKnowAccentedLetters) {
  const uint8_t* tables = Cp1252RegexpTables();
  EXPECT_EQ(tables[0xC4], 0xE4);        // Ä lower-cases to ä
  EXPECT_EQ(tables[256 + 0xE4], 0xC4);  // ä flips to Ä
  EXPECT_EQ(tables[256 + 0xDF], 0xDF);  // ß has no other case
  EXPECT_EQ(tables[256 + 0x9F], 0xFF);  // Ÿ flips to ÿ
  EXPECT_EQ(Cp1252RegexpTables(), tables) << "built once";
}

}  // namespace
