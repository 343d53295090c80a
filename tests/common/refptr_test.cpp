#include "common/refptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "tests/fakes/test_application.h"
#include "tests/fakes/temp_dir.h"

namespace {

std::atomic<int> deletions{0};

class Counted : public RefBase_TS {
 public:
  ~Counted() override { ++deletions; }
  int value = 7;
};

class RefptrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    deletions = 0;
    InstallCheckRaisers();
  }
  void TearDown() override { SetCheckRaisers(nullptr); }
};

TEST_F(RefptrTest, CopiesCountAndTheLastReleaseDeletes) {
  refptr<Counted> first = new Counted;
  EXPECT_EQ(first->RefCount(), 1);
  {
    refptr<Counted> second = first;
    refptr<Counted> third;
    third = second;
    EXPECT_EQ(first->RefCount(), 3);
  }
  EXPECT_EQ(first->RefCount(), 1);
  EXPECT_EQ(deletions, 0);
  first = nullptr;
  EXPECT_EQ(deletions, 1);
}

TEST_F(RefptrTest, SelfAndAliasAssignmentKeepTheCount) {
  refptr<Counted> held = new Counted;
  refptr<Counted> alias = held;
  refptr<Counted>& same = held;  // named twice, so that no compiler takes it for a slip
  held = same;
  held = alias;
  held = alias.get();
  EXPECT_EQ(held->RefCount(), 2);
  EXPECT_EQ(deletions, 0);
}

TEST_F(RefptrTest, MoveTransfersWithoutCounting) {
  refptr<Counted> from = new Counted;
  refptr<Counted> to = std::move(from);
  EXPECT_EQ(from.get(), nullptr);
  EXPECT_EQ(to->RefCount(), 1);
  to = refptr<Counted>(new Counted);
  EXPECT_EQ(deletions, 1);
}

TEST_F(RefptrTest, EmptyPointerMayBeCopiedAndReleasedFreely) {
  refptr<Counted> empty;
  refptr<Counted> copy = empty;
  copy = empty;
  copy.reset();
  EXPECT_EQ(copy.get(), nullptr);
  EXPECT_TRUE(copy == nullptr);
}

TEST_F(RefptrTest, ReleasesFromTwoThreadsDeleteOnce) {
  for (int round = 0; round < 200; ++round) {
    auto* one = new refptr<Counted>(new Counted);
    auto* two = new refptr<Counted>(*one);
    std::thread a([&] { delete one; });
    std::thread b([&] { delete two; });
    a.join();
    b.join();
  }
  EXPECT_EQ(deletions, 200);
}

TEST_F(RefptrTest, MakeRefHoldsANewObjectOnce) {
  refptr<Counted> made = MakeRef<Counted>();
  EXPECT_EQ(made->RefCount(), 1);
  EXPECT_EQ(made->value, 7);
  {
    refptr<Counted> copy = made;
    EXPECT_EQ(made->RefCount(), 2);
  }
  made = nullptr;
  EXPECT_EQ(deletions, 1);
}

// What a slot of one kept object does: the reference goes into a raw
// pointer and back into a holder, counted once all along.
TEST_F(RefptrTest, DetachAndAdoptingHandTheReferenceOverWithoutCounting) {
  refptr<Counted> held = new Counted;
  refptr<Counted> other = held;
  Counted* kept = held.Detach();
  EXPECT_EQ(held.get(), nullptr);
  EXPECT_EQ(kept->RefCount(), 2);
  other = nullptr;
  EXPECT_EQ(deletions, 0) << "the detached reference still holds it";
  refptr<Counted> again = refptr<Counted>::Adopting(kept);
  EXPECT_EQ(again->RefCount(), 1);
  again = nullptr;
  EXPECT_EQ(deletions, 1);
}

// What ObjectLink does: a raw pointer that a reader turns into a reference
// under a lock, which the destructor takes to clear it.
class Linked : public RefBase_TS {
 public:
  Linked(std::mutex& lock, Linked*& link) : lock_(lock), link_(link) {
    AllowWeakHolders();
    link_ = this;
  }
  ~Linked() override {
    dying.store(true);
    std::lock_guard<std::mutex> guard(lock_);
    link_ = nullptr;
    ++deletions;
  }
  std::atomic<bool> dying{false};

 private:
  std::mutex& lock_;
  Linked*& link_;
};

TEST_F(RefptrTest, WeakHoldersSeeTheCountButNeverRevive) {
  std::mutex lock;
  Linked* link = nullptr;
  refptr<Linked> held = MakeRef<Linked>(lock, link);
  EXPECT_EQ(held->RefCount(), 1);
  ASSERT_TRUE(held->TryAddRef());
  EXPECT_EQ(held->RefCount(), 2);
  held->Release();
  EXPECT_EQ(held->RefCount(), 1);
  held = nullptr;
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(link, nullptr);

  // The last holder goes while a reader looks, both let go at once each
  // round: the reader gets a living object or nothing, and each object is
  // deleted once.
  constexpr int kRounds = 5000;
  std::atomic<int> started{0}, finished{0}, revived{0};
  std::thread reader([&] {
    for (int round = 1; round <= kRounds; ++round) {
      while (started.load() < round) std::this_thread::yield();
      refptr<Linked> taken;
      {
        std::lock_guard<std::mutex> guard(lock);
        if (link && link->TryAddRef()) {
          taken = link;
          link->Release();
        }
      }
      if (taken && taken->dying.load()) ++revived;
      taken = nullptr;
      finished.store(round);
    }
  });
  for (int round = 1; round <= kRounds; ++round) {
    auto* last = new refptr<Linked>(new Linked(lock, link));
    started.store(round);
    delete last;
    while (finished.load() < round) std::this_thread::yield();
  }
  reader.join();
  EXPECT_EQ(revived, 0);
  EXPECT_EQ(deletions, 1 + kRounds);
}

TEST_F(RefptrTest, DereferencingAnEmptyPointerRaisesTheAssertion) {
  refptr<Counted> empty;
  for (int form = 0; form < 2; ++form) {
    try {
      if (form == 0) {
        (void)empty->value;
      } else {
        (void)(*empty).value;
      }
      FAIL() << "no exception";
    } catch (GFatalExc* raised) {
      std::unique_ptr<GFatalExc> owned(raised);
      refptr<GErrMsg> error = owned->GetError();
      EXPECT_EQ(error->GetCode(), "W001");
      EXPECT_EQ(error->Attributes().Find("expr")->text, "(T*)_ptr!=NULL");
      EXPECT_EQ(error->Attributes().Find("location")->text, form == 0 ? "common/refptr:43" : "common/refptr:44");
      EXPECT_EQ(GStr(owned->GetText().Left(20)), "Error W001: Assert f");
    }
  }
}

TEST(RefptrWithoutTheEngine, ADereferencedEmptyPointerStopsTheProcessWithAMessage) {
  SetCheckRaisers(nullptr);
  refptr<Counted> empty;
  EXPECT_DEATH((void)empty->value, "Failed check '\\(T\\*\\)_ptr!=NULL' at common/refptr:43");
}

#ifdef NDEBUG
TEST_F(RefptrTest, DestroyingAReferencedObjectIsLoggedNotThrown) {
  TempDir dir;
  TestApplication app(GStr(dir.path().c_str()), GStr("errors.log"));
  ScopedApplication use(app);
  {
    Counted still_held;
    still_held.AddRef();
  }
  const std::string log = ReadFile(dir / "errors.log");
  EXPECT_NE(log.find("Error W001: Assert failed"), std::string::npos) << log;
  EXPECT_NE(log.find("common/refptr:12"), std::string::npos) << log;
}
#else
TEST_F(RefptrTest, DestroyingAReferencedObjectStopsADebugBuild) {
  EXPECT_DEATH(
      {
        Counted still_held;
        still_held.AddRef();
      },
      "");
}
#endif

}  // namespace
