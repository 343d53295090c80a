// The clipboard where the instance enables the process's store ("memory")
// and where it does not (the default).
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/funcs/request_stage.h"

namespace {

class CallTraceNetFunctionsClipboard : public RequestStage {
 protected:
  // Puts the store's name into the instance's settings and starts with them. Each test calls this
  // before its first request.
  void StartWithClipboard(const char* store) { StartWithValues(std::string("\"clipboard\"=\"") + store + "\"\n"); }
};

// The offsets count bytes from the start of the header, which is 145 bytes long. The opening
// comment takes 20, so the fragment starts at 165; "abc" ends it at 168, and the closing comment's
// 18 bytes bring the end to 186.
TEST_F(CallTraceNetFunctionsClipboard, HtmlFormatCarriesItsOffsets) {
  StartWithClipboard("memory");
  const Served served = Get({"clipboard_puthtml(\"abc\")", "clipboard_get(\"html format\")", "clipboard_get()"});
  EXPECT_EQ(Describe(served, 0), "undef");
  EXPECT_EQ(Describe(served, 1),
            "string Version:0.9\r\nStartHTML:00000145\r\nEndHTML:00000186\r\nStartFragment:00000165\r\n"
            "EndFragment:00000168\r\nStartSelection:00000165\r\nEndSelection:00000168\r\n"
            "<!--StartFragment-->abc<!--EndFragment-->");
  EXPECT_EQ(Describe(served, 2), "undef");  // emptied first
  // UTF-8, and comments already there are not added again.
  const Served marked = Get({"clipboard_puthtml(\"<p>\xE9<!--StartFragment-->x<!--EndFragment-->\")",
                             "substr(clipboard_get(\"HTML Format\"), 145)",
                             "substr(clipboard_get(\"HTML Format\"), 0, 145)"});
  EXPECT_EQ(Describe(marked, 1), "string <p>\xC3\xA9<!--StartFragment-->x<!--EndFragment-->");
  // The one-byte \xE9 becomes two bytes in UTF-8, and the offsets count those: 145 + 5 for "<p>é"
  // + 20 for the comment = 170, and "x" ends at 171.
  EXPECT_NE(Describe(marked, 2).find("StartFragment:00000170\r\nEndFragment:00000171"), std::string::npos);
}

TEST_F(CallTraceNetFunctionsClipboard, KeepAddsAFormatAndNamesRoundTrip) {
  StartWithClipboard("memory");
  // With true as third argument "rich" joins "plain"; without it the put of "alone" empties the
  // clipboard first, so "My Format" is gone afterwards. Formats go by name, in any case, or by
  // number.
  const Served served = Get({"clipboard_put(\"plain\")", "clipboard_put(\"rich\", \"My Format\", true)", "clipboard_get()",
                             "clipboard_get(\"MY FORMAT\")", "clipboard_put(\"alone\", 1)", "clipboard_get(\"my format\")",
                             "clipboard_get(1)", "clipboard_get(7)"});
  EXPECT_EQ(Describe(served, 2), "string plain");
  EXPECT_EQ(Describe(served, 3), "string rich");
  EXPECT_EQ(Describe(served, 5), "undef");
  EXPECT_EQ(Describe(served, 6), "string alone");
  EXPECT_EQ(Describe(served, 7), "undef");
}

TEST_F(CallTraceNetFunctionsClipboard, WithoutStoreNothingIsKept) {
  StartWithClipboard("none");
  // Putting raises no error when there is no store; the text is dropped and reading gives undef,
  // as for a format that was not put.
  const Served served = Get({"clipboard_put(\"text\")", "clipboard_get()", "clipboard_puthtml(\"x\")",
                             "clipboard_get(\"HTML Format\")"});
  EXPECT_EQ(Describe(served, 0), "undef");
  EXPECT_EQ(Describe(served, 1), "undef");
  EXPECT_EQ(Describe(served, 3), "undef");
}

}  // namespace
