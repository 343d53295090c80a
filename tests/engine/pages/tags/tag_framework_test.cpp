// The tag factory, the base attributes, attribute evaluation and the raw
// bodies, on templates parsed by the real parser.
#include <gtest/gtest.h>

#include <string>

#include "engine/pages/tags/blocks/block_tags.h"
#include "engine/pages/tags/conditional/conditional_tags.h"
#include "tests/engine/pages/page_road_fixture.h"
#include "tests/engine/pages/page_test_support.h"
#include "tests/engine/pages/tags/tag_test_support.h"
#include "tests/fakes/raised_error.h"

namespace {

// Templates are parsed with the real tag factory and judged by the part tree that comes out, by
// the error raised on the way, or by what a tag evaluates inside a request. Nearly every test
// first installs the factory, through ScopedRealTags or the TagFrameworkEval fixture, because
// parsing looks the tags up there. Trees are walked from the root to its one child, the page's
// body, and then by index to the tags. Text after the last tag is found on the body itself, which
// is how the tests see where a tag ended.
const GPagePart& Child(const GPagePart& part, size_t index) { return *part.GetChildren().at(index); }

// The first part of the page's body (the root's one child holds the file).
const GPagePart& FirstPart(const GPageTree& tree) { return Child(Child(*tree.GetRoot(), 0), 0); }

// The parsed tree is thrown away and only the raised error is handed back, so callers assert that
// it is not null before they read its code or attributes.
std::unique_ptr<GFatalExc> ParseFailure(const std::string& text) {
  return CatchRaised([&] { ParseTemplate(text); });
}

TEST(TagFrameworkFactory, EveryNameMakesItsClassInAnyCase) {
  ScopedRealTags tags;
  const char* const names[] = {"ztag",    "zscope",   "zrepeat", "zwhile",   "zsql",     "zif",    "zelse",
                               "zonchange", "zswitch", "zcase",  "zlang",    "zignore",  "zcomment", "zassert",
                               "zcapture", "ztransaction"};
  for (const char* name : names) {
    std::string upper = name;
    // The inner cast keeps a byte above 127 from reaching ToUpper as a negative number where char
    // is signed.
    for (char& c : upper) c = static_cast<char>(cp1252::ToUpper(static_cast<unsigned char>(c)));
    for (const std::string& written : {std::string(name), upper}) {
      GPageTree tree(GStr("/t.zml"), GStr("/app/t.zml"));
      GPagePart root(tree);
      std::unique_ptr<GPagePart> tag = CreateTag(GStr(written.c_str()), &root, tree);
      ASSERT_NE(tag, nullptr) << written;
      // The written case is not kept: both "zif" and "ZIF" give the tag name "zif".
      EXPECT_EQ(tag->GetTagName(), GStr(name));
      // The class name of the serial form, lower-cased, is the tag name.
      EXPECT_EQ(cp1252::Lower(tag->GetClassName()), GStr(name));
      // CreateTag sets the parent itself. The tag is not appended to root, so the unique_ptr here
      // stays its owner.
      EXPECT_EQ(tag->GetParent(), &root);
    }
  }
  GPageTree tree(GStr("/t.zml"), GStr("/app/t.zml"));
  // A null parent is accepted, and the cast proves that the concrete class was made, not just a
  // part with the right name.
  EXPECT_NE(dynamic_cast<ZIf*>(CreateTag(GStr("ZIF"), nullptr, tree).get()), nullptr);
}

TEST(TagFrameworkFactory, NamesWithoutATagAreH005) {
  ScopedRealTags tags;
  // A name that only begins like a tag's is no tag either.
  for (const char* text : {"<zfoo>", "<zgenerate name=\"x\">"}) {
    std::unique_ptr<GFatalExc> raised = ParseFailure(std::string("a") + text);
    ASSERT_NE(raised, nullptr) << text;
    EXPECT_EQ(raised->GetError()->GetCode(), GStr("H005")) << text;
  }
}

TEST(TagFrameworkFactory, ZcommentIgnoresItsWordsAndHasNoBody) {
  ScopedRealTags tags;
  std::unique_ptr<GPageTree> tree = ParseTemplate("<zcomment here are words, uid=\"3\" and a=b>after");
  const GPagePart& body = Child(*tree->GetRoot(), 0);
  // No end tag is needed: the comment is over at its ">", and "after" goes to the body instead of
  // becoming the comment's text.
  ASSERT_EQ(body.GetChildren().size(), 1U);
  const auto& comment = dynamic_cast<const ZComment&>(Child(body, 0));
  EXPECT_TRUE(comment.GetChildren().empty());
  EXPECT_TRUE(comment.GetText().IsEmpty());
  // The words hold uid="3", yet the uid stays empty, so nothing between the name and the ">" is
  // taken as an attribute.
  EXPECT_TRUE(comment.GetUid().IsEmpty());
  EXPECT_EQ(body.GetText(), GStr("after"));
}

TEST(TagFrameworkAttributes, BaseAttributesInAnyCaseAndUnknownOnesRaiseH008) {
  ScopedRealTags tags;
  std::unique_ptr<GPageTree> tree =
      ParseTemplate("<ztag UID=\"7\" Ignore_Client_Disconnect=\"false\" DEFAULT_QUOTING=\"sql\">x</ztag>");
  const auto& tag = dynamic_cast<const ZTag&>(FirstPart(*tree));
  EXPECT_EQ(tag.GetUid(), GStr("7"));
  EXPECT_EQ(tag.GetIgnoreClientDisconnect(), GStr("false"));
  EXPECT_EQ(tag.GetDefaultQuoting(), GStr("sql"));

  std::unique_ptr<GFatalExc> raised = ParseFailure("\n<zif cond=\"1\" if=\"1\">x</zif>");
  ASSERT_NE(raised, nullptr);
  EXPECT_NE(dynamic_cast<GHttpExc*>(raised.get()), nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), GStr("H008"));
  // The message puts the value in single quotes although the page wrote it in double ones.
  EXPECT_EQ(RaisedAttr(*raised, "errmsg"), "unknown attribute if='1'");
  EXPECT_EQ(RaisedAttr(*raised, "tagname"), "zif");
  // H008 names the page by its first path, "/t.zml", while H006 for an unfinished raw body reports
  // "/app/t.zml".
  EXPECT_EQ(RaisedAttr(*raised, "file"), "/t.zml");
  EXPECT_EQ(RaisedAttr(*raised, "line"), "2");
}

TEST(TagFrameworkAttributes, DefaultQuotingIsInheritedAndHtmlAtTheTop) {
  ScopedRealTags tags;
  std::unique_ptr<GPageTree> tree =
      ParseTemplate("<ztag default_quoting=\"url\"><zif cond=\"true\"><zelse>a</zelse></zif></ztag><zswitch>b</zswitch>");
  const GPagePart& outer = FirstPart(*tree);
  // This is the zelse inside the zif inside the ztag. Neither inner tag sets a quoting, so "url"
  // has to come down two levels.
  EXPECT_EQ(Child(Child(outer, 0), 0).GetDefaultQuoting(), GStr("url"));
  // Child 1 of the body is the zswitch, which stands beside the ztag and not in it, so it gets the
  // default "html" and not "url".
  EXPECT_EQ(Child(Child(*tree->GetRoot(), 0), 1).GetDefaultQuoting(), GStr("html"));
}

TEST(TagFrameworkAttributes, ZcaptureIgnoresDisconnectsUnlessTold) {
  ScopedRealTags tags;
  std::unique_ptr<GPageTree> tree =
      ParseTemplate("<zcapture>a</zcapture><zcapture ignore_client_disconnect=\"false\">b</zcapture>");
  const GPagePart& body = Child(*tree->GetRoot(), 0);
  // The first zcapture has no such attribute and shows the class's own default, "true"; the second
  // shows that a written value wins over it.
  EXPECT_EQ(Child(body, 0).GetIgnoreClientDisconnect(), GStr("true"));
  EXPECT_EQ(Child(body, 1).GetIgnoreClientDisconnect(), GStr("false"));
}

TEST(TagFrameworkRawBody, ZignoreEndsAtItsEndTagInAnyCase) {
  ScopedRealTags tags;
  // Inside the body "<zif>" opens nothing, and "</zig " matches the first five characters of the
  // end tag before it differs. The scan must drop that partial match and go on to the real end.
  std::unique_ptr<GPageTree> tree = ParseTemplate("<zignore>junk <zif> </zig <<</ZiGnOrE>after");
  const GPagePart& body = Child(*tree->GetRoot(), 0);
  ASSERT_EQ(body.GetChildren().size(), 1U);
  // zignore discards its body, so neither text nor children remain, unlike zraw below, which keeps
  // every character.
  EXPECT_TRUE(Child(body, 0).GetText().IsEmpty());
  EXPECT_TRUE(Child(body, 0).GetChildren().empty());
  EXPECT_EQ(body.GetText(), GStr("after"));
}

TEST(TagFrameworkRawBody, ReadRawBodyKeepsExactlyTheBody) {
  ScopedRealTags tags;
  // The bodies try partial end tags ("</zra " and "<</z"), variables that must stay unexpanded, an
  // empty body and a long one. Each end tag is matched whatever its case.
  struct Case {
    std::string body;
    const char* end;
  } const cases[] = {
      {"plain", "</zraw>"},
      {"a <b> </zra <</z\n$x ${y}", "</ZRAW>"},
      {"", "</zRaw>"},
      {std::string(1200, 'x'), "</zraw>"},
  };
  for (const Case& c : cases) {
    const std::string& body = c.body;
    std::unique_ptr<GPageTree> tree = ParseTemplate("<zraw>" + body + c.end + "tail");
    EXPECT_EQ(FirstPart(*tree).GetText().str(), body);
    // The end tag is used up with the raw body, so the text after it belongs to the page's body
    // and starts exactly at "tail".
    EXPECT_EQ(Child(*tree->GetRoot(), 0).GetText(), GStr("tail"));
  }
}

TEST(TagFrameworkRawBody, EndOfFileInARawBodyIsH006) {
  ScopedRealTags tags;
  // The first text stops one letter and the ">" short of the end tag, so an end tag cut off by the
  // end of the file does not close the body.
  for (const char* text : {"<ztag>\n<zignore>\nno end </zignor", "<ztag>\n<zraw>\nno end"}) {
    std::unique_ptr<GFatalExc> raised = ParseFailure(text);
    ASSERT_NE(raised, nullptr);
    EXPECT_NE(dynamic_cast<GHttpExc*>(raised.get()), nullptr);
    EXPECT_EQ(raised->GetError()->GetCode(), GStr("H006"));
    EXPECT_EQ(RaisedAttr(*raised, "file"), "/app/t.zml");
    EXPECT_EQ(RaisedAttr(*raised, "line"), "3");
    EXPECT_EQ(RaisedAttr(*raised, "parent"), "ztag");
    // Both texts begin with "<ztag>" and a newline, then "<z", which fills indexes 0 to 8. Index 9
    // is therefore the first letter that differs: 'i' for zignore, 'r' for zraw.
    EXPECT_EQ(RaisedAttr(*raised, "type"), text[9] == 'i' ? "zignore" : "zraw");
  }
}

// Evaluation runs in a request, whose scopes give the variables.
class TagFrameworkEval : public PageRoadTest {
 protected:
  // The tags must be installed before a test body parses its first template.
  TagFrameworkEval() { InstallTags(); }

  // Runs `check` with the page's last part, a tag, in a request.
  void InRequest(const std::string& page, const std::function<void(ZTag&, GHttpRequest&)>& check) {
    std::unique_ptr<GPageTree> tree = PrepareTemplate(page);
    // The page's last part is the tag.
    auto& tag = dynamic_cast<ZTag&>(*Child(*tree->GetRoot(), 0).GetChildren().back());
    // The hook holds the tag and the check by reference. Both are alive only during this call, so
    // the page has to be run here, while the tree still exists.
    action().before = [&](GHttpRequest& request) { check(tag, request); };
    Run(*tree);
  }
};

// A tag's attributes are part of what its self-check compares.
TEST_F(TagFrameworkEval, AChangedAttributeFailsTheSelfCheck) {
  const std::unique_ptr<GPageTree> tree = PrepareTemplate("<ztag default_quoting=\"url\">x</ztag>");
  const GPagePart& tag = *Child(*tree->GetRoot(), 0).GetChildren().back();
  // The untouched tag must pass first; otherwise the failure below would prove nothing about the
  // change.
  tag.CheckSanity(nullptr);
  // Writing into the string's own buffer turns "url" into "Url" without going through SetField, so
  // only the comparison in CheckSanity can notice it.
  const_cast<char*>(tag.GetDefaultQuoting().c_str())[0] = 'U';
  const std::unique_ptr<GFatalExc> raised = CatchRaised([&] { tag.CheckSanity(nullptr); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "W012");
}

TEST_F(TagFrameworkEval, ValuesTypesAndErrors) {
  SetVariable("x", "seven");
  InRequest("\n\n<ztag>a</ztag>", [](ZTag& tag, GHttpRequest& request) {
    EXPECT_EQ(tag.EvalAttribute(request, GStr("x"), ZEN_STRING).GetString(), GStr("seven"));
    // With -1 as the type the number 5 is accepted as it comes, whereas ZEN_STRING makes the
    // numeric "1+1" below an error.
    EXPECT_EQ(tag.EvalAttribute(request, GStr("2+3"), -1).GetNumber(), 5);
    // An empty attribute gives an undefined value and no error, even though a string was asked
    // for.
    EXPECT_EQ(tag.EvalAttribute(request, GStr(""), ZEN_STRING).GetType(), ZEN_UNDEF);
    EXPECT_TRUE(tag.EvalBool(request, GStr("x == 'seven'")));

    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { tag.EvalAttribute(request, GStr("$x"), -1); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetError()->GetCode(), GStr("S006"));
    EXPECT_EQ(RaisedAttr(*raised, "errmsg"),
              "Attribute value '$x' on or after line 3 is already evaluated\n"
              "    and should therefore not begin with a '$' character!");

    raised = CatchRaised([&] { tag.EvalAttribute(request, GStr("1+1"), ZEN_STRING); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetError()->GetCode(), GStr("S006"));
    EXPECT_EQ(RaisedAttr(*raised, "errmsg"), "Expression error on or after line 3:\n\tExpression '1+1' must evaluate to a string");

    // x holds "seven", and a non-empty string does not count as true: EvalBool insists on a bool.
    raised = CatchRaised([&] { tag.EvalBool(request, GStr("x")); });
    ASSERT_NE(raised, nullptr);
    EXPECT_NE(RaisedAttr(*raised, "errmsg").find("must evaluate to a bool"), std::string::npos);

    // The expression's own error, as the scanner made it.
    raised = CatchRaised([&] { tag.EvalAttribute(request, GStr("1 +"), -1); });
    ASSERT_NE(raised, nullptr);
    EXPECT_NE(raised->GetError()->GetCode(), GStr("S006"));
  });
}

TEST_F(TagFrameworkEval, ZcaseMatchesWhenEmptyOrTrue) {
  SetVariable("x", "a");
  std::unique_ptr<GPageTree> tree = ParseTemplate("<zswitch><zcase>1</zcase><zcase>2</zcase></zswitch>");
  auto& first = const_cast<ZCase&>(dynamic_cast<const ZCase&>(Child(FirstPart(*tree), 0)));
  auto& second = const_cast<ZCase&>(dynamic_cast<const ZCase&>(Child(FirstPart(*tree), 1)));
  // The condition is set on the parsed tag, which is why this test uses ParseTemplate and does the
  // preparing itself.
  second.SetField(ZCase::kCond, GStr("x == 'b'"));
  tree->GetRoot()->Prepare();
  // The backup is what later self-checks compare with, so it is taken after the condition was set.
  // Taken earlier, it would still hold the empty one.
  tree->GetRoot()->TakeTreeSanityBackup();
  action().before = [&](GHttpRequest& request) {
    // The first case has no condition and matches at once. The second compares x, which is "a",
    // with 'b' and does not.
    EXPECT_TRUE(first.Matches(request));
    EXPECT_FALSE(second.Matches(request));
  };
  Run(*tree);
}

}  // namespace
