#include "platform/registry/registry_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

RegValue Sz(const std::string& name, const std::string& text) { return {name, kRegSz, text + '\0'}; }

std::vector<std::string> Names(const RegNode& key) {
  std::vector<std::string> names;
  for (const RegValue& value : key.values()) names.push_back(value.name);
  return names;
}

// Values are found, replaced and removed by their name in any case, and keep
// the order they were first set in, whatever was removed before them; in a
// small key and in one of many values, and in one that shrinks from many to few.
TEST(RegistryTree, ValuesKeepTheirOrderThroughReplacementsAndRemovals) {
  for (int fillers : {0, 100}) {
    SCOPED_TRACE(fillers);
    RegNode key;
    std::vector<std::string> filler_names;
    for (int i = 0; i < fillers; ++i) filler_names.push_back("filler" + std::to_string(i));
    for (const std::string& name : filler_names) key.SetValue(Sz(name, name));
    for (const char* name : {"Alpha", "beta", "Gamma", "delta", "Epsilon"}) key.SetValue(Sz(name, name));
    key.SetValue(Sz("GAMMA", "new"));
    std::vector<std::string> expected = filler_names;
    for (const char* name : {"Alpha", "beta", "GAMMA", "delta", "Epsilon"}) expected.push_back(name);
    EXPECT_EQ(Names(key), expected);
    EXPECT_EQ(key.FindValue("gamma")->data, std::string("new\0", 4));

    std::vector<std::string> doomed = filler_names;
    doomed.insert(doomed.end(), {"ALPHA", "Delta", "missing", "alpha"});
    EXPECT_EQ(key.RemoveValues(doomed), static_cast<size_t>(fillers) + 2);
    EXPECT_EQ(Names(key), (std::vector<std::string>{"beta", "GAMMA", "Epsilon"}));
    EXPECT_EQ(key.FindValue("alpha"), nullptr);
    EXPECT_EQ(key.FindValue("filler1"), nullptr);
    EXPECT_EQ(key.FindValue("epsilon")->data, std::string("Epsilon\0", 8));
    key.SetValue(Sz("Zeta", "z"));
    key.SetValue(Sz("EPSILON", "e"));
    EXPECT_EQ(Names(key), (std::vector<std::string>{"beta", "GAMMA", "EPSILON", "Zeta"}));

    std::unique_ptr<RegNode> copy = key.Clone();
    copy->SetValue(Sz("beta", "b"));
    EXPECT_EQ(Names(*copy), (std::vector<std::string>{"beta", "GAMMA", "EPSILON", "Zeta"}));
    key.ClearValues();
    EXPECT_EQ(key.FindValue("beta"), nullptr);
    key.SetValue(Sz("beta", "again"));
    EXPECT_EQ(Names(key), (std::vector<std::string>{"beta"}));
  }
}

// A key of many values keeps finding each by name as it grows and after
// values in its middle went.
TEST(RegistryTree, ManyValuesAreFoundAfterRemovals) {
  RegNode key;
  for (int i = 0; i < 1000; ++i) key.SetValue(Sz("Value" + std::to_string(i), std::to_string(i)));
  std::vector<std::string> odd;
  for (int i = 1; i < 1000; i += 2) odd.push_back("VALUE" + std::to_string(i));
  EXPECT_EQ(key.RemoveValues(odd), 500u);
  ASSERT_EQ(key.values().size(), 500u);
  for (int i = 0; i < 1000; ++i) {
    const RegValue* value = key.FindValue("value" + std::to_string(i));
    if (i % 2) {
      EXPECT_EQ(value, nullptr) << i;
    } else {
      ASSERT_NE(value, nullptr) << i;
      EXPECT_EQ(value, &key.values()[static_cast<size_t>(i / 2)]) << i;
    }
  }
  key.SetValue(Sz("value1", "back"));
  EXPECT_EQ(key.values().back().name, "value1");
  EXPECT_EQ(key.FindValue("VALUE1"), &key.values().back());
}

TEST(RegistryTree, LayerDeletionsAndSettingsApplyTogether) {
  RegNode view;
  for (const char* name : {"a", "b", "c", "d"}) view.SetValue(Sz(name, name));
  RegNode layer;
  layer.SetValue({"B", kRegNone, {}, true});
  layer.SetValue(Sz("e", "new"));
  layer.SetValue({"d", kRegNone, {}, true});
  layer.SetValue(Sz("C", "changed"));
  layer.SetValue({"absent", kRegNone, {}, true});
  ApplyLayer(view, layer);
  EXPECT_EQ(Names(view), (std::vector<std::string>{"a", "C", "e"}));
  EXPECT_EQ(view.FindValue("c")->data, std::string("changed\0", 8));
}

TEST(RegistryTree, PathsBeyondTheRegistryLimitsAreRefused) {
  struct Case {
    size_t depth;
    size_t name_length;
    const char* words;  // null: within the limits
  } cases[] = {
      {kMaxRegKeyDepth, kMaxRegKeyNameLength, nullptr},
      {kMaxRegKeyDepth + 1, 1, "513 levels deep"},
      {3, kMaxRegKeyNameLength + 1, "256 characters long"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names = {"HKEY_LOCAL_MACHINE"};
    names.resize(c.depth + 1, std::string(c.name_length, 'k'));
    std::string error;
    EXPECT_EQ(CheckRegistryPath(names, error), c.words == nullptr) << c.depth;
    if (c.words) {
      EXPECT_NE(error.find(c.words), std::string::npos) << error;
    }
  }
}

// A tree put together in memory may be deeper than any file holds; freeing
// it costs no stack per level.
TEST(RegistryTree, AVeryDeepTreeIsFreed) {
  auto root = std::make_unique<RegNode>();
  RegNode* node = root.get();
  for (int i = 0; i < 200000; ++i) node = &node->Child("a");
  node->SetValue(Sz("v", "x"));
  root.reset();
  SUCCEED();
}

}  // namespace
}  // namespace platform
