// Page models on temporary files, in a real object cache with a clock the
// test moves.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/pages/models/gpage_model.h"
#include "engine/objects/cache/source_file_path.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"
#include "tests/engine/pages/tags/tag_test_support.h"
#include "tests/fakes/fake_object_cache.h"
#include "tests/fakes/fake_tracer.h"
#include "tests/fakes/raised_error.h"

namespace {

// "zcounted": counts how often a tree holding it was prepared.
class CountedTag : public TagClass<CountedTag, ZTag> {
 public:
  static constexpr TagSchema kSchema{"ZCounted", &ZTag::kSchema, {}};
  using TagClass::TagClass;
  // Threads may reach this at the same time, hence the atomic add; the base call then prepares the
  // tag just like a plain ztag.
  void Prepare() override {
    prepared.fetch_add(1);
    ZTag::Prepare();
  }
  // One counter for the whole test program, so a test sees only its own counts because the
  // fixture's constructor sets it back to 0.
  static inline std::atomic<int> prepared{0};
};

// Members are built before the constructor's body runs, so tags_ is already in place when the body
// registers the extra "zcounted" family. The table has static storage and stays valid after the
// constructor returns.
class PageModelTest : public ObjectCacheTestBase {
 protected:
  PageModelTest() {
    environment_.application_cache = &cache_;
    static constexpr TagEntry kTestTags[] = {{"zcounted", MakeTag<CountedTag>}};
    RegisterTagFamily(kTestTags);
    CountedTag::prepared = 0;
  }

  // Goes through Find on each call, which is what gives a model the chance to look at its file
  // again. Tests that change a file therefore move the clock by kFileCheckSeconds and then call
  // this once more.
  refptr<GPageModel> Page(const std::string& name) { return GPageModel::Find(GStr(name.c_str()), nullptr); }
  // The code of the model's stored load failure; "" when none.
  static std::string StoredCode(GPageModel& model) {
    return RaisedCode([&] { model.RethrowException(); });
  }
  // The keys come in sorted order, not in the order the variants were made: a test below asks for
  // "fi" before "en" and still expects {"en", "fi"}.
  static std::vector<std::string> Keys(GPageModel& model) {
    std::vector<std::string> keys;
    for (const GStr& key : model.GetVariantKeys()) keys.push_back(key.str());
    return keys;
  }

  ScopedRealTags tags_;
};

// Without a uid there is nothing to translate, so "en", "fi" and the empty language all get the
// same tree object, kept under the one key "<default>".
TEST_F(PageModelTest, APageWithoutUidsHasOnlyTheDefaultVariant) {
  WriteSource("p.zml", "a<ztag>b</ztag>", kStart - 100);
  refptr<GPageModel> model = Page("/p.zml");
  ASSERT_EQ(StoredCode(*model), "");
  const std::shared_ptr<GPageTree> english = model->GetVariant(GStr("en"));
  EXPECT_EQ(model->GetVariant(GStr("fi")), english);
  EXPECT_EQ(model->GetVariant(GStr()), english);
  EXPECT_EQ(Keys(*model), std::vector<std::string>{"<default>"});
  EXPECT_TRUE(english->IsPrepared());
  // The master stays unprepared because variants are made from clones of it; preparing happens on
  // the clone, which leaves the master fit for the next language.
  EXPECT_FALSE(model->GetMaster()->IsPrepared());
}

// A single uid is enough to switch the model from the shared default tree to one tree per
// language, each stored under the language's own name.
TEST_F(PageModelTest, EachLanguageOfAPageWithUidsHasItsVariant) {
  WriteSource("p.zml", "<ztag uid=\"4\">hello</ztag>", kStart - 100);
  refptr<GPageModel> model = Page("/p.zml");
  const std::shared_ptr<GPageTree> english = model->GetVariant(GStr("en"));
  const std::shared_ptr<GPageTree> finnish = model->GetVariant(GStr("fi"));
  EXPECT_NE(english, finnish);
  EXPECT_EQ(english->GetLanguage(), GStr("en"));
  EXPECT_EQ(finnish->GetLanguage(), GStr("fi"));
  EXPECT_EQ(Keys(*model), (std::vector<std::string>{"en", "fi"}));
}

// Finding a page whose file is missing does not raise: the model is made and cached with the
// failure stored in it, and RethrowException brings it out.
TEST_F(PageModelTest, AMissingFileIsH015UntilItAppears) {
  refptr<GPageModel> model = Page("/late.zml");
  const std::unique_ptr<GFatalExc> raised = CatchRaised([&] { model->RethrowException(); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), GStr("H015"));
  EXPECT_NE(dynamic_cast<GHttpExc*>(raised.get()), nullptr);
  EXPECT_EQ(RaisedAttr(*raised, "url"), "/late.zml");
  // The description carries the system's error number in parentheses; 2 is ENOENT, no such file.
  EXPECT_NE(RaisedAttr(*raised, "description").find("(2)"), std::string::npos) << RaisedAttr(*raised, "description");
  // A model that failed to load has no tree to clone, so callers get null here and must be ready
  // for it.
  EXPECT_EQ(model->GetVariant(GStr()), nullptr);

  // Makes the next file check due while the file is still missing, so the stored failure has to
  // survive a repeated check.
  Advance(CachedObject::kFileCheckSeconds);
  EXPECT_EQ(StoredCode(*Page("/late.zml")), "H015");

  WriteSource("late.zml", "here", Now());
  Advance(CachedObject::kFileCheckSeconds);
  refptr<GPageModel> again = Page("/late.zml");
  // The cached model is reloaded in place, so whoever already holds it sees the recovered page
  // without looking it up again.
  EXPECT_EQ(again.get(), model.get());
  EXPECT_EQ(StoredCode(*again), "");
  ASSERT_NE(again->GetVariant(GStr()), nullptr);
}

// "zfoo" is a tag no family knows, which gives H005. The error outlives a due check while the file
// is unchanged, and a good load after the rewrite clears it.
TEST_F(PageModelTest, AParseErrorStaysUntilTheFileIsFixed) {
  WriteSource("bad.zml", "a<zfoo>b", kStart - 100);
  refptr<GPageModel> model = Page("/bad.zml");
  EXPECT_EQ(StoredCode(*model), "H005");
  Advance(CachedObject::kFileCheckSeconds);
  EXPECT_EQ(StoredCode(*Page("/bad.zml")), "H005");

  WriteSource("bad.zml", "a<ztag>b</ztag>", Now());
  Advance(CachedObject::kFileCheckSeconds);
  EXPECT_EQ(StoredCode(*Page("/bad.zml")), "");
}

TEST_F(PageModelTest, AnotherKindOfObjectUnderTheNameIsZ004) {
  const std::string path = WriteSource("x.zml", "x", kStart - 100);
  // Puts an object that is not a page model into the cache. The lookup below uses "/X.zml" and
  // still meets it, since cache names are compared without case; the error reports the name as it
  // was asked for.
  Load("/x.zml", path);
  const std::unique_ptr<GFatalExc> raised = CatchRaised([&] { Page("/X.zml"); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), GStr("Z004"));
  EXPECT_EQ(RaisedAttr(*raised, "file"), "/X.zml");
  EXPECT_EQ(RaisedAttr(*raised, "type"), "ZML");
}

TEST_F(PageModelTest, NamesLeavingTheSourceDirectoryAreRefused) {
  dir_.Write("outside.zml", "secret");
  WriteSource("in.zml", "in", kStart - 100);
  // The second name shows that backslashes separate directories too: down into sub, up again, then
  // up once more and out. The third ends in ".." with no separator after it.
  for (const std::string name : {"/../outside.zml", "/sub\\..\\..\\outside.zml", "/.."}) {
    EXPECT_FALSE(IsSafeSourceName(GStr(name))) << name;
    // A refused name still yields a model, with the same H015 stored in it as for a missing file.
    EXPECT_EQ(StoredCode(*Page(name)), "H015") << name;
  }
  // A NUL would cut the name to another page's: refused before the cache.
  const GStr with_nul(std::string("/in.zml\0x", 9));
  // The length 9 given above is seven characters of "/in.zml", the NUL and the "x"; without it the
  // string would end at the NUL and be the good name.
  EXPECT_FALSE(IsSafeSourceName(with_nul));
  // Here Find itself raises, so no model comes back, unlike for the names in the loop.
  EXPECT_EQ(RaisedCode([&] { GPageModel::Find(with_nul, nullptr); }), "H015");
  EXPECT_EQ(StoredCode(*Page("/in.zml")), "");
  // Two dots are refused only when they make up a whole path segment; inside "a..b" or at the
  // start of "..c.zml" they are ordinary characters.
  EXPECT_TRUE(IsSafeSourceName(GStr("/a..b/..c.zml")));
}

// The pairs B.zml/b.zml and C.zml/c.zml can only exist side by side on a file system that tells
// case apart.
TEST_F(PageModelTest, NamesFindFilesWithoutCaseOnlyWithoutAnExactOne) {
  std::filesystem::create_directories(environment_.source + "/Dir");
  WriteSource("Dir/a.zml", "lower", kStart - 100);
  WriteSource("Dir/B.zml", "upper", kStart - 100);
  WriteSource("Dir/b.zml", "lower", kStart - 100);
  WriteSource("Dir/c.zml", "lower", kStart - 100);
  WriteSource("Dir/C.zml", "upper", kStart - 100);
  const GStr source(environment_.source.c_str());
  const std::string root = environment_.source;
  // `mode`: the file type the status of the path found gives, 0 when none.
  struct Case {
    const char* name;
    std::string file;
    mode_t mode;
  } const cases[] = {
      {"/dir/A.zml", root + "/Dir/a.zml", S_IFREG},  // no exact one: found without case
      {"/Dir/B.zml", root + "/Dir/B.zml", S_IFREG},  // the exact one wins
      {"/dir/b.zml", root + "/Dir/b.zml", S_IFREG},  // exact where it exists
      {"/Dir/c.ZML", root + "/Dir/c.ZML", 0},        // two candidates: not found
      {"/dir", root + "/Dir", S_IFDIR},
  };
  for (const Case& c : cases) {
    // Directories are matched without case as well, so "/dir" leads to "/Dir". With no single
    // match the name comes back under the root as asked: "/Dir/c.ZML" fits both c.zml and C.zml,
    // and neither is picked.
    EXPECT_EQ(ResolveSourceFile(source, GStr(c.name)).str(), c.file) << c.name;
    struct stat found {};
    found.st_mode = 0777;  // a status from before must not stay
    EXPECT_EQ(ResolveSourceFile(source, GStr(c.name), &found).str(), c.file) << c.name;
    // S_IFMT masks out the permission bits and leaves the file type, which is what `mode` holds.
    EXPECT_EQ(found.st_mode & S_IFMT, c.mode) << c.name;
  }
  EXPECT_EQ(Page("/dir/A.zml")->GetFilePath().str(), root + "/Dir/a.zml");
}

TEST_F(PageModelTest, ImportsClashOnlyForAnotherFile) {
  WriteSource("p.zml", "x", kStart - 100);
  // The model is a temporary here; the shared pointer keeps the tree alive after it.
  std::shared_ptr<GPageTree> tree = Page("/p.zml")->GetMaster();
  tree->RegisterImportFile(GStr("/lib.zml"), GStr("lib"));
  // The same file in another case is no clash and adds no second entry. The error further down
  // names "/lib.zml" as the previous file, so the first spelling is the one kept.
  tree->RegisterImportFile(GStr("/LIB.zml"), GStr("lib"));
  const std::unique_ptr<GFatalExc> raised =
      CatchRaised([&] { tree->RegisterImportFile(GStr("/other.zml"), GStr("lib")); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), GStr("W008"));
  EXPECT_EQ(RaisedAttr(*raised, "prefix"), "lib");
  EXPECT_EQ(RaisedAttr(*raised, "file"), "/other.zml");
  EXPECT_EQ(RaisedAttr(*raised, "prevfile"), "/lib.zml");
  EXPECT_EQ(tree->GetImports().size(), 1U);
}

TEST_F(PageModelTest, TheSerialFormReadsWithAndWithoutTheTranslatableCount) {
  std::ostringstream header;
  // The fields of the cached object come first in the serial form, so the base class writes a real
  // header and only the tree behind it is made by hand.
  CachedObject("/p.zml", nullptr).Write(header);
  // The NUL is appended as a character because a literal with a NUL inside would be cut off there.
  const std::string empty_root = std::string("GPagePart:0/0:") + '\0' + "F0<>";
  // "12/0#" gives 12 lines and 0 translatable parts; "12#" leaves the count out, and it then reads
  // as 0.
  for (const std::string& tree : {"12/0#" + empty_root + ".", "12#" + empty_root + "."}) {
    std::istringstream in(header.str() + tree);
    refptr<GPageModel> model = GPageModel::ReadNew(in);
    const std::shared_ptr<GPageTree> master = model->GetMaster();
    EXPECT_EQ(master->GetLineCount(), 12);
    EXPECT_EQ(master->GetTranslatableCount(), 0);
    EXPECT_TRUE(master->GetRoot()->GetChildren().empty());
  }
  // The pair type is spelled out once because the element type of a braced list cannot be deduced
  // from nested braces. In the first text an "x" stands where "#" must follow the counts; in the
  // second "!" replaces the closing ".".
  for (const auto& [tree, detail] : {std::pair<std::string, std::string>{"12/0x", "expected '#' got 'x'"},
                                    {"12#" + empty_root + "!", "expected '.' got '!'"}}) {
    std::istringstream in(header.str() + tree);
    const std::unique_ptr<GFatalExc> raised = CatchRaised([&] { GPageModel::ReadNew(in); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetError()->GetCode(), GStr("C005"));
    EXPECT_NE(raised->GetError()->GetDebugInfo().str().find(detail), std::string::npos)
        << raised->GetError()->GetDebugInfo().str();
  }
}

TEST_F(PageModelTest, AWrittenModelReadsBackItsTree) {
  WriteSource("p.zml", "a\n<zif cond=\"true\" uid=\"3\">b</zif>\nc", kStart - 100);
  refptr<GPageModel> model = Page("/p.zml");
  std::ostringstream out;
  model->Write(out);
  std::istringstream in(out.str());
  refptr<GPageModel> back = GPageModel::ReadNew(in);
  EXPECT_EQ(back->GetName(), GStr("/p.zml"));
  EXPECT_EQ(back->GetMaster()->GetLineCount(), model->GetMaster()->GetLineCount());
  EXPECT_EQ(back->GetMaster()->GetTranslatableCount(), 1);
  // Comparing checksums covers the whole tree, so parts, texts and attributes need not be compared
  // one by one.
  EXPECT_EQ(back->GetMaster()->GetRoot()->Checksum(), model->GetMaster()->GetRoot()->Checksum());
}

TEST_F(PageModelTest, ThreadsAskingForANewLanguagePrepareItOnce) {
  WriteSource("p.zml", "<zcounted uid=\"1\">x</zcounted>", kStart - 100);
  refptr<GPageModel> model = Page("/p.zml");
  // Sized before the threads start and never resized, with one slot per thread, so the writes need
  // no lock.
  std::vector<std::shared_ptr<GPageTree>> got(8);
  std::latch start(static_cast<std::ptrdiff_t>(got.size()));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] {
      // Holds each thread until the eighth has arrived, so that the requests for "de" fall as
      // close together as possible.
      start.arrive_and_wait();
      got[i] = model->GetVariant(GStr("de"));
    });
  }
  // All threads must have ended before `got` is read and before the latch and the model leave
  // scope.
  for (std::thread& thread : threads) thread.join();
  for (const std::shared_ptr<GPageTree>& tree : got) EXPECT_EQ(tree, got[0]);
  EXPECT_EQ(Keys(*model), std::vector<std::string>{"de"});
  EXPECT_EQ(CountedTag::prepared.load(), 1);
  // Asked again, the variant is only looked up; another language is prepared once more.
  EXPECT_EQ(model->GetVariant(GStr("de")), got[0]);
  model->GetVariant(GStr("en"));
  EXPECT_EQ(CountedTag::prepared.load(), 2);
}

TEST_F(PageModelTest, LoadingAndMakingAVariantAreTracedInOrder) {
  FakeTracer tracer;
  ScopedTracer use_tracer(tracer);
  WriteSource("p.zml", "<ztag uid=\"1\">x</ztag>", kStart - 100);
  Page("/p.zml")->GetVariant(GStr("fi"));
  std::vector<std::string> page_scopes;
  // Scopes of other classes are left out, so the expected list depends only on the page model and
  // its trees.
  for (const GStr& scope : tracer.scopes) {
    if (scope.view().starts_with("GPage")) page_scopes.push_back(scope.str());
  }
  // The order matters: the clone is translated before it is prepared, and the master is loaded
  // only once.
  EXPECT_EQ(page_scopes, (std::vector<std::string>{"GPageModel::Reload(this.name='/p.zml')", "GPageTree::Load()",
                                                   "GPageTree::Clone()", "GPageTree::Translate(language='fi')",
                                                   "GPageTree::Prepare()"}));
  // Back at zero, so each scope that was opened has also been closed.
  EXPECT_EQ(tracer.depth, 0);
}

TEST_F(PageModelTest, AChangedFileGivesNewTreesWhileHeldOnesStay) {
  WriteSource("p.zml", "old <ztag>text</ztag>", kStart - 100);
  refptr<GPageModel> model = Page("/p.zml");
  const std::shared_ptr<GPageTree> running = model->GetVariant(GStr());

  WriteSource("p.zml", "new", Now());
  Advance(CachedObject::kFileCheckSeconds);
  // The result is dropped on purpose: the lookup alone reloads the cached model, and `model` is
  // that same object.
  Page("/p.zml");
  const std::shared_ptr<GPageTree> later = model->GetVariant(GStr());
  // Comparing addresses is meaningful because `running` is still held, so the new tree cannot have
  // taken over its memory.
  ASSERT_NE(later, running);
  // Text after the last tag belongs to the enclosing part, while text before a tag becomes a child
  // of its own. So "new" is found one level down and "old " two levels down.
  EXPECT_EQ(later->GetRoot()->GetChildren()[0]->GetText(), GStr("new"));
  // The tree a request holds is whole, and passes its self-check.
  EXPECT_EQ(running->GetRoot()->GetChildren()[0]->GetChildren()[0]->GetText(), GStr("old "));
  running->GetRoot()->CheckTreeSanity();
}

TEST_F(PageModelTest, ANewerTranslationTableDropsTheVariantsAtTheNextFlush) {
  refptr<FakeTranslation> table = new FakeTranslation("translation");
  environment_.translations = table.get();
  WriteSource("p.zml", "<ztag uid=\"1\">hello</ztag>", kStart - 100);
  refptr<GPageModel> model = Page("/p.zml");
  const GStr guid = model->GetGuid();
  // The translation is filed under the page's GUID, the uid and the language, so "1" has to match
  // the uid written in the page.
  table->FindNode(guid.c_str(), "1", "fi", true)->FindAttribute("", true)->SetText(GStr("hei"));

  const std::shared_ptr<GPageTree> finnish = model->GetVariant(GStr("fi"));
  model->GetVariant(GStr("en"));
  EXPECT_EQ(finnish->GetRoot()->GetChildren()[0]->GetChildren()[0]->GetText(), GStr("hei"));
  // The table's stamp has not moved since the variants were made, so this flush keeps both.
  model->Flush();
  EXPECT_EQ(Keys(*model), (std::vector<std::string>{"en", "fi"}));

  // A changed stamp makes the next flush drop the variants of every language, including "en",
  // which had no text in the table.
  table->stamp = 5;
  model->Flush();
  EXPECT_TRUE(Keys(*model).empty());
  model->GetVariant(GStr("fi"));
  // The model has taken note of stamp 5 by now, so a second flush under the same stamp leaves the
  // new variant alone.
  model->Flush();
  EXPECT_EQ(Keys(*model), std::vector<std::string>{"fi"});
}

}  // namespace
