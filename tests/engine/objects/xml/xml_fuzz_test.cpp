// The parser on inputs nobody wrote on purpose, from a fixed seed and in a
// bounded number: random bytes, every prefix of a text that uses each
// construct, and that text with bytes flipped. Each input gives a tree
// whose serial form comes back unchanged, or one of the parser's errors;
// every cut serial form is C005. The address sanitizer's run watches the
// memory meanwhile.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>

#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/engine/objects/xml/xml_test_support.h"

namespace {

constexpr char kCorpus[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<!DOCTYPE page [<!ENTITY e \"x\"> ]>\n"
    "<!-- a comment with <tags> & ampersands -->\n"
    "<Page id='p' title=\"A &amp; B\" empty>\n"
    "  <item id=\"1\" uid=\"u1\">text &lt;&gt;&quot;&apos; &#65;&#x42;&#8364;</item>\n"
    "  <item id='2'><![CDATA[raw <b>&amp;</b>]]></item>\n"
    "  <instance id=\"3\" interface=\"1\" note='a \"quoted\" value'/>\n"
    "  <deep><er><est>\xE4\xF6</est></er></deep>\n"
    "</page>\n";

const std::set<std::string> kParserCodes = {"H004", "H006", "H007", "H019", "H020",
                                            "H021", "H022", "H023", "W013"};

class XmlFuzzTest : public ErrorTestFixture {
 protected:
  // Parses `text`; a tree must survive its serial form's round trip, an
  // error must be one of the parser's.
  void Check(const std::string& text) {
    refptr<XMLInternalTree> tree = new XMLInternalTree();
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { tree->Load(text.c_str()); });
    if (raised) {
      EXPECT_EQ(kParserCodes.count(RaisedCode(*raised)), 1u) << RaisedCode(*raised) << " for: " << text;
      return;
    }
    const std::string form = Serial(*tree->GetRoot());
    refptr<XMLInternalTree> copy = new XMLInternalTree();
    copy->SetRoot(std::make_unique<XMLNode>(copy.get()));
    std::istringstream in(form);
    std::unique_ptr<GFatalExc> unread = CatchRaised([&] { copy->GetRoot()->Read(in); });
    ASSERT_EQ(unread, nullptr) << "for: " << text;
    EXPECT_EQ(Serial(*copy->GetRoot()), form) << "for: " << text;
  }

  std::mt19937 random_{20261213};
};

TEST_F(XmlFuzzTest, RandomBytes) {
  std::uniform_int_distribution<int> length(0, 200);
  std::uniform_int_distribution<int> byte(1, 255);
  // Mostly the characters the parser looks at, so that inputs get past the
  // first tag.
  const std::string markup = "<>/!?[]-=&#;'\" \t\n\rax";
  std::uniform_int_distribution<size_t> pick(0, markup.size() - 1);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    const int n = length(random_);
    for (int j = 0; j < n; ++j) text += i % 2 ? static_cast<char>(byte(random_)) : markup[pick(random_)];
    Check(text);
  }
}

TEST_F(XmlFuzzTest, EveryPrefixOfTheCorpus) {
  const std::string corpus = kCorpus;
  for (size_t length = 0; length <= corpus.size(); ++length) Check(corpus.substr(0, length));
}

TEST_F(XmlFuzzTest, TheCorpusWithBytesFlipped) {
  const std::string corpus = kCorpus;
  std::uniform_int_distribution<size_t> position(0, corpus.size() - 1);
  std::uniform_int_distribution<int> bit(0, 7);
  std::uniform_int_distribution<int> flips(1, 4);
  for (int i = 0; i < 2000; ++i) {
    std::string text = corpus;
    for (int f = flips(random_); f > 0; --f) text[position(random_)] ^= static_cast<char>(1 << bit(random_));
    const size_t nul = text.find('\0');
    Check(nul == std::string::npos ? text : text.substr(0, nul));
  }
}

TEST_F(XmlFuzzTest, EveryCutSerialFormIsC005) {
  const std::string form = Serial(*ParseText(kCorpus)->GetRoot());
  for (size_t length = 0; length < form.size(); ++length) {
    refptr<XMLInternalTree> copy = new XMLInternalTree();
    copy->SetRoot(std::make_unique<XMLNode>(copy.get()));
    std::istringstream in(form.substr(0, length));
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { copy->GetRoot()->Read(in); });
    ASSERT_NE(raised, nullptr) << length;
    EXPECT_EQ(RaisedCode(*raised), "C005") << length;
  }
}

}  // namespace
