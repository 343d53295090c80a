// The uid numbering and translation passes of tags, with a translation
// table in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/pages/tags/blocks/block_tags.h"
#include "tests/engine/pages/page_test_support.h"
#include "tests/engine/pages/tags/tag_test_support.h"
#include "tests/fakes/fake_object_cache.h"
#include "tests/fakes/raised_error.h"

namespace {

// Pages are parsed with the real tags, and the tree's uid numbering, text registration and
// translation are run on them. The uid joins the three: numbering fills in empty ones,
// registration stores each tag's texts under page, uid and language, and translation looks them up
// there. A fake table in memory holds the entries, so the tests can fill it beforehand and inspect
// it afterwards.
const GStr kGuid("shop/p.zml");

const GPagePart& Body(const GPageTree& tree) { return *tree.GetRoot()->GetChildren().at(0); }
// The index counts the text between tags too: in the first page below the newline is child 1, so
// the zif is child 2. Pointing at plain text makes the cast throw.
const ZTag& TagAt(const GPageTree& tree, size_t index) {
  return dynamic_cast<const ZTag&>(*Body(tree).GetChildren().at(index));
}

TEST(TagFrameworkTranslation, NumberUidsFillsEmptyUidsAfterTheHighest) {
  ScopedRealTags tags;
  const std::string page = "<ztag uid=\"5\">a</ztag>\n<zif cond=\"true\" uid=\"\">b</zif><ztag uid=''>c</ztag> end";
  std::unique_ptr<GPageTree> tree = ParseTemplate(page);
  // fmemopen wants a writable buffer, so it gets a copy of the page.
  std::string bytes = page;
  FILE* source = fmemopen(bytes.data(), bytes.size(), "rb");
  char* copied = nullptr;
  size_t copied_size = 0;
  FILE* target = open_memstream(&copied, &copied_size);
  // Two uids are empty and the highest in use is 5, so they become 6 and 7.
  EXPECT_EQ(tree->GetRoot()->NumberUids(source, target), 2);
  char rest[256];
  // NumberUids may leave the end of the source uncopied, so the caller adds whatever is left after
  // it.
  const size_t left = fread(rest, 1, sizeof(rest), source);
  fwrite(rest, 1, left, target);
  fclose(source);
  // The buffer and size of open_memstream are only up to date after a flush or close, so the
  // target is closed before they are read.
  fclose(target);
  EXPECT_EQ(std::string(copied, copied_size),
            "<ztag uid=\"5\">a</ztag>\n<zif cond=\"true\" uid=\"6\">b</zif><ztag uid='7'>c</ztag> end");
  free(copied);
  EXPECT_EQ(TagAt(*tree, 2).GetUid(), GStr("6"));
  EXPECT_EQ(TagAt(*tree, 3).GetUid(), GStr("7"));
}

TEST(TagFrameworkTranslation, RegisteringTextsCountsChangesAndRefusesAUidTwice) {
  ScopedRealTags tags;
  refptr<FakeTranslation> table = new FakeTranslation("translation");
  std::unique_ptr<GPageTree> tree =
      ParseTemplate("<ztag uid=\"1\">one</ztag><ztag uid=\"2\">two</ztag><ztag>none</ztag>");
  // Uid 2 already has its text in the table, so only uid 1 counts as a change. The third tag has
  // no uid and gets no node.
  table->FindNode(kGuid.c_str(), "2", "", true)->FindAttribute("", true)->SetText(GStr("two"));
  EXPECT_EQ(tree->GetRoot()->RegisterTranslation(kGuid, *table), 1);
  // The last argument false means look up without creating, so a node found here was made by the
  // registration.
  const refptr<TranslationNode> node = table->FindNode(kGuid.c_str(), "1", "", false);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetTag(), GStr("ztag"));
  EXPECT_EQ(node->FindAttribute("", true)->GetText(), GStr("one"));
  EXPECT_EQ(node->FindAttribute("", true)->GetModified(), 1);
  EXPECT_EQ(table->nodes.size(), 2U);

  std::unique_ptr<GPageTree> twice = ParseTemplate("<ztag uid=\"9\">a</ztag>\n\n<zif cond=\"true\" uid=\"9\">b</zif>");
  refptr<FakeTranslation> fresh = new FakeTranslation("translation");
  const std::unique_ptr<GFatalExc> raised =
      CatchRaised([&] { twice->GetRoot()->RegisterTranslation(kGuid, *fresh); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), GStr("C011"));
  EXPECT_EQ(RaisedAttr(*raised, "node"), "zif");
  EXPECT_EQ(RaisedAttr(*raised, "uid"), "9");
  EXPECT_EQ(RaisedAttr(*raised, "guid"), "shop/p.zml");
  EXPECT_EQ(RaisedAttr(*raised, "row"), "3");
  EXPECT_EQ(RaisedAttr(*raised, "prevrow"), "1");
}

TEST(TagFrameworkTranslation, ApplyingReplacesTheOwnTextAndZassertsMsg) {
  ScopedRealTags tags;
  refptr<FakeTranslation> table = new FakeTranslation("translation");
  std::unique_ptr<GPageTree> tree = ParseTemplate("<ztag uid=\"1\">one</ztag><zassert uid=\"2\" cond=\"true\">x</zassert>");
  auto& assertion = const_cast<ZAssert&>(dynamic_cast<const ZAssert&>(TagAt(*tree, 1)));
  assertion.SetField(ZAssert::kMsg, GStr("failed"));
  table->FindNode(kGuid.c_str(), "1", "sv", true)->FindAttribute("", true)->SetText(GStr("ett"));
  const refptr<TranslationNode> node = table->FindNode(kGuid.c_str(), "2", "sv", true);
  node->FindAttribute("", true)->SetText(GStr("ix"));
  node->FindAttribute("msg", true)->SetText(GStr("misslyckades"));
  // A modified text is not handed out.
  table->FindNode(kGuid.c_str(), "1", "de", true)->FindAttribute("", true)->SetModified(1);

  // Each language translates its own clone, so the original texts are still there for the next
  // one.
  std::unique_ptr<GPageTree> swedish = tree->Clone();
  swedish->Translate(GStr("sv"), kGuid, table.get());
  EXPECT_EQ(TagAt(*swedish, 0).GetText(), GStr("ett"));
  EXPECT_EQ(TagAt(*swedish, 1).GetText(), GStr("ix"));
  EXPECT_EQ(TagAt(*swedish, 1).Field(ZAssert::kMsg), GStr("misslyckades"));

  std::unique_ptr<GPageTree> german = tree->Clone();
  german->Translate(GStr("de"), kGuid, table.get());
  // Uid 1 has only a modified German text and uid 2 has no German node, so both keep what the page
  // said.
  EXPECT_EQ(TagAt(*german, 0).GetText(), GStr("one"));
  EXPECT_EQ(TagAt(*german, 1).Field(ZAssert::kMsg), GStr("failed"));

  // zassert registers its msg too, without counting it as a change.
  refptr<FakeTranslation> defaults = new FakeTranslation("translation");
  // The two changes are the own texts "one" and "x"; the msg is stored as well but not counted.
  EXPECT_EQ(tree->GetRoot()->RegisterTranslation(kGuid, *defaults), 2);
  const refptr<TranslationAttribute> msg =
      defaults->FindNode(kGuid.c_str(), "2", "", false)->FindAttribute("msg", true);
  EXPECT_EQ(msg->GetText(), GStr("failed"));
  EXPECT_EQ(msg->GetUseCount(), 1);
}

}  // namespace
