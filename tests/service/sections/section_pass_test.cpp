#include "service/sections/section_pass.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/fakes/fake_section_values.h"

namespace {

constexpr time_t kNow = 1'800'000'000;

// Files of a section as a test sets them: whether one waits, when one is due,
// and what a pass does.
struct ScriptedFiles final : GSectionFiles {
  bool active = false;
  time_t due = 0;
  bool handles = false;  // ProcessFiles handles a file
  int scans = 0;
  int served = 0;

  std::function<void()> on_scan = [] {};
  std::function<void()> on_serve = [] {};

  void Scan() override {
    ++scans;
    on_scan();
  }
  bool ProcessFiles() override {
    ++served;
    on_serve();
    return handles;
  }
  bool HasActiveFile() const override { return active; }
  time_t next_due() const override { return due; }
};

struct Setup {
  const char* name;
  uint32_t priority;
  uint32_t wait_lowers_priority;
  bool active;
  time_t due;  // relative to now; 0 none
  bool handles;
};

// Sections loaded in the given order (so the list holds them in reverse).
struct Sections {
  GSectionLists lists;
  std::map<std::string, ScriptedFiles*> files;

  explicit Sections(std::initializer_list<Setup> setups) {
    for (const Setup& s : setups) {
      GSection& section = load_section(lists,
                                       FakeSectionValues{{"directory", "/in"},
                                                         {"url", "null"},
                                                         {"priority", s.priority},
                                                         {"wait_lowers_priority", s.wait_lowers_priority}},
                                       "key", s.name);
      auto scripted = std::make_unique<ScriptedFiles>();
      scripted->active = s.active;
      scripted->due = s.due ? kNow + s.due : 0;
      scripted->handles = s.handles;
      files[s.name] = scripted.get();
      section.SetFiles(std::move(scripted));
    }
  }
};

TEST(SectionPass, EffectivePriority) {
  Sections s({{"lowered", 10, 60, true, 600, false}, {"overdue", 10, 60, true, -120, false},
              {"plain", 7, 0, true, 600, false}, {"none-due", 10, 60, false, 0, false}});
  auto find = [&](const char* name) -> GSection& {
    for (auto& section : s.lists.active) {
      if (section->name() == name) return *section;
    }
    throw std::runtime_error(name);
  };
  EXPECT_EQ(find("lowered").EffectivePriority(kNow), 0) << "10 - 600 / 60";
  EXPECT_EQ(find("overdue").EffectivePriority(kNow), 12) << "10 + 120 / 60";
  EXPECT_EQ(find("plain").EffectivePriority(kNow), 7);
  EXPECT_EQ(find("none-due").EffectivePriority(kNow), 10);
  EXPECT_EQ(top_priority(s.lists, kNow), 12) << "none-due holds no waiting file";
}

TEST(SectionPass, TopPriorityIsAtLeastZero) {
  Sections s({{"far", 0, 1, true, 50, false}});
  EXPECT_EQ(top_priority(s.lists, kNow), 0);
  Sections empty({});
  EXPECT_EQ(top_priority(empty.lists, kNow), 0);
}

TEST(SectionPass, NegativePriorityCountsAsZeroSoItsFilesAreServed) {
  Sections s({{"negative", 0xffffffff, 0, true, -1, true}});
  EXPECT_EQ(s.lists.active.front()->EffectivePriority(kNow), 0);
  EXPECT_TRUE(process_sections(s.lists, kNow));
  EXPECT_EQ(s.files["negative"]->served, 1);
}

TEST(SectionPass, NextDueTimeIsTheEarliestSetOne) {
  Sections s({{"a", 0, 0, true, 30, false}, {"b", 0, 0, false, 0, false}, {"c", 0, 0, true, 5, false}});
  EXPECT_EQ(next_due_time(s.lists), kNow + 5);
  Sections idle({{"a", 0, 0, false, 0, false}});
  EXPECT_EQ(next_due_time(idle.lists), 0);
}

TEST(SectionPass, ServesOnlyTheTopPriorityAndStopsAfterTheFirstFileHandled) {
  // list order: d, c, b, a
  Sections s({{"a", 5, 0, true, -1, true},
              {"b", 1, 0, true, -1, true},
              {"c", 5, 0, true, -1, true},
              {"d", 5, 0, false, 0, false}});
  EXPECT_TRUE(process_sections(s.lists, kNow));
  EXPECT_EQ(s.files["d"]->served, 1) << "priority 5 without a file is served, handles nothing";
  EXPECT_EQ(s.files["c"]->served, 1);
  EXPECT_EQ(s.files["b"]->served, 0) << "lower priority";
  EXPECT_EQ(s.files["a"]->served, 0) << "after the section that handled a file";
  // every section was scanned at the first pass, also those after the one that handled a file
  for (const char* name : {"a", "b", "c", "d"}) EXPECT_EQ(s.files[name]->scans, 1) << name;

  // next pass: c handles nothing any more, so a gets its turn
  s.files["c"]->handles = false;
  EXPECT_TRUE(process_sections(s.lists, kNow + 1));
  EXPECT_EQ(s.files["a"]->served, 1);
  for (const char* name : {"a", "b", "c", "d"}) EXPECT_EQ(s.files[name]->scans, 1) << "rescanned only every 600 s";

  s.files["a"]->handles = false;
  EXPECT_FALSE(process_sections(s.lists, kNow + 600));
  for (const char* name : {"a", "b", "c", "d"}) EXPECT_EQ(s.files[name]->scans, 2) << name;
}

// A section at the head of the list that handles a file in every pass keeps
// the others from being served, as its priority says, but never from their
// scans: each is scanned before the first file is served and every 600 s.
TEST(SectionPass, ASectionBusyInEveryPassKeepsNoOtherFromItsScans) {
  Sections s({{"quiet", 0, 0, false, 0, false}, {"busy", 0, 0, true, -1, true}});
  std::vector<std::string> order;
  for (const char* name : {"quiet", "busy"}) {
    ScriptedFiles* files = s.files[name];
    files->on_scan = [&order, name] { order.push_back(std::string("scan ") + name); };
  }
  s.files["busy"]->on_serve = [&order] { order.push_back("serve busy"); };
  for (time_t t = 0; t <= 1200; ++t) ASSERT_TRUE(process_sections(s.lists, kNow + t));
  EXPECT_EQ(s.files["quiet"]->served, 0);
  EXPECT_EQ(s.files["quiet"]->scans, 3) << "at the start, after 600 s and after 1200 s";
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
            (std::vector<std::string>{"scan busy", "scan quiet", "serve busy"}));
}

TEST(SectionPass, WaitLowersPriorityLetsAnOverdueFileGoFirst) {
  // "urgent" waits 10 minutes for its file; "bulk" has a file overdue by 30 s
  Sections s({{"urgent", 5, 60, true, 600, true}, {"bulk", 2, 10, true, -30, true}});
  EXPECT_TRUE(process_sections(s.lists, kNow));
  EXPECT_EQ(s.files["bulk"]->served, 1);
  EXPECT_EQ(s.files["urgent"]->served, 0);
}

}  // namespace
