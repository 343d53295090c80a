/*
 * Tests how a cached object follows its file, its expiry, its users and its shared version, and
 * how its record header is written and read back. Objects are either constructed directly, to see
 * their state before any use, or taken from `cache_`, which is needed where `Uses` links them by
 * name. The tests move the clock with `Advance` and give files modification times relative to
 * `kStart`, so that a check falls due at a known second. A `Validate` call then makes the object
 * act on what is due, and `loads`, `expiries` and the flags show what it did.
 */
#include "engine/objects/cache/cached_object.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/objects/cache/cache_test_fixture.h"
#include "tests/fakes/fake_tracer.h"
#include "tests/fakes/faulty_file_system.h"

namespace {

using CachedObjectTest = ObjectCacheTestBase;

// Counts how often it expires.
class CountingObject : public CachedObject {
 public:
  using CachedObject::CachedObject;
  static GCacheObj* Make(const char* name, const char* file) { return new CountingObject(name, file); }
  // Counts before the base class walks on to the users, so a walk that came back around a cycle
  // would show as a second count.
  void SetExpired(bool propagate) override {
    expiries.fetch_add(1);
    CachedObject::SetExpired(propagate);
  }
  std::atomic<int> expiries{0};
};

// Behaves as a static file: expiry leaves its own flag alone.
class StaticLikeObject : public CachedObject {
 public:
  using CachedObject::CachedObject;
  static GCacheObj* Make(const char* name, const char* file) { return new StaticLikeObject(name, file); }

 protected:
  bool IsStaticFile() const override { return true; }
};

// Converts seconds of the engine clock into the date type that `SetExpires` takes.
GDateTime LocalTime(int64_t seconds) {
  GDateTime date;
  date.SetTime(seconds);
  return date;
}

// The file is three hours old, so it is checked every 10 s. The second call falls into the same
// second as the first, while the third comes when a check is due and finds nothing changed;
// neither may load again.
TEST_F(CachedObjectTest, LoadsOnItsFirstValidateOnly) {
  const std::string file = WriteSource("a.zml", "one", kStart - 3 * 3600);
  // Constructed directly because `Load` would validate it at once, and the state before the first
  // use could not be seen.
  refptr<FileObject> object = new FileObject("/a.zml", file.c_str());
  EXPECT_TRUE(object->IsDirty()) << "made dirty, so that the first use loads it";
  EXPECT_EQ(object->loads.load(), 0);
  object->Validate();
  object->Validate();
  Advance(10);
  object->Validate();
  EXPECT_EQ(object->loads.load(), 1);
  EXPECT_EQ(object->Bytes(), "one");
  EXPECT_EQ(object->GetRefreshCount(), 1);
  EXPECT_FALSE(object->IsDirty() || object->IsExpired());
  EXPECT_EQ(object->GetFileTime(), kStart - 3 * 3600);
}

// The check interval depends on how long ago the file changed: 10 s for one of three hours, one
// second for one of a minute. Each case validates once just before the change may be seen and once
// when it must be.
TEST_F(CachedObjectTest, AChangedFileIsNoticedAtItsNextCheck) {
  struct Case {
    const char* what;
    int64_t modified;       // seconds before the start
    int64_t later;          // the changed file's, seconds after that
    long nanoseconds;       // and nanoseconds
    std::string changed;    // its new bytes
    int64_t unnoticed_at;   // seconds after the first load
    int64_t noticed_at;
  };
  // In the last row "one" and "owt" have the same length and the same whole second of
  // modification, so a comparison of size and seconds alone would miss the change. The first row
  // goes from `kStart` - 10800 to `kStart` - 10799 and must still read "one" after 9 s and "two"
  // after 10 s.
  const Case cases[] = {
      {"changed hours ago: every 10 s", 3 * 3600, 1, 0, "two", 9, 10},
      {"changed lately: every second", 60, 1, 0, "two", 0, 1},
      {"the same second, longer", 60, 0, 500, "longer", 0, 1},
      {"the same second and size", 60, 0, 700, "owt", 0, 1},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A name of its own gives each case a new object, since all cases share one cache. The clock
    // is not set back between them: the second case starts at 10 s, when its file is 70 s old,
    // which still counts as lately changed.
    const std::string name = "p" + std::to_string(index++) + ".zml";
    const std::string file = WriteSource(name, "one", kStart - c.modified);
    refptr<FileObject> object = Load("/" + name, file);
    ASSERT_EQ(object->Bytes(), "one");

    WriteSource(name, c.changed, kStart - c.modified + c.later, c.nanoseconds);
    Advance(c.unnoticed_at);
    object->Validate();
    EXPECT_EQ(object->Bytes(), "one");
    // Advances only the remainder, such as 10 - 9 = 1 s in the first case, because the clock
    // already stands at `unnoticed_at`.
    Advance(c.noticed_at - c.unnoticed_at);
    object->Validate();
    EXPECT_EQ(object->Bytes(), c.changed);
    EXPECT_EQ(object->loads.load(), 2);
  }
}

// Two threads check the file at once: the one that arrives while the other
// is still looking at it must not take the object as clean and serve the
// old version; both end with the new one, loaded once.
TEST_F(CachedObjectTest, ACheckDuringAnotherThreadsCheckStillFindsTheChange) {
  const std::string file = WriteSource("both.zml", "one", kStart - 60);
  refptr<FileObject> object = Load("/both.zml", file);
  ASSERT_EQ(object->Bytes(), "one");
  WriteSource("both.zml", "two", kStart - 59);
  Advance(1);

  FaultyFileSystem files;
  environment_.files = &files;
  std::string second_saw;
  // The second thread runs to its end while the first is held at its status call, so the overlap
  // needs no sleeping. The join also requires that the object's lock is not held around that call:
  // `Bytes` in the second thread takes the lock, and the test would hang.
  files.Before(FaultyFileSystem::kStatus, [&] {
    std::thread second([&] {
      object->Validate();
      second_saw = object->Bytes();
    });
    second.join();
  });
  object->Validate();
  // Must be reset before the test returns, because `files` is a local and the environment outlives
  // it.
  environment_.files = nullptr;
  EXPECT_EQ(second_saw, "two");
  EXPECT_EQ(object->Bytes(), "two");
  EXPECT_EQ(object->loads.load(), 2);
}

// An expiry reloads without reading the file (the object is not dirty); a
// change of the file made before its check was due must still be loaded,
// not taken as the version the object holds.
TEST_F(CachedObjectTest, AChangeMetFirstByAnExpiryReloadIsStillLoaded) {
  const std::string file = WriteSource("e.zml", "one", kStart - 60);
  refptr<FileObject> object = Load("/e.zml", file);
  ASSERT_EQ(object->Bytes(), "one");

  WriteSource("e.zml", "two!", kStart - 59);
  // Expired but not dirty, and still in the second of the first load, so the next `Validate`
  // flushes without reading the file and the bytes stay "one". If that reload noted the new file's
  // time and size, the check one second later would find no difference and "two!" would never be
  // loaded.
  object->SetExpired(false);
  object->Validate();
  Advance(1);
  object->Validate();
  EXPECT_EQ(object->Bytes(), "two!");
  Advance(10);
  object->Validate();
  EXPECT_EQ(object->Bytes(), "two!");
  EXPECT_EQ(object->loads.load(), 3) << "the first load, the expiry's, the change's";
}

// The loads add up to three: the first one, then one failing load at 10 s and another at 20 s. A
// kept failure does not stop the object from trying its file again.
TEST_F(CachedObjectTest, AVanishedFileIsReportedAgainAtEveryCheck) {
  const std::string file = WriteSource("gone.zml", "x", kStart - 3 * 3600);
  refptr<FileObject> object = Load("/gone.zml", file);
  std::filesystem::remove(file);
  object->Validate();
  EXPECT_FALSE(object->IsNotFound()) << "not looked at before 10 s";
  Advance(10);
  object->Validate();
  EXPECT_TRUE(object->IsNotFound());
  EXPECT_EQ(RaisedCode([&] { object->RethrowException(); }), "H015") << "every use gets the failure";
  Advance(10);
  object->Validate();
  EXPECT_EQ(object->loads.load(), 3);

  // The file returns with the modification time it had before it vanished, so that time alone must
  // not make the object count as unchanged.
  WriteSource("gone.zml", "back", kStart - 3 * 3600);
  Advance(10);
  object->Validate();
  EXPECT_FALSE(object->IsNotFound());
  EXPECT_EQ(object->Bytes(), "back");
}

// The earlier of two expiry times wins: with 60 and 120 s set, the look at 30 s changes nothing
// and the one at 60 s refreshes the page. That refresh also drops its entity tags and the expiry
// itself.
TEST_F(CachedObjectTest, AnExpiryKeepsTheObjectUntilItPassesThenExpiresItWithItsUsers) {
  const std::string file = WriteSource("news.zml", "x", kStart - 3 * 3600);
  refptr<FileObject> page = Load("/news.zml", file);
  refptr<CachedObject> user = dynamic_cast<CachedObject*>(cache_.GetObj("/index.zml", &CachedObject::Create).get());
  user->Uses("/news.zml", nullptr, nullptr);
  page->AddETag("\"v1\"");

  page->SetExpires(LocalTime(Now() + 60));
  page->SetExpires(LocalTime(Now() + 120));  // later: ignored
  Advance(30);
  page->Validate();
  EXPECT_FALSE(page->IsExpired());
  EXPECT_EQ(page->loads.load(), 1);
  EXPECT_EQ(page->GetETags(), "\"v1\"");
  EXPECT_FALSE(page->GetExpiresText().IsEmpty()) << "looked at before its time, it stays pending";

  Advance(30);
  user->Validate();  // clean the user, so that its flag shows what the expiry did
  page->Validate();
  EXPECT_EQ(page->loads.load(), 2) << "refreshed";
  EXPECT_TRUE(page->GetETags().IsEmpty());
  EXPECT_TRUE(page->GetExpiresText().IsEmpty());
  EXPECT_TRUE(user->IsExpired());
}

// Each object is the other's user, so expiring `a` reaches `b` and from there `a` again, where the
// walk has to stop. Without that stop it would never end.
TEST_F(CachedObjectTest, ExpiryWalksACycleOfUsersOnce) {
  refptr<CountingObject> a = dynamic_cast<CountingObject*>(cache_.GetObj("a", &CountingObject::Make).get());
  refptr<CountingObject> b = dynamic_cast<CountingObject*>(cache_.GetObj("b", &CountingObject::Make).get());
  a->Uses("b", nullptr, nullptr);
  b->Uses("a", nullptr, nullptr);
  // Names are matched without regard to case, so this finds the object `b` and must not add a
  // second link.
  a->Uses("B", nullptr, nullptr);  // the same object again: one entry
  EXPECT_EQ(b->GetUsers().size(), 1u);
  EXPECT_EQ(a->GetUses(), "b\n");

  a->SetExpired(true);
  EXPECT_EQ(a->expiries.load(), 1);
  EXPECT_EQ(b->expiries.load(), 1);
  EXPECT_TRUE(a->IsExpired() && b->IsExpired());
}

// Dirtying a static file still has to expire the pages that use it, though the file itself stays
// unexpired and keeps its entity tag.
TEST_F(CachedObjectTest, AStaticFileKeepsItsFlagWhileItsUsersExpire) {
  refptr<CachedObject> image =
      dynamic_cast<CachedObject*>(cache_.GetObj("/logo.png", &StaticLikeObject::Make, nullptr, true).get());
  refptr<CachedObject> page = dynamic_cast<CachedObject*>(cache_.GetObj("/index.zml", &CachedObject::Create).get());
  page->Uses("/logo.png", nullptr, nullptr);
  image->AddETag("\"img\"");

  image->SetDirty(true, false);
  EXPECT_TRUE(image->IsDirty());
  EXPECT_FALSE(image->IsExpired());
  EXPECT_EQ(image->GetETags(), "\"img\"");
  EXPECT_TRUE(page->IsExpired());
}

TEST_F(CachedObjectTest, AUserThatWasReplacedAndDestroyedIsSkippedAndItsSuccessorLinked) {
  refptr<CachedObject> table = dynamic_cast<CachedObject*>(cache_.GetObj("orders", &CachedObject::Create).get());
  {
    refptr<CachedObject> first = dynamic_cast<CachedObject*>(cache_.GetObj("/list.zml", &CachedObject::Create).get());
    first->Uses("orders", nullptr, nullptr);
    // The cache gives up its reference here and `first` gives up the last one at the end of the
    // block.
    first->RemoveFromCache();
  }  // destroyed: only the users map of "orders" still names it
  EXPECT_TRUE(table->GetUsers().empty());
  table->SetDirty(true, false);  // walks the users: must not reach the destroyed one

  refptr<CachedObject> second = dynamic_cast<CachedObject*>(cache_.GetObj("/list.zml", &CachedObject::Create).get());
  // Validated before it is linked, so that the expired flag seen at the end comes from dirtying
  // the table and not from its creation.
  second->Validate();
  second->Uses("orders", nullptr, nullptr);
  ASSERT_EQ(table->GetUsers().size(), 1u);
  EXPECT_EQ(table->GetUsers()[0].get(), second.get());
  table->SetDirty(true, false);
  EXPECT_TRUE(second->IsExpired()) << "the successor of that name is linked";
}

// The bare abc is contained in both quoted tags and must still be added, which a plain substring
// search would prevent. The empty tag and the two repeated ones add nothing, so six calls leave
// three entries in the order of their first adding.
TEST_F(CachedObjectTest, EntityTagsAreComparedAsWholeEntries) {
  refptr<CachedObject> page = new CachedObject("/p.zml", nullptr);
  for (const char* tag : {"\"xabcx\"", "\"abc\"", "abc", "\"abc\"", "", "\"xabcx\""}) page->AddETag(tag);
  EXPECT_EQ(page->GetETags(), "\"xabcx\",\"abc\",abc");
  page->SetExpired(false);
  EXPECT_TRUE(page->GetETags().IsEmpty()) << "what was sent is outdated";
}

// `RaisedCode` deletes the exception it catches, so two uses in a row work only if each raises an
// object of its own and the kept one stays intact.
TEST_F(CachedObjectTest, AKeptFailureNoLongerCountsAsInFlightAndIsRaisedToEveryUse) {
  refptr<CachedObject> object = new CachedObject("x", nullptr);
  const refptr<GErrMsg> error = new GErrMsg('H', 15);
  auto* raised = new GHttpExc(error.get());
  object->SetException(raised);
  EXPECT_TRUE(object->IsNotFound());
  for (int use = 0; use < 2; ++use) EXPECT_EQ(RaisedCode([&] { object->RethrowException(); }), "H015");

  object->SetException(new GFatalExc(new GErrMsg('S', 30)));
  EXPECT_FALSE(object->IsNotFound()) << "only H015 is 'not found'";
  object->SetException(nullptr);
  EXPECT_EQ(RaisedCode([&] { object->RethrowException(); }), "");
}

// With a file at `source` + "/sub/page.zml" the guid is what follows the source directory. A file
// elsewhere leaves the guid empty, so it may be set once, and a second setting raises W001.
TEST_F(CachedObjectTest, TheGuidIsThePathBelowTheSourceDirectoryAndIsSetOnlyOnce) {
  const std::string below = environment_.source + "/sub/page.zml";
  refptr<CachedObject> page = new CachedObject("/sub/page.zml", below.c_str());
  EXPECT_EQ(page->GetGuid(), "/sub/page.zml");
  EXPECT_EQ(page->GetFilePath(), below.c_str());

  refptr<CachedObject> elsewhere = new CachedObject("x", "/elsewhere/x.xml");
  EXPECT_TRUE(elsewhere->GetGuid().IsEmpty());
  elsewhere->SetGuid("/x.xml");
  EXPECT_EQ(elsewhere->GetGuid(), "/x.xml");
  EXPECT_EQ(RaisedCode([&] { elsewhere->SetGuid("/y.xml"); }), "W001");
}

class CachedObjectSharedTest : public CachedObjectTest {
 protected:
  // The directory has to exist, because touch files are created in it but a missing directory is
  // not.
  CachedObjectSharedTest() {
    std::filesystem::create_directories(dir_ / "shared");
    environment_.shared = dir_ / "shared";
  }
  // Takes the encoded file name, not the object's name. The length is the version, so 2 means two
  // increments from an absent file.
  int64_t TouchLength(const std::string& encoded) { return std::filesystem::file_size(dir_ / ("shared/" + encoded)); }
};

TEST_F(CachedObjectSharedTest, AnObjectWithoutFileGetsTheTouchFileOfItsEncodedName) {
  refptr<CachedObject> table = new CachedObject("dbo.Orders 2", nullptr);
  EXPECT_TRUE(table->IsSharedFile());
  // The dot becomes %2E and the blank %20; the 2 after that is the digit of the name itself.
  EXPECT_EQ(table->GetFilePath().str(), dir_ / "shared/dbo%2EOrders%202");
  refptr<CachedObject> page = new CachedObject("/p.zml", "/src/p.zml");
  EXPECT_FALSE(page->IsSharedFile()) << "an object with a file of its own";
}

// The version runs from 0 to 32767. One more step gives 0 and has to cut the file back to no
// bytes, after which counting goes on at 1.
TEST_F(CachedObjectSharedTest, TheVersionIsTheTouchFilesLengthAndWrapsAfter32767) {
  refptr<CachedObject> table = new CachedObject("orders", nullptr);
  table->IncSharedVersion();
  table->IncSharedVersion();
  EXPECT_EQ(TouchLength("orders"), 2);
  struct stat status;
  ASSERT_EQ(stat((dir_ / "shared/orders").c_str(), &status), 0);
  // The object takes over the time of the file it has just touched; otherwise its next check would
  // see its own touch as a change from elsewhere.
  EXPECT_EQ(table->GetFileTime(), status.st_mtime) << "the touch is not taken for a change of its own";

  table->SetSharedVersion(32767);
  table->IncSharedVersion();
  EXPECT_EQ(table->GetSharedVersion(), 0);
  EXPECT_EQ(TouchLength("orders"), 0);
  table->IncSharedVersion();
  EXPECT_EQ(TouchLength("orders"), 1);
}

// Of the five calls only 5 and 32768 + 6 count: the repeated 5 is not new and 0 is not positive.
// The last is reduced into the range, 32774 - 32768 = 6.
TEST_F(CachedObjectSharedTest, OnlyANewPositiveVersionReReadsTheTablesMetadata) {
  refptr<CachedObject> table = new CachedObject("orders", nullptr);
  table->SetSharedVersion(0);
  table->SetSharedVersion(5);
  table->SetSharedVersion(5);
  table->SetSharedVersion(0);
  table->SetSharedVersion(32768 + 6);
  EXPECT_EQ(environment_.reinit_tables, (std::vector<std::string>{"orders", "orders"}));
  EXPECT_EQ(table->GetSharedVersion(), 6);
}

// The second argument of `SetDirty` asks for the touch. It is ignored while the object keeps an
// exception and works again once that is cleared.
TEST_F(CachedObjectSharedTest, DirtyingTouchesOnlyWhenAskedAndNoFailureIsKept) {
  refptr<CachedObject> table = new CachedObject("orders", nullptr);
  const std::string touch = dir_ / "shared/orders";
  table->SetDirty(true, false);
  EXPECT_FALSE(std::filesystem::exists(touch));
  table->SetException(new GFatalExc(new GErrMsg('S', 30)));
  table->SetDirty(true, true);
  EXPECT_FALSE(std::filesystem::exists(touch)) << "a failed object announces nothing";
  table->SetException(nullptr);
  table->SetDirty(true, true);
  EXPECT_TRUE(std::filesystem::exists(touch));
  EXPECT_EQ(table->GetChangedTime(), kStart) << "the plain class records when it changed";
}

TEST_F(CachedObjectSharedTest, ATouchFileThatCannotBeWrittenIsOnlyTraced) {
  FakeTracer tracer;
  ScopedTracer use_tracer(tracer);
  refptr<CachedObject> table = new CachedObject("orders", nullptr);
  // Removed after the object was made, so its path is set but the touch file cannot be created
  // there. The object must become dirty all the same.
  std::filesystem::remove_all(dir_ / "shared");
  table->SetDirty(true, true);
  EXPECT_TRUE(table->IsDirty());
  ASSERT_EQ(tracer.lines.size(), 1u);
  EXPECT_EQ(tracer.lines[0].str(),
            "Touching of file " + (dir_ / "shared/orders") + " failed: No such file or directory");
}

TEST_F(CachedObjectTest, TheRecordHeaderReadsBackWhatWasWritten) {
  refptr<CachedObject> written = new CachedObject("/Menu.xml", nullptr);
  written->Validate();
  written->SetGuid("/menu.xml");
  written->SetCacheable(GCacheObj::kManual);
  written->SetExpires(LocalTime(kStart + 3600));
  std::ostringstream out;
  written->Write(out);
  // The added text shows that the reader stops right behind the header, where a derived class's
  // own data would follow in the stream.
  std::istringstream in(out.str() + "rest");
  refptr<CachedObject> read = CachedObject::ReadNew(in);

  EXPECT_EQ(read->GetName(), "/Menu.xml");
  EXPECT_EQ(read->GetKey(), "/menu.xml");
  EXPECT_EQ(read->GetChangedTime(), kStart);
  EXPECT_EQ(read->GetFileTime(), kStart);
  EXPECT_EQ(read->GetLoadState(), GCacheObj::kManual);
  EXPECT_EQ(read->GetGuid(), "/menu.xml");
  EXPECT_EQ(read->GetExpiresText(), written->GetExpiresText());
  EXPECT_FALSE(read->IsDirty()) << "a record is loaded...";
  EXPECT_TRUE(read->IsExpired()) << "...but refreshed at its first use";
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "rest") << "the header ends where it should";
}

// A header is the name, a zero byte, a number, a colon, one letter, a guid up to a zero byte and
// the expiry up to another. F reads as not cacheable, M as manual and other letters as cacheable.
TEST_F(CachedObjectTest, RecordHeadersOfEveryShape) {
  using namespace std::string_literals;
  struct Case {
    std::string record;
    std::string error;  // the raised code, or ""
    int cacheable;
    bool guid;
  };
  // The s suffix keeps the zero bytes, where a plain literal would end at the first. The blank
  // before 12 is needed too: without it the compiler would read \012 as one octal character.
  const Case cases[] = {
      {"a\0-5:F/a\0\0"s, "", GCacheObj::kNotCacheable, true},
      {"a\0 12 : X\0\0"s, "", GCacheObj::kCacheable, false},  // blanks skipped; other letters read as T
      {"a\0 12:M\0\0"s, "", GCacheObj::kManual, false},
      {"a\0 12;T\0\0"s, "C005", 0, false},
      {"a\0 T\0\0"s, "C005", 0, false},
      {"a\0 12"s, "C005", 0, false},
      {"a\0 12:T/g"s, "C005", 0, false},  // the guid never ends
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    std::istringstream in(c.record);
    refptr<CachedObject> read;
    EXPECT_EQ(RaisedCode([&] { read = CachedObject::ReadNew(in); }), c.error);
    // A record that raised leaves `read` null, so the remaining columns of its row do not matter.
    if (!read) continue;
    EXPECT_EQ(read->GetLoadState(), c.cacheable);
    EXPECT_EQ(read->GetGuid().IsEmpty(), !c.guid);
    EXPECT_TRUE(read->GetExpiresText().IsEmpty());
  }
}

// Catches by hand because `RaisedCode` returns only the code, and this test needs the debug text
// that names the broken object.
TEST_F(CachedObjectTest, AMissingColonNamesTheObjectInTheError) {
  using namespace std::string_literals;
  std::istringstream in("/broken.zml\0 12 T\0\0"s);
  try {
    CachedObject::ReadNew(in);
    FAIL() << "read a header without ':'";
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> caught(raised);
    caught->Uncount();
    ASSERT_TRUE(caught->GetError());
    EXPECT_EQ(caught->GetError()->GetCode(), "C005");
    EXPECT_NE(caught->GetError()->GetDebugInfo().str().find(
                  "GCacheObj::Read: Unable to read the CacheObject '/broken.zml'"),
              std::string::npos)
        << caught->GetError()->GetDebugInfo().str();
  }
}

}  // namespace
