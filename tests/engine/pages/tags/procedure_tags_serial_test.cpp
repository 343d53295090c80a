// The procedure tags in the page-tree serial form, their copies, and the
// translation of a call's arguments by the tag's uid.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/parts/part_reader.h"
#include "engine/pages/tags/procedures/procedure_tags.h"
#include "engine/values/model/zen_item.h"
#include "tests/engine/pages/page_test_support.h"
#include "tests/engine/pages/tags/tag_test_support.h"
#include "tests/fakes/fake_object_cache.h"

namespace {

// Parses one-line templates, writes the resulting tags to a stream, reads them back and compares
// fields, checksums and arguments with the originals; clones go through the same comparison.
// WritePart takes no version, so its output is read as this one, while the stream of an older
// version is put together by hand. The translation test relies on a clone owning its arguments: it
// translates a copy and expects the master unchanged.
constexpr int32_t kCurrentVersion = 34;

// Holds a second tree as the target of reads and clones, apart from the one a test parses. tree_
// must stay above root_, which is built on it.
class ProcTagsSerial : public testing::Test {
 protected:
  // The first tag of a one-line template.
  template <class Tag>
  Tag& FirstTag(const GPageTree& tree) {
    // The root holds lines and a line holds its tags, hence two steps down. An empty template
    // throws in at(), and a tag of another class throws std::bad_cast.
    return dynamic_cast<Tag&>(*tree.GetRoot()->GetChildren().at(0)->GetChildren().at(0));
  }
  // `tag` written and read back by `version`, followed by a part that must
  // come back whole (the stream stays aligned).
  std::unique_ptr<GPagePart> RoundTrip(const GPagePart& tag, int32_t version) {
    std::ostringstream out;
    GPagePart::WritePart(out, tag);
    GPagePart next(&root_);
    next.SetText(GStr("next"));
    GPagePart::WritePart(out, next);
    std::istringstream in(out.str());
    PartReader reader(in, version);
    std::unique_ptr<GPagePart> read = GPagePart::ReadPart(reader, &root_, nullptr);
    // Read from the same reader as the tag: if the tag took a byte too many or too few, this part
    // would not come back as next.
    EXPECT_EQ(GPagePart::ReadPart(reader, &root_, nullptr)->GetText(), GStr("next")) << tag.GetClassName();
    return read;
  }

  ScopedRealTags tags_;
  GPageTree tree_{GStr("/t.zml"), GStr("/app/t.zml")};
  GPagePart root_{tree_};
};

TEST_F(ProcTagsSerial, EveryClassReadsBackWhatItWroteAndClonesAlike) {
  const std::unique_ptr<GPageTree> tree = ParseTemplate(
      "<zprocdef name=\"Box\" strict=\"true\"><zprocarg name=\"Title\" value=\"\" assert=\"1\" msg=\"m\"/>"
      "<zprocarg name=\"b\"/><zprocbody default_quoting=\"none\">$b</zprocbody></zprocdef>"
      "<zimport src=\"lib.zml\" prefix=\"l\"><@sub/u.zml/box Title=\"$x\" uid=\"7\" ignore_client_disconnect=\"1\">");
  const GPagePart& line = *tree->GetRoot()->GetChildren().at(0);
  ASSERT_EQ(line.GetChildren().size(), 3u);
  const GPagePart& definition = *line.GetChildren()[0];
  // Later checks use positions in this list: 0 is the definition, 1 the import, 2 the call; the
  // loop below adds the two zprocarg as 3 and 4 and the body as 5.
  std::vector<const GPagePart*> tags = {&definition, line.GetChildren()[1].get(), line.GetChildren()[2].get()};
  for (const auto& child : definition.GetChildren()) tags.push_back(child.get());

  for (const GPagePart* tag : tags) {
    const auto& original = dynamic_cast<const ZTag&>(*tag);
    const std::unique_ptr<GPagePart> read = RoundTrip(original, kCurrentVersion);
    const std::unique_ptr<GPagePart> clone = original.Clone(&root_, tree_);
    for (const GPagePart* copy : {read.get(), clone.get()}) {
      const auto& back = dynamic_cast<const ZTag&>(*copy);
      EXPECT_STREQ(back.GetClassName(), original.GetClassName());
      // Going by the schema covers fields added later without a change here; what a tag keeps
      // outside its fields is checked further down.
      for (size_t i = 0; i < original.GetSchema().Count(); ++i) EXPECT_EQ(back.Field(i), original.Field(i));
    }
    // The serial form has no tag name: a call reads back as "zproccall",
    // its names in its fields.
    EXPECT_EQ(clone->Checksum(), original.Checksum()) << original.GetClassName();
    if (!dynamic_cast<const ZProcCall*>(tag)) {
      EXPECT_EQ(read->Checksum(), original.Checksum()) << original.GetClassName();
    }
  }
  // The flag and the arguments, which are no fields.
  const auto& first = dynamic_cast<const ZProcArg&>(*tags[3]);
  const auto& second = dynamic_cast<const ZProcArg&>(*tags[4]);
  // Title has an empty value and b has none, which the field text alone does not tell apart.
  // Losing the flag in the stream would turn an optional argument into a required one.
  EXPECT_TRUE(dynamic_cast<const ZProcArg&>(*RoundTrip(first, kCurrentVersion)).HasDefault());
  EXPECT_FALSE(dynamic_cast<const ZProcArg&>(*RoundTrip(second, kCurrentVersion)).HasDefault());
  EXPECT_NE(first.Checksum(), first.ZTag::Checksum()) << "the flag counts";
  EXPECT_EQ(second.Checksum(), second.ZTag::Checksum());

  const auto& call = dynamic_cast<const ZProcCall&>(*tags[2]);
  EXPECT_EQ(call.Field(ZProcCall::kFile), GStr("/sub/u.zml"));
  EXPECT_EQ(call.Field(ZProcCall::kProcName), GStr("box"));
  EXPECT_EQ(call.GetUid(), GStr("7"));
  const std::unique_ptr<GPagePart> read = RoundTrip(call, kCurrentVersion);
  for (const ZProcCall* copy : {&dynamic_cast<const ZProcCall&>(*read), &call}) {
    // Three attributes were written, but uid belongs to the tag itself, which leaves Title and
    // ignore_client_disconnect.
    ASSERT_EQ(copy->GetArguments().size(), 2u);
    EXPECT_EQ(copy->GetArguments()[0]->GetName(), GStr("Title"));
    EXPECT_STREQ(copy->GetArguments()[0]->GetItem()->GetString(), "$x") << "kept unexpanded";
    EXPECT_EQ(copy->GetArguments()[1]->GetName(), GStr("ignore_client_disconnect"));
  }
  const std::unique_ptr<GPagePart> clone = call.Clone(&root_, tree_);
  // Shared entries would let a translation applied to a clone change the original call as well.
  EXPECT_NE(dynamic_cast<const ZProcCall&>(*clone).GetArguments()[0], call.GetArguments()[0]) << "new entries";
}

TEST_F(ProcTagsSerial, StreamsOfVersion25HoldNoStrictText) {
  const std::unique_ptr<GPageTree> tree = ParseTemplate("<zprocdef name=\"p\" strict=\"true\"></zprocdef>");
  const auto& definition = FirstTag<ZProcDef>(*tree);
  // What a version-25 engine wrote: the part and the name only.
  std::ostringstream out;
  out << "ZProcDef:";
  definition.GPagePart::Write(out);
  // The loop stops before kStrict, so strict is left out although this definition has it set to
  // true.
  for (size_t i = 0; i < ZProcDef::kStrict; ++i) {
    if (definition.GetSchema().Field(i).since_version <= 25) out << definition.Field(i).str() << '\0';
  }
  GPagePart next(&root_);
  next.SetText(GStr("next"));
  GPagePart::WritePart(out, next);
  std::istringstream in(out.str());
  // Told 25, the reader must not expect a strict text, or it would take the start of the following
  // part for one.
  PartReader reader(in, 25);
  const std::unique_ptr<GPagePart> read = GPagePart::ReadPart(reader, &root_, nullptr);
  EXPECT_EQ(dynamic_cast<const ZProcDef&>(*read).Field(ZProcDef::kName), GStr("p"));
  EXPECT_EQ(dynamic_cast<const ZProcDef&>(*read).Field(ZProcDef::kStrict), GStr(""));
  EXPECT_EQ(GPagePart::ReadPart(reader, &root_, nullptr)->GetText(), GStr("next"));
  // The same definition keeps true at the current version, so the empty text above comes from the
  // version and not from a lost field.
  EXPECT_EQ(dynamic_cast<const ZProcDef&>(*RoundTrip(definition, kCurrentVersion)).Field(ZProcDef::kStrict), GStr("true"));
}

TEST_F(ProcTagsSerial, ArgumentTextsAreTranslatedByTheTagsUid) {
  const refptr<FakeTranslation> catalogue = new FakeTranslation("translation");
  const std::unique_ptr<GPageTree> tree =
      ParseTemplate("<@box uid=\"4\" label=\"Order\" uid2=\"x\">");
  auto& call = FirstTag<ZProcCall>(*tree);
  EXPECT_EQ(call.RegisterTranslation(GStr("g"), *catalogue), 0);
  const refptr<TranslationNode> node = catalogue->FindNode("g", "4", "", false);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetTag(), GStr("@box"));
  const refptr<TranslationAttribute> label = node->FindAttribute("label", true);
  EXPECT_EQ(label->GetText(), GStr("Order"));
  EXPECT_EQ(label->GetUseCount(), 1);
  EXPECT_EQ(label->GetModified(), 1);
  EXPECT_EQ(node->FindAttribute("uid", true)->GetUseCount(), 0) << "the uid is no argument";

  // Finnish gets a text for label alone, so uid2 must keep x; it is an ordinary argument in spite
  // of its name.
  catalogue->FindNode("g", "4", "fi", true)->FindAttribute("label", true)->SetText(GStr("Tilaa"));
  const std::unique_ptr<GPagePart> finnish = call.Clone(&root_, tree_);
  finnish->ApplyTranslation(GStr("g"), GStr("fi"), *catalogue);
  const auto& translated = dynamic_cast<const ZProcCall&>(*finnish);
  EXPECT_STREQ(translated.GetArguments()[0]->GetItem()->GetString(), "Tilaa");
  EXPECT_STREQ(translated.GetArguments()[1]->GetItem()->GetString(), "x");
  EXPECT_STREQ(call.GetArguments()[0]->GetItem()->GetString(), "Order") << "the master keeps its text";
}

}  // namespace
