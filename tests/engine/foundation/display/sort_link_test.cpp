#include "engine/foundation/display/sort_link.h"

#include <gtest/gtest.h>

namespace {

TEST(SortLinkTest, Cases) {
  struct Case {
    const char* label;
    char column;
    const char* sort;
    const char* more;
    const char* expected;
  };
  const Case cases[] = {
      // the column that sorts first flips its letter and shows in bold
      {"Name", 'n', "nabc", "&x=1", "<a href=\"?sort=Nabc&x=1\"><b>Name</b></a>"},
      {"Name", 'n', "Nab", "", "<a href=\"?sort=nab\"><b>Name</b></a>"},
      {"Name", 'N', "n", "", "<a href=\"?sort=N\"><b>Name</b></a>"},
      // any other column goes first with the first three current letters
      {"Size", 's', "nabc", "&x=1", "<a href=\"?sort=snab&x=1\">Size</a>"},
      {"Size", 's', "", "", "<a href=\"?sort=s\">Size</a>"},
      {"Size", 's', nullptr, nullptr, "<a href=\"?sort=s\">Size</a>"},
      // letters from the request are written encoded: no way out of the link
      {"Size", 's', "\"><", "", "<a href=\"?sort=s%22%3E%3C\">Size</a>"},
      {"Name", 'n', "n\"><x", "", "<a href=\"?sort=N%22%3E%3C\"><b>Name</b></a>"},
      {"Name", 'n', "n a&", "", "<a href=\"?sort=N%20a%26\"><b>Name</b></a>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SortLink(c.label, c.column, c.sort, c.more), c.expected) << (c.sort ? c.sort : "null");
  }
}

}  // namespace
