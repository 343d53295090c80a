// The factory's procedure calls: any "@" name, and "zproccall", are made by
// the "zproccall" entry. A program of its own: the stand-in registered here
// would otherwise stay registered for the tests that expect such names to
// have no tag yet.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/pages/page_test_support.h"
#include "tests/engine/pages/tags/tag_test_support.h"

namespace {

class CallTag : public TagClass<CallTag, ZTag> {
 public:
  static constexpr TagSchema kSchema{"ZProcCall", &ZTag::kSchema, {}};
  using TagClass::TagClass;
};

TEST(TagFactoryProcedureCall, AtNamesAndZproccallMakeTheCallTagNamedAsWritten) {
  static constexpr TagEntry kCallTags[] = {{"zproccall", MakeTag<CallTag>}};
  RegisterTagFamily(kCallTags);
  ScopedRealTags tags;
  struct Case {
    const char* written;
    const char* tag_name;
  } const cases[] = {
      {"@Box", "@box"},
      {"@lib:Draw", "@lib:draw"},
      {"ZProcCall", "zproccall"},
  };
  for (const Case& c : cases) {
    GPageTree tree(GStr("/t.zml"), GStr("/app/t.zml"));
    GPagePart root(tree);
    std::unique_ptr<GPagePart> tag = CreateTag(GStr(c.written), &root, tree);
    ASSERT_NE(dynamic_cast<CallTag*>(tag.get()), nullptr) << c.written;
    EXPECT_EQ(tag->GetTagName(), GStr(c.tag_name));
  }
  // Only a leading "@" calls: elsewhere it is part of an unknown name.
  GPageTree tree(GStr("/t.zml"), GStr("/app/t.zml"));
  EXPECT_EQ(CreateTag(GStr("zbox@"), nullptr, tree), nullptr);
}

}  // namespace
