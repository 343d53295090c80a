/*
 * Checks how a thread passes dependencies, expiry and cacheability to the cached object being
 * generated, its generator. Dependencies reported before a generator is set are held back and
 * handed to the first one; afterwards they go straight through. RecordingCacheObj notes what
 * arrives, so the tests can compare order and content. The start time of the generation is covered
 * as well, using the fixture's clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/core/thread/thread_test_fixture.h"
#include "tests/fakes/fake_object_cache.h"

namespace {

// A cached object that records what the thread tells it.
class RecordingCacheObj : public FakeCacheObj {
 public:
  explicit RecordingCacheObj(const char* name) : FakeCacheObj(name) {}
  // Joins the arguments into one string, such as "customers|/data/customers|factory". A null file
  // or factory leaves its part out, so plain names stay plain.
  void Uses(const char* name, const char* file, Factory factory) override {
    uses.push_back(std::string(name) + (file ? std::string("|") + file : "") + (factory ? "|factory" : ""));
  }
  void SetExpires(const GDateTime& date) override { expires = date.Format(nullptr, 0).str(); }
  void SetCacheable(int value) override { cacheable = value; }

  std::vector<std::string> uses;
  std::string expires;
  // -1 means that SetCacheable was not called, which keeps that apart from a value of 0.
  int cacheable = -1;
};

// Only its address is of use here: the recorder notes whether a factory was given and does not
// call it.
GCacheObj* MakePlain(const char*, const char*) { return nullptr; }

using GThreadGeneratorTest = ThreadTest;

TEST_F(GThreadGeneratorTest, DependenciesBeforeAGeneratorGoToTheFirstOneInTheirOrder) {
  auto thread = NewThread(kTraceScopes | kTracePrintf | kTraceArguments);
  RecordingCacheObj page("/page.zml");
  {
    GTraceModule scope(thread->GetTracer(), "Page::Run");
    // False says that no generator received the dependency yet; it waits in the early list.
    EXPECT_FALSE(thread->AddDependency("param", nullptr, nullptr));
    EXPECT_FALSE(thread->AddDependency("ident", nullptr, &MakePlain));
    EXPECT_FALSE(thread->AddDependency("rights", nullptr, nullptr));
    // Returns the generator set before, here none, and delivers the early list while doing so.
    EXPECT_EQ(thread->SetGenerator(&page), nullptr);
  }
  EXPECT_EQ(page.uses, (std::vector<std::string>{"param", "ident", "rights"}));
  EXPECT_EQ(FinishedTrace(),
            "+Page::Run\n"
            " +GThread::SetGenerator(generator='/page.zml')\n"
            "  Adding early dependency: 'param'\n"
            "  Adding early dependency: 'ident'\n"
            "  Adding early dependency: 'rights'\n"
            " -GThread::SetGenerator\n"
            "-Page::Run\n");

  // The early list is empty afterwards: the next generator gets nothing.
  RecordingCacheObj other("other");
  EXPECT_EQ(thread->SetGenerator(&other), &page);
  EXPECT_TRUE(other.uses.empty());
}

TEST_F(GThreadGeneratorTest, WithAGeneratorTheCallsReachIt) {
  auto thread = NewThread();
  RecordingCacheObj page("/page.zml");
  thread->SetGenerator(&page);
  EXPECT_TRUE(thread->AddDependency("customers", "/data/customers", &MakePlain));
  thread->SetCacheable(0);
  GDateTime date;
  date.Parse("2026-12-24 18:00:00");
  thread->SetExpires(date);
  EXPECT_EQ(page.uses, (std::vector<std::string>{"customers|/data/customers|factory"}));
  EXPECT_EQ(page.cacheable, 0);
  // The expected text goes through the same Format call, so the comparison does not depend on how
  // the date is written out.
  EXPECT_EQ(page.expires, date.Format(nullptr, 0).str());

  // Without a generator they do nothing.
  EXPECT_EQ(thread->SetGenerator(nullptr), &page);
  thread->SetCacheable(1);
  thread->SetExpires(date);
  // Still the 0 from before: the 1 was dropped and not passed to the former generator.
  EXPECT_EQ(page.cacheable, 0);
}

TEST_F(GThreadGeneratorTest, TheGenerationStartsWhenTheFirstGeneratorIsSet) {
  auto thread = NewThread();
  RecordingCacheObj outer("outer"), inner("inner");
  app_.clock = 5000;
  thread->SetGenerator(&outer);
  EXPECT_EQ(thread->GetGenerationStart(), 5000);
  app_.clock = 6000;
  // Only the change from no generator to one takes the time. Taking 6000 here would lose the time
  // that outer had already spent.
  thread->SetGenerator(&inner);  // a nested generator keeps the start
  EXPECT_EQ(thread->GetGenerationStart(), 5000);
  EXPECT_EQ(thread->GetGenerator(), &inner);
}

}  // namespace
