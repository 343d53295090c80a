// The translation table without a database: finding nodes (the request's
// language, the two-letter fallback, creation), texts a page marked
// modified, the serial form with its C005 texts, and page tags registering
// texts while other threads read them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/engine/objects/translation/translation_test_support.h"
#include "tests/fakes/fake_request.h"
#include "tests/fakes/raised_error.h"

namespace {

using namespace std::string_literals;

// Checks the translation table in memory, with texts entered through Register instead of read from
// rows. SetUp gives each test the same four nodes of one element, and the tests look texts up,
// create nodes, and write and read the serial form. ReadFailure turns a failed read into a string
// to compare. The last test has several threads share the table, so its counts are taken only
// after the threads are joined.
class TranslationTableTest : public ErrorTestFixture {
 protected:
  void SetUp() override {
    Register(*table_, "title", "de", "", "Titel");
    Register(*table_, "title", "de-CH", "", "Titel (CH)");
    // French gets only the "alt" text, so looking up its "" text finds a node with nothing to hand
    // out: "(hidden)" rather than "(none)".
    Register(*table_, "title", "fr", "alt", "Titre");
    Register(*table_, "title", "", "", "Title");
  }
  // The C005 detail reading `form` raises; "" when it raises nothing, else
  // the other code.
  static std::string ReadFailure(const std::string& form) {
    std::istringstream in(form);
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { cached::GCTranslation::ReadNew(in); });
    if (!raised) return "";
    const std::string code = raised->GetError()->GetCode().str();
    // For C005 the detail tells the malformed forms apart; any other code comes back as itself and
    // so fails the comparison with a detail.
    return code == "C005" ? raised->GetError()->GetDebugInfo().str() : code;
  }

  refptr<cached::GCTranslation> table_ = new cached::GCTranslation("translation");
};

TEST_F(TranslationTableTest, NodesAreFoundByLanguageWithATwoLetterFallback) {
  struct Case {
    const char* language;
    const char* attribute;
    const char* expected;
  };
  // "de-AT" has no node and is cut to "de"; "deu" is cut the same way. "d" is too short to cut,
  // and "it" has no node: neither ends at the default language's "Title", which only "" reaches.
  const Case cases[] = {
      {"de", "", "Titel"},           {"de-CH", "", "Titel (CH)"},  // an own node before the fallback
      {"de-AT", "", "Titel"},        {"fr-BE", "alt", "Titre"},    {"fr", "", "(hidden)"},
      {"it", "", "(none)"},          {"", "", "Title"},            {"d", "", "(none)"},
      {"deu", "", "Titel"},  // any language longer than two letters falls back
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookedUp(*table_, "title", c.language, c.attribute), c.expected) << c.language;
  }
  EXPECT_EQ(LookedUp(*table_, "other", "de", ""), "(none)");
}

TEST_F(TranslationTableTest, WithoutALanguageTheRequestsIsUsed) {
  refptr<FakeRequest> request = new FakeRequest("/a.zml");
  // A null language means the request's, unlike "", which is the default language. "de-LI" has no
  // node, so the answer also shows that the two-letter fallback applies to the request's language.
  request->language = GStr("de-LI");
  ScopedRequest serve(request.get());
  EXPECT_EQ(LookedUp(*table_, "title", nullptr, ""), "Titel");
}

TEST_F(TranslationTableTest, CreatingFindsOrMakesTheExactNode) {
  // Asking to create a node that exists must give back that node, not a second one under the same
  // key.
  const refptr<TranslationNode> existing = table_->FindNode("f", "title", "de", true);
  EXPECT_EQ(existing, table_->FindNode("f", "title", "de", false));
  const size_t before = table_->NodeCount();
  // A plain lookup of "de-AT" would end at the "de" node. Creation must not, or a text registered
  // for "de-AT" would overwrite the one for "de".
  const refptr<TranslationNode> made = table_->FindNode("f", "title", "de-AT", true);
  EXPECT_NE(made, existing) << "creation takes no fallback";
  EXPECT_EQ(table_->NodeCount(), before + 1);
  // A new node starts without texts, and looking without creating must not add one.
  EXPECT_EQ(made->FindAttribute("", false), nullptr);
  const refptr<TranslationAttribute> text = made->FindAttribute("", true);
  EXPECT_EQ(text->GetUseCount(), 0);
  EXPECT_EQ(text->GetModified(), 0);
  EXPECT_EQ(made->FindAttribute("", true), text) << "kept once made";
}

TEST_F(TranslationTableTest, AModifiedTextIsHandedOutOnlyWhenCreating) {
  // The default language's text exists already, so this replaces its words and returns the entry
  // to mark.
  const refptr<TranslationAttribute> text = Register(*table_, "title", "", "", "Title, changed");
  text->SetModified(1);
  EXPECT_EQ(LookedUp(*table_, "title", "", ""), "(hidden)");
  // The mark hides the text from readers only; a creating caller gets the same entry back, so it
  // can go on updating it.
  EXPECT_EQ(table_->FindNode("f", "title", "", false)->FindAttribute("", true), text);
}

TEST_F(TranslationTableTest, TheSerialFormComesBackWithUnmarkedTexts) {
  // Marked before writing, so the source table hides this text while the copy read back shows it.
  Register(*table_, "title", "de", "alt", "Bild\nmit Zeilen")->SetModified(1);
  const std::string form = SerialForm(*table_);
  std::istringstream in(form);
  const refptr<cached::GCTranslation> read = cached::GCTranslation::ReadNew(in);
  EXPECT_EQ(read->GetName(), "translation");
  EXPECT_EQ(read->NodeCount(), table_->NodeCount());
  EXPECT_EQ(LookedUp(*read, "title", "de-CH", ""), "Titel (CH)");
  EXPECT_EQ(LookedUp(*read, "title", "fr", "alt"), "Titre");
  EXPECT_EQ(LookedUp(*read, "title", "de", "alt"), "Bild\nmit Zeilen") << "marks are not stored";
  // Only the sizes are compared, since the copy may write its nodes in another order.
  EXPECT_EQ(SerialForm(*read).size(), form.size()) << "the same nodes and texts, in the order of the hash";
}

TEST_F(TranslationTableTest, OneNodesFormByteForByte) {
  refptr<cached::GCTranslation> small = new cached::GCTranslation("translation");
  Register(*small, "u", "de", "", "Hallo");
  const std::string form = SerialForm(*small);
  // One node: its key, three more strings, the last empty here, then one text with an empty
  // attribute name and "Hallo"; the two braces close the texts and the nodes. The s suffix keeps
  // the embedded NULs, and the split literals keep "\0" followed by "1" from being read as the
  // octal escape \01.
  const std::string tail = "1{f/u.de\0" "f\0" "u\0" "\0" "1{\0" "Hallo\0" "}}"s;
  // Guards the subtraction below, which would wrap around if the form were shorter than the tail.
  ASSERT_GT(form.size(), tail.size());
  EXPECT_EQ(form.substr(form.size() - tail.size()), tail) << "after the cached-object record";
}

TEST_F(TranslationTableTest, AMalformedFormIsC005WithItsText) {
  const std::string header = "translation\0" "1:T\0\0"s;
  const std::string node = "f/u.de\0" "f\0" "u\0" "de\0"s;
  struct Case {
    std::string form;
    const char* detail;
  };
  // Each bad form breaks off one step later than a valid read would, from the node count to the
  // brace after a node's texts. The last one is well formed, a node with no texts, and must raise
  // nothing.
  const Case cases[] = {
      {header + "-1{}", "GCTranslation::Read: Negative nodecount: -1"},
      {header + "1X", "GCTranslation::Read: Expected '{' got 'X'"},
      {header + "0{X", "GCTranslation::Read: Expected '}' got 'X'"},
      {header + "1{" + node + "-2{}}", "TranslationNode::Read: Negative nodecount: -2"},
      {header + "1{" + node + "0X", "TranslationNode::Read: Expected '{' got 'X'"},
      {header + "1{" + node + "1{a\0" "b\0" "X"s, "TranslationNode::Read: Expected '}' got 'X'"},
      {header + "1{" + node + "0{}}", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadFailure(c.form), c.detail) << c.detail;

  // Each proper prefix of a valid form, the empty one included, must fail. Looking for "Read" also
  // demands C005, since for another code ReadFailure returns just the code.
  const std::string form = SerialForm(*table_);
  for (size_t length = 0; length < form.size(); ++length) {
    const std::string failure = ReadFailure(form.substr(0, length));
    EXPECT_NE(failure, "") << length;
    EXPECT_NE(failure.find("Read"), std::string::npos) << length << ": " << failure;
  }
}

// Page tags register nodes and texts while requests look them up and the
// table is written out; the sanitizer run of the thread checker watches it.
TEST_F(TranslationTableTest, PageTagsRegisterWhileOthersRead) {
  constexpr int kWriters = 3;
  constexpr int kRounds = 300;
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kRounds; ++i) {
        // The writers walk the same 20 uids, so they compete to create the same nodes.
        const std::string uid = "u" + std::to_string(i % 20);
        const refptr<TranslationNode> node = table_->FindNode("f", uid.c_str(), "", true);
        node->SetLine(i);
        node->SetTag(GStr("text"));
        // Each writer has an attribute of its own, so no other writer comes between reading its
        // use count and storing it plus one.
        const refptr<TranslationAttribute> text = node->FindAttribute(("a" + std::to_string(w)).c_str(), true);
        text->SetUseCount(text->GetUseCount() + 1);
        text->SetText(GStr(std::to_string(i).c_str()));
        // The mark alternates, so the reader meets both visible and hidden texts.
        text->SetModified(i % 2);
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      for (int w = 0; w < kWriters; ++w) {
        const std::string attribute = "a" + std::to_string(w);
        // The reader may get here before a writer has made the node, hence the null check.
        const refptr<TranslationNode> node = table_->FindNode("f", ("u" + std::to_string(i % 20)).c_str(), "", false);
        if (node) node->FindAttribute(attribute.c_str(), false);
      }
      // Writes the whole table out in rounds 0, 50 and so on to 250, while nodes are still being
      // added.
      if (i % 50 == 0) SerialForm(*table_);
    }
  });
  for (std::thread& thread : threads) thread.join();
  // SetUp's four nodes plus one for each uid: a node made twice by competing writers would show up
  // here.
  EXPECT_EQ(table_->NodeCount(), 4u + 20u);
  for (int u = 0; u < 20; ++u) {
    const refptr<TranslationNode> node = table_->FindNode("f", ("u" + std::to_string(u)).c_str(), "", true);
    for (int w = 0; w < kWriters; ++w) {
      EXPECT_NE(node->FindAttribute(("a" + std::to_string(w)).c_str(), true), nullptr);
    }
  }
}

}  // namespace
