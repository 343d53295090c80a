/*
 * Checks how an error report is turned into plain console text: the stack dump goes, tags are
 * removed, and entities become their characters.
 */
#include "engine/foundation/errors/console_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleText, DropsStackDumpsAndMarkup) {
  // "<br>" followed by a line feed gives one line break, not two. An escaped &lt;b&gt; must
  // survive as <b>, so decoded entities are not taken for tags, and "1 < 2" is no tag either. A
  // dump without its end line is cut to the end of the text.
  const struct {
    const char* report;
    const char* shown;
  } cases[] = {
      {"Error C017: No such directory\nThe directory '/x'\ncannot be accessed.\nInternal stack dump follows:\n"
       "\tThrowing exception\n\tBackgroundThread::Run\n-----------(end)------------\n",
       "Error C017: No such directory\nThe directory '/x'\ncannot be accessed."},
      // A run-as failure: its line breaks are marked up.
      {"The user name or password is incorrect. (1326)<br>\nin settings:77", "The user name or password is "
                                                                           "incorrect. (1326)\nin settings:77"},
      {"The requested URL <b>/autoimage/x</b> was not found<br>here", "The requested URL /autoimage/x was not "
                                                                      "found\nhere"},
      {"a &lt;b&gt; &amp; &#39;c&#39; &quot;d&quot;", "a <b> & 'c' \"d\""},
      {"1 < 2 and 3 > 2", "1 < 2 and 3 > 2"},
      {"cut short\nInternal stack dump follows:\n\tno end", "cut short"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ConsoleText(GStr(c.report)), c.shown) << c.report;
}

}  // namespace
