// The comment, assertion and capture tags in pages run by requests: what
// zignore and zcomment drop, the outcomes of a failed zassert, and what
// zcapture stores where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pages/parts/error_handler_call.h"
#include "engine/pages/tags/blocks/block_tags.h"
#include "tests/engine/pages/tags/control_tags_fixture.h"

namespace {

// The errors a page reported, as its "Z*" handler saw them: code and the
// "msg" or "cond/file/line" attributes.
std::vector<std::string>& Reports() {
  static std::vector<std::string> reports;
  return reports;
}

std::string Member(const ZenItem& error, const char* name) {
  const refptr<ZenItem> attributes = error.FindMember("attrs");
  const refptr<ZenItem> member = attributes ? attributes->FindMember(name) : nullptr;
  return member ? std::string(member->GetString()) : std::string();
}


void RecordReport(GPagePart&, const ErrorHandlerCall& call, GHttpRequest&) {
  const ZenItem& error = *call.error;
  std::string report = call.code.str();
  if (!Member(error, "msg").empty()) report += " msg=" + Member(error, "msg");
  if (!Member(error, "cond").empty()) {
    report += " cond=" + Member(error, "cond") + " file=" + Member(error, "file") + " line=" + Member(error, "line");
  }
  Reports().push_back(report);
}

class BlockTagTest : public ControlTagTest {
 protected:
  BlockTagTest() { Reports().clear(); }
  ~BlockTagTest() override { InstallErrorHandlerRunner(nullptr); }

  // Reports go to the recording handler from now on.
  void RecordReports() {
    InstallErrorHandlerRunner(RecordReport);
    SetHandler("Z*", "on_error");
  }
};

using CommentTags = BlockTagTest;

TEST_F(CommentTags, DropTheirTextUnreadAndGenerateNothing) {
  SetVariable("x", "X");
  const Golden cases[] = {
      {"a<zignore><zif cond=\"is_set(input::id)\"></zscope>$x ${nothing} <notatag </zignore>b", "ab"},
      {"a<ZIGNORE>$var::x</ZiGnOrE>b$var::x", "abX"},
      {"a<zcomment here are words, uid=\"3\" and a=b>b", "ab"},
      {"a<zcomment/>b", "ab"},
  };
  ExpectBodies(cases);
}

TEST_F(CommentTags, AZignoreWithoutItsEndIsRefused) {
  const Outcome outcome = Generate("a<zignore>b");
  EXPECT_EQ(outcome.code, "H006");
}

using AssertTag = BlockTagTest;

TEST_F(AssertTag, AHoldingConditionWritesNothingNotEvenTheBody) {
  RecordReports();
  SetVariable("id", "7");
  EXPECT_EQ(Generate("a<zassert cond=\"var::id == '7'\">body</zassert>b").body, "ab");
  EXPECT_EQ(Generate("a<zassert condition=\"true\"/>b").body, "ab");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(AssertTag, AFailedErrorWithoutBodyStopsThePage) {
  const struct {
    const char* page;
    const char* errmsg_attribute;
  } cases[] = {
      {"a<zassert cond=\"false\" message=\"A product id is required\"/>b", "A product id is required"},
      {"a<zassert cond=\"false\" severity=\"err\"/>b", "(none)"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Generate(c.page);
    EXPECT_EQ(PageText(outcome.body), "a") << c.page;
    EXPECT_EQ(outcome.code, "Z002") << c.page;
    ASSERT_TRUE(outcome.error) << c.page;
    const ErrorAttribute* msg = outcome.error->Attributes().Find("msg");
    EXPECT_EQ(msg ? msg->text.str() : "(none)", c.errmsg_attribute) << c.page;
  }
}

TEST_F(AssertTag, ReportedFailuresByKindAndBody) {
  RecordReports();
  const struct {
    const char* page;
    const char* body;
    const char* report;  // what the handler was given
  } cases[] = {
      // A warning without a body is reported, and the page goes on.
      {"a\n<zassert cond=\"false\" severity=\"warning\"/>b", "a\nb", "Z005 cond=false file=/p1.zml line=2"},
      {"a<zassert cond=\"false\" severity=\"2\" msg=\"low ${'stock'}\"/>b", "ab", "Z005 msg=low stock"},
      // An error without a body is raised: here the page's handler takes it.
      {"a<zassert cond=\"var::id == 'x'\" severity=\"error\"/>b", "ab", "Z002 cond=var::id == 'x' file=/p3.zml line=1"},
      // With a body: the body, the report, then an error aborts the request.
      {"a<zassert cond=\"false\" severity=\"3\" msg=\"m\">body</zassert>b", "abody", "Z002 msg=m"},
      {"a<zassert cond=\"false\" severity=\"warn\" msg=\"m\">body</zassert>b", "abodyb", "Z005 msg=m"},
  };
  SetVariable("id", "");
  for (const auto& c : cases) {
    Reports().clear();
    const Outcome outcome = Generate(c.page);
    EXPECT_EQ(PageText(outcome.body), c.body) << c.page;
    EXPECT_EQ(outcome.code, "") << c.page;
    EXPECT_EQ(Reports(), std::vector<std::string>{c.report}) << c.page;
  }
}

TEST_F(AssertTag, AnUnknownSeverityIsTheTagsErrorWhenItFails) {
  const Outcome refused = Generate("<zassert cond=\"false\" severity=\"Error\"/>");
  EXPECT_EQ(refused.code, "H008");
  EXPECT_EQ(refused.errmsg, "severity='Error' is not valid! Must be either 'error' or 'warning'");
  EXPECT_EQ(Generate("a<zassert cond=\"true\" severity=\"Error\"/>b").code, "") << "only a failure reads it";
}

TEST(AssertTagParse, TheConditionIsRequired) {
  ScopedRealTags tags;
  const Refusal cases[] = {
      {"<zassert msg=\"m\"/>", "zassert", "required attribute 'cond' is missing"},
      {"<zassert cond=\"true\" level=\"1\"/>", "zassert", "unknown attribute level='1'"},
  };
  ExpectRefused(cases);
}

using CaptureTag = BlockTagTest;

TEST_F(CaptureTag, TheOutputBecomesAStringOrABinaryValue) {
  SetVariable("who", "ann");
  const Outcome text = Generate("a<zcapture target=\"var::kept\">Hi $var::who<zif cond=\"true\">!</zif></zcapture>b");
  EXPECT_EQ(text.body, "ab");
  refptr<ZenItem> kept = action().variable_scope->GetVariable("kept", 0);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->GetType(), ZEN_STRING);
  EXPECT_EQ(std::string(kept->GetString()), "Hi ann!");

  EXPECT_EQ(Generate("<zcapture target=\"var::bytes\">x<zprobe do=\"nul\"/>y</zcapture>").body, "");
  refptr<ZenItem> bytes = action().variable_scope->GetVariable("bytes", 0);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->GetType(), ZEN_BINARY);
  ASSERT_EQ(bytes->GetBinaryLength(), 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->GetBinaryData()), 5), std::string("xa\0by", 5));
}

TEST_F(CaptureTag, TargetsScopesNestingAndNoTarget) {
  const Golden cases[] = {
      // Without a target the output is dropped.
      {"a<zcapture>dropped</zcapture>b", "ab"},
      // A plain name lands in the current scope: here the tag's zscope.
      {"<zscope newscope=\"s\"><zcapture target=\"inner\">in</zcapture>[$s::inner]</zscope>", "[in]"},
      // A nested capture takes its own part; the outer keeps the rest.
      {"<zcapture target=\"var::outer\">1<zcapture target=\"var::inner\">2</zcapture>3</zcapture>"
       "$var::outer/$var::inner",
       "13/2"},
      // Output after the tag goes to the response again.
      {"<zcapture target=\"var::c\">x</zcapture>y$var::c", "yx"},
  };
  ExpectBodies(cases);
}

TEST_F(CaptureTag, TheOutputIsGivenBackWhenTheBodyFails) {
  const Outcome outcome = Generate("a<zcapture target=\"var::c\">b<zprobe do=\"raise\"/></zcapture>");
  EXPECT_EQ(outcome.code, "Z999");
  EXPECT_EQ(PageText(outcome.body), "a") << "the captured part is not sent";
  EXPECT_FALSE(action().variable_scope->GetVariable("c", 0));
}

}  // namespace
