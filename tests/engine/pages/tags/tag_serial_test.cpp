// The tags' serial form, driven by each class's field table: what one
// version of the data-file format holds, read back by that version.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/parts/part_reader.h"
#include "engine/pages/tags/framework/ztag.h"
#include "engine/pages/tags/modules/module_tags.h"
#include "engine/values/serial/zen_serial.h"
#include "tests/engine/pages/tags/tag_test_support.h"

namespace {

// Tags are written to bytes and read back, once with the engine's own writer and once with
// WrittenBy, a second writer that follows the field table and can imitate older versions.
// FilledTag gives each field a value that tells which field it is, so a lost or shifted field
// shows up in the comparison. The reader is told the version of its input and must take exactly
// the fields that version had, leaving the stream at the start of the next part. The remaining
// tests fix the version numbers, the field order, the defaults and the list that zul adds after
// its fields.
constexpr int32_t kCurrentVersion = 34;
// zul is left out because it writes a list after its fields, which WrittenBy does not produce; it
// has a test of its own at the end.
const char* const kTagNames[] = {"ztag",    "zscope",   "zrepeat", "zwhile",   "zsql",     "zif",    "zelse",
                                 "zonchange", "zswitch", "zcase",  "zlang",    "zignore",  "zcomment", "zassert",
                                 "zcapture", "ztransaction", "zinclude", "zpage", "zscript", "zmonitor", "zcache",
                                 "zgeneratenode", "zhandler"};
// Below this version the class name "zcache" stands for zpage.
constexpr int32_t kFirstZcacheVersion = 27;

// A tag of `name` under `root` with every field set to "<name>.<field>" and
// a text child.
std::unique_ptr<ZTag> FilledTag(const char* name, GPagePart& root) {
  // CreateTag hands back a GPagePart, and ownership moves to a ZTag pointer on the next line. The
  // name must therefore be one whose class derives from ZTag.
  std::unique_ptr<GPagePart> made = CreateTag(GStr(name), &root, root.GetTree());
  std::unique_ptr<ZTag> tag(dynamic_cast<ZTag*>(made.release()));
  for (size_t i = 0; i < tag->GetSchema().Count(); ++i) {
    // For zsql, the field startrow gets the text "zsql.startrow". Even fields that normally hold
    // numbers take such text, as fields are stored as strings.
    tag->SetField(i, GStr::Format("%s.%s", name, tag->GetSchema().Field(i).name));
  }
  tag->SetText(GStr("own text"));
  // The child is built with the tag as its parent, and AppendChild takes it over and returns it so
  // that its text can be set.
  tag->AppendChild(std::make_unique<GPagePart>(tag.get())).SetText(GStr("child"));
  return tag;
}

// The bytes an engine of format `version` wrote for `tag`: its part, then
// the fields that version had.
std::string WrittenBy(int32_t version, const ZTag& tag) {
  std::ostringstream out;
  out << tag.GetClassName() << ':';
  // The qualified call skips the override in ZTag and writes the plain part only, so that the loop
  // below alone decides which fields follow.
  tag.GPagePart::Write(out);
  for (size_t i = 0; i < tag.GetSchema().Count(); ++i) {
    // A field newer than the version leaves no trace, not even an empty string: zmonitor's mode,
    // since version 34, is missing at 33. The fields present keep the order of the table, each
    // closed by a zero byte.
    if (tag.GetSchema().Field(i).since_version <= version) out << tag.Field(i).str() << '\0';
  }
  return out.str();
}

class TagFrameworkSerial : public testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse: the factory is installed before the
  // tree is made and removed only after it is gone, and root_ refers to tree_.
  ScopedRealTags tags_;
  GPageTree tree_{GStr("/t.zml"), GStr("/app/t.zml")};
  GPagePart root_{tree_};
};

TEST_F(TagFrameworkSerial, EveryClassReadsBackWhatItWroteAndClonesAlike) {
  for (const char* name : kTagNames) {
    std::unique_ptr<ZTag> tag = FilledTag(name, root_);
    std::ostringstream out;
    GPagePart::WritePart(out, *tag);
    // This ties WrittenBy to the real writer at the current version, which gives weight to the
    // older forms it makes in the next test.
    EXPECT_EQ(out.str(), WrittenBy(kCurrentVersion, *tag)) << name;

    std::istringstream in(out.str());
    PartReader reader(in, kCurrentVersion);
    std::unique_ptr<GPagePart> read = GPagePart::ReadPart(reader, &root_, nullptr);
    const std::unique_ptr<GPagePart> clone = tag->Clone(&root_, tree_);
    // The copy read from the bytes and the clone made in memory must pass the same checks, so a
    // field that only one of the two ways carries over is caught.
    for (const GPagePart* copy : {read.get(), clone.get()}) {
      const auto* back = dynamic_cast<const ZTag*>(copy);
      ASSERT_NE(back, nullptr) << name;
      EXPECT_STREQ(back->GetClassName(), tag->GetClassName());
      for (size_t i = 0; i < tag->GetSchema().Count(); ++i) EXPECT_EQ(back->Field(i), tag->Field(i)) << name;
      EXPECT_EQ(back->GetText(), GStr("own text"));
      ASSERT_EQ(back->GetChildren().size(), 1U);
      EXPECT_EQ(back->Checksum(), tag->Checksum()) << name;
    }
  }
}

TEST_F(TagFrameworkSerial, EachVersionReadsTheFieldsItHadAndStaysAligned) {
  for (int32_t version = 21; version <= kCurrentVersion; ++version) {
    for (const char* name : kTagNames) {
      // Below version 27 the class name zcache would be read as zpage, so the bytes could not come
      // back as the tag compared here.
      if (version < kFirstZcacheVersion && std::string(name) == "zcache") continue;
      std::unique_ptr<ZTag> tag = FilledTag(name, root_);
      // A new tag without any attributes supplies the defaults expected for fields that the
      // version did not have yet.
      const std::unique_ptr<GPagePart> fresh = CreateTag(GStr(name), &root_, tree_);
      GPagePart next(&root_);
      next.SetText(GStr("next part"));
      std::ostringstream following;
      // A second part follows the tag in the stream. If the reader took one field too many or too
      // few, this part would no longer be read correctly.
      GPagePart::WritePart(following, next);

      std::istringstream in(WrittenBy(version, *tag) + following.str());
      PartReader reader(in, version);
      std::unique_ptr<GPagePart> read = GPagePart::ReadPart(reader, &root_, nullptr);
      const auto& back = dynamic_cast<const ZTag&>(*read);
      for (size_t i = 0; i < tag->GetSchema().Count(); ++i) {
        const TagField& field = tag->GetSchema().Field(i);
        // For example, ztransaction's deadlock_priority came with version 33: at 32 the default of
        // the new tag is expected, at 33 the text "ztransaction.deadlock_priority".
        const GStr& expected =
            field.since_version <= version ? tag->Field(i) : dynamic_cast<const ZTag&>(*fresh).Field(i);
        EXPECT_EQ(back.Field(i), expected) << name << "." << field.name << " at version " << version;
      }
      EXPECT_EQ(GPagePart::ReadPart(reader, &root_, nullptr)->GetText(), GStr("next part"))
          << name << " at version " << version;
    }
  }
}

// The versions from which the gated fields are in the data files.
TEST_F(TagFrameworkSerial, GatedFieldsComeWithTheirVersions) {
  // A since of 0 marks a field that belongs to every version. Some gates are checked through a
  // derived tag, such as default_quoting on zif, because a schema's fields include those of its
  // bases.
  struct Gate {
    const char* tag;
    const char* field;
    int32_t since;
  } const gates[] = {
      {"ztag", "ignore_client_disconnect", 22}, {"zassert", "severity", 23},      {"ztransaction", "connstr", 24},
      {"ztransaction", "pooling", 25},          {"zscope", "strict", 26},         {"zrepeat", "readonly", 26},
      {"zif", "default_quoting", 27},           {"zrepeat", "hash", 28},          {"zrepeat", "valuevar", 28},
      {"zsql", "deadlock_mode", 29},            {"ztransaction", "deadlock_priority", 33},
      {"zsql", "isolation", 0},                 {"zrepeat", "maxrepeat", 0},
      {"zmonitor", "location", 13},             {"zmonitor", "maxqueue", 13},     {"zmonitor", "mode", 34},
      {"zmonitor", "timeout", 0},               {"zcache", "varlist", 0},
  };
  for (const Gate& gate : gates) {
    const std::unique_ptr<GPagePart> made = CreateTag(GStr(gate.tag), &root_, tree_);
    const TagSchema& schema = dynamic_cast<const ZTag&>(*made).GetSchema();
    bool found = false;
    for (size_t i = 0; i < schema.Count(); ++i) {
      if (GStr(schema.Field(i).name) != GStr(gate.field)) continue;
      found = true;
      EXPECT_EQ(schema.Field(i).since_version, gate.since) << gate.tag << "." << gate.field;
    }
    // Without this check, a gate whose field is missing from the schema would pass without
    // comparing anything.
    EXPECT_TRUE(found) << gate.tag << "." << gate.field;
  }
}

TEST_F(TagFrameworkSerial, ZsqlWritesIsolationAfterUseCurrentTransaction) {
  std::unique_ptr<ZTag> tag = FilledTag("zsql", root_);
  std::ostringstream out;
  tag->Write(out);
  const std::string bytes = out.str();
  // As each value spells its own field name, positions in the bytes show the order written.
  // Together the three lines demand startrow, usetablenames, use_current_transaction, isolation.
  EXPECT_LT(bytes.find("zsql.use_current_transaction"), bytes.find("zsql.isolation"));
  EXPECT_LT(bytes.find("zsql.usetablenames"), bytes.find("zsql.use_current_transaction"));
  EXPECT_LT(bytes.find("zsql.startrow"), bytes.find("zsql.usetablenames"));
}

TEST_F(TagFrameworkSerial, DefaultsOfANewTag) {
  struct Default {
    const char* tag;
    const char* field;
    const char* value;
  } const defaults[] = {
      {"zrepeat", "minrepeat", "0"},  {"zsql", "maxrepeat", "-1"},       {"zsql", "startrow", "1"},
      {"zonchange", "usescope", "."}, {"zassert", "severity", "error"}, {"zcapture", "ignore_client_disconnect", "true"},
      {"ztag", "uid", ""},            {"zmonitor", "timeout", "10"},    {"zmonitor", "mode", "mutex"},
      {"zcache", "ttl", "28800"},     {"zcache", "maxage", ""},
  };
  for (const Default& expected : defaults) {
    // The tag comes straight from the factory with no page behind it, so its values are those its
    // class starts with.
    const std::unique_ptr<GPagePart> made = CreateTag(GStr(expected.tag), &root_, tree_);
    const auto& tag = dynamic_cast<const ZTag&>(*made);
    for (size_t i = 0; i < tag.GetSchema().Count(); ++i) {
      if (GStr(tag.GetSchema().Field(i).name) == GStr(expected.field)) {
        EXPECT_EQ(tag.Field(i), GStr(expected.value)) << expected.tag << "." << expected.field;
      }
    }
  }
}

TEST_F(TagFrameworkSerial, ZulCarriesItsListAfterItsFieldsAndClonesShareIt) {
  ZenItem list;
  list.SetList();
  for (const char* text : {"one", "two"}) {
    // Each entry is itself a list with one named member, "text", while the entries are added to
    // the outer list without a name.
    ZenItem link;
    link.SetList();
    const ZenItem value(text);
    link.AddToList(&value, "text", false);
    list.AddToList(&link, nullptr, true);
  }
  std::unique_ptr<ZTag> zul = FilledTag("zul", root_);
  std::ostringstream fields;
  GPagePart::WritePart(fields, *zul);  // a zul of no list writes an empty one
  ZenItem empty;
  empty.SetList();
  std::ostringstream empty_form;
  empty_form << empty;
  // Even without a list the bytes of an empty one are written, so the reader can expect a list
  // after the fields every time.
  ASSERT_EQ(fields.str(), WrittenBy(kCurrentVersion, *zul) + empty_form.str());

  std::ostringstream list_form;
  list_form << list;
  const std::string bytes = WrittenBy(kCurrentVersion, *zul) + list_form.str();
  // The extra "rest" shows whether reading stops exactly at the end of the list.
  std::istringstream in(bytes + "rest");
  PartReader reader(in, kCurrentVersion);
  std::unique_ptr<GPagePart> read = GPagePart::ReadPart(reader, &root_, nullptr);
  const auto* back = dynamic_cast<const Zul*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Field(Zul::kTarget), zul->Field(Zul::kTarget));
  ASSERT_TRUE(back->GetList());
  EXPECT_EQ(back->GetList()->GetListCount(), 2);
  // Items are counted from 0, so item 1 is the second entry, "two".
  EXPECT_STREQ(back->GetList()->GetListItem(1)->FindMember("text")->GetString(), "two");
  std::string rest;
  in >> rest;
  EXPECT_EQ(rest, "rest") << "the stream stays aligned";

  std::ostringstream again;
  GPagePart::WritePart(again, *back);
  // Writing the tag that was read must give the same bytes again, list included.
  EXPECT_EQ(again.str(), bytes);
  const std::unique_ptr<GPagePart> clone = back->Clone(&root_, tree_);
  // The pointers are compared, not the contents: both tags refer to one list object, so a change
  // made to it through one would be seen through the other.
  EXPECT_EQ(dynamic_cast<const Zul&>(*clone).GetList().get(), back->GetList().get()) << "clones share the list";
}

}  // namespace
