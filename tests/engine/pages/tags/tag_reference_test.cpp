#include "engine/pages/tags/tag_reference.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_reference.h"
#include "engine/pages/tags/install_tags.h"

namespace {

const TagEntry* FindTag(const char* name) {
  for (const std::span<const TagEntry> family : TagFamilies()) {
    for (const TagEntry& tag : family) {
      if (std::string(tag.name) == name) return &tag;
    }
  }
  return nullptr;
}

std::vector<std::string> AttributeNames(const char* tag_name) {
  const TagEntry* tag = FindTag(tag_name);
  std::vector<std::string> names;
  if (!tag || !tag->schema) return names;
  for (const TagField* field : TagAttributes(*tag->schema)) names.push_back(field->name);
  return names;
}

// Every tag a page can write says what it does, and every field of its class
// (those of its bases too) how it is read and what it is for.
TEST(TagReferenceTest, EveryTagAndFieldIsDescribed) {
  for (const std::span<const TagEntry> family : TagFamilies()) {
    for (const TagEntry& tag : family) {
      ASSERT_NE(tag.schema, nullptr) << tag.name;
      EXPECT_TRUE(tag.about && *tag.about) << tag.name;
      std::istringstream codes(tag.errors);
      for (std::string code; codes >> code;) EXPECT_NE(FindBuiltinError(code), nullptr) << tag.name << ": " << code;
      for (size_t i = 0; i < tag.schema->Count(); ++i) {
        const TagField& field = tag.schema->Field(i);
        EXPECT_TRUE(field.about && *field.about) << tag.name << "." << field.name;
      }
    }
  }
}

TEST(TagReferenceTest, ListsTheAttributesATagTakes) {
  using Names = std::vector<std::string>;
  // zrepeat takes those of its bases, zonchange none of zif's, zlang none at
  // all, and a procedure call's fields come from its name.
  EXPECT_EQ(AttributeNames("zrepeat"), (Names{"newscope", "aliasedscope", "strict", "readonly", "initcond", "itercond",
                                             "minrepeat", "maxrepeat", "count", "array", "hash", "keyvar",
                                             "valuevar"}));
  EXPECT_EQ(AttributeNames("zonchange"), (Names{"usescope", "name", "value"}));
  EXPECT_EQ(AttributeNames("zif"), (Names{"cond"}));
  EXPECT_EQ(AttributeNames("zlang"), Names{});
  EXPECT_EQ(AttributeNames("zproccall"), Names{});
  EXPECT_EQ(AttributeNames("ztag"), Names{});
}

TEST(TagReferenceTest, WritesATableOfEachTagsAttributes) {
  const std::string reference = TagReference(TagFamilies());
  const char* expected =
      "\n## zwhile\n\n"
      "Generates its body again while its condition holds, without a scope of its own; like every loop it stops "
      "once the client has gone or the request has an error.\n"
      "\nErrors: H008 (500 Fatal error), S006 (Syntax Error).\n"
      "\n| Attribute | Form | Default | What it does |\n|---|---|---|---|\n"
      "| `cond` | expression |  | The condition, checked before each pass (also written `condition`). |\n";
  EXPECT_NE(reference.find(expected), std::string::npos) << reference;
  EXPECT_NE(reference.find("| `startrow` | expression | `1` |"), std::string::npos);
  // The attributes every tag has stand once, before the tags.
  EXPECT_EQ(reference.find("| `uid` |"), reference.rfind("| `uid` |"));
  EXPECT_LT(reference.find("| `uid` |"), reference.find("\n## ztag\n"));
}

}  // namespace
