// The component registry on a temporary source directory: the kinds and
// their attributes, the errors, what the lookup table keeps (and for how
// long), refreshes on the engine clock, the page of the system-information
// area and the serial form.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <string>

#include "engine/pages/components/component_registry.h"
#include "engine/pages/procedures/gproc_class.h"
#include "tests/engine/pages/page_model_fixture.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/raised_error.h"

namespace {

// Wall-clock microseconds since the epoch. The value only starts the fake clock, so file dates
// computed from Now() are ordinary epoch seconds; the tests then move time on with AdvanceMs.
int64_t RealNowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string CodeOf(const GFatalExc& raised) { return raised.GetError()->GetCode().str(); }

constexpr char kRegistry[] =
    "<components>\n"
    "<template id='head' src='/head.zml'/>\n"
    "<include id='foot' src='/foot.zml'/>\n"
    "<procedure id='box' file='/lib.zml' name='box'/>\n"
    "<method id='http_propfind' src='/dav.zml' auth='FALSE'/>\n"
    "<method id='http_put' src='/dav.zml'/>\n"
    "<method id='http_brew' auth='no'/>\n"
    "<group id='admin'><template id='panel' src='/head.zml'/></group>\n"
    "<template id='nosrc'/>\n"
    "<procedure id='nofile' name='box'/>\n"
    "<procedure id='noname' src='/lib.zml'/>\n"
    "<procedure id='missing' src='/lib.zml' name='nothere'/>\n"
    "<procedure id='witharg' src='/lib.zml' name='card'/>\n"
    "<iface id='t' src='/head.zml'/>\n"
    "<instance id='inst' interface='t'/>\n"
    "<template id='broken' src='/broken.zml'/>\n"
    "</components>\n";

class ComponentsTest : public PageModelRoadTest {
 protected:
  // The pages and the registry's file are on disk before Flush is called, so each test starts with
  // a loaded registry and no looked-up entries.
  ComponentsTest() {
    WriteDated("head.zml", "<ztag uid='1'>head</ztag>");
    WriteDated("foot.zml", "foot");
    WriteDated("dav.zml", "dav");
    WriteDated("lib.zml",
               "<zprocdef name='box'><zprocbody>[box]</zprocbody></zprocdef>\n"
               "<zprocdef name='card'><zprocarg name='title'/><zprocbody>$title</zprocbody></zprocdef>");
    WriteDated("broken.zml", "<zif>");
    WriteDated("_components.xml", kRegistry);
    registry_ = new ComponentRegistry("/_components.xml", (environment_.source + "/_components.xml").c_str());
    registry_->Flush();
  }

  // Whole seconds, the unit of the file dates; the fraction of the fake clock's microseconds is
  // cut off.
  int64_t Now() const { return clock_.NowMicros() / 1000000; }
  // Writes a file of the source directory, dated three hours ago (or `at`).
  void WriteDated(const std::string& name, const std::string& text, int64_t at = 0) {
    WritePage(name, text);
    // An `at` of 0 selects the default date, 10800 seconds back. A test that rewrites a file
    // passes Now(), so the new date clearly differs from the old one however coarse the file
    // system's timestamps are.
    const int64_t seconds = at ? at : Now() - 3 * 3600;
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (environment_.source + "/" + name).c_str(), times, 0), 0);
  }
  // Keeps only what the lookup raised and drops the node it may return; callers check for null to
  // see that the lookup failed at all.
  std::unique_ptr<GFatalExc> LookupError(const char* id, const char* language = "en") {
    return CatchRaised([&] { registry_->FindNode(id, language); });
  }

  // Declaration order matters: use_clock_ refers to clock_, and destruction runs in reverse, so
  // the registry goes first and the clock last.
  FakeClock clock_{RealNowMicros()};
  ScopedClock use_clock_{clock_};
  refptr<ComponentRegistry> registry_;
};

TEST_F(ComponentsTest, EachKindResolvesItsFileAndPieces) {
  struct Case {
    const char* id;
    const char* kind;
    const char* source;  // "" for none
    bool auth;
  };
  // The rows also cover defaults and spelling: 'FALSE' in capitals turns auth off, a missing auth
  // means true, and a leading slash before the group's name makes no difference. "box" gives its
  // page as file= where the others use src=. "inst" is found but has neither a known kind nor a
  // page.
  const Case cases[] = {
      {"head", "template", "/head.zml", true},    {"foot", "include", "/foot.zml", true},
      {"box", "procedure", "/lib.zml", true},     {"http_propfind", "method", "/dav.zml", false},
      {"http_put", "method", "/dav.zml", true},   {"admin/panel", "template", "/head.zml", true},
      {"/admin/panel", "template", "/head.zml", true}, {"inst", "unknown", "", true},
  };
  for (const Case& c : cases) {
    // A fresh definition for each row, so a field the lookup leaves alone cannot carry over from
    // the row before.
    ComponentDefinition found;
    ASSERT_TRUE(registry_->FindComponent(c.id, "en", found)) << c.id;
    EXPECT_STREQ(ComponentNode::KindName(found.kind), c.kind) << c.id;
    EXPECT_EQ(found.object ? found.object->GetName().str() : "", c.source) << c.id;
    EXPECT_EQ(found.auth, c.auth) << c.id;
    // A tree is expected exactly when the row names a page, so "inst" must come without one.
    EXPECT_EQ(found.tree != nullptr, *c.source != '\0') << c.id;
    EXPECT_EQ(found.language.str(), "en");
    // Converted to std::string because comparing two const char* would compare addresses, not
    // text.
    EXPECT_EQ(found.procedure != nullptr, std::string(c.kind) == "procedure") << c.id;
  }
  const refptr<ComponentNode> box = registry_->FindNode("box", "en");
  EXPECT_EQ(box->procedure->GetName().str(), "box");
  // Compares pointers: the entry shares the page's own tree for the language and makes no copy.
  EXPECT_EQ(box->tree, box->source->GetVariant(GStr("en")));
  // Children count from 0 and the group counts as one: head is 0, the group 6, nosrc 7 and inst
  // 13. Its tag is still "instance", although iface "t" is defined just before it.
  EXPECT_EQ(registry_->GetTree()->GetRoot()->GetChild(13)->GetTag().str(), "instance")
      << "the registry's file is never expanded";
}

TEST_F(ComponentsTest, MissingAndInvalidAttributesNameTheElement) {
  struct Case {
    const char* id;
    const char* code;
    const char* attr;
    const char* line;
  };
  const Case cases[] = {
      {"nosrc", "C013", "src", "9"},
      {"nofile", "C013", "src", "10"},
      {"noname", "C013", "name", "11"},
      {"http_brew", "C020", "auth", "7"},
  };
  for (const Case& c : cases) {
    // The second attempt shows that a failed lookup is not remembered as "not found": it raises
    // the same error again instead of returning null.
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::unique_ptr<GFatalExc> raised = LookupError(c.id);
      ASSERT_NE(raised, nullptr) << c.id;
      EXPECT_EQ(CodeOf(*raised), c.code) << c.id;
      EXPECT_EQ(RaisedAttr(*raised, "attr"), c.attr) << c.id;
      EXPECT_EQ(RaisedAttr(*raised, "file"), "/_components.xml") << c.id;
      EXPECT_EQ(RaisedAttr(*raised, "line"), c.line) << c.id;
      EXPECT_EQ(RaisedAttr(*raised, "node"), c.id) << c.id;
    }
  }
  EXPECT_EQ(RaisedAttr(*LookupError("http_brew"), "value"), "no");
  EXPECT_EQ(registry_->GetEntryCount(), 0u) << "a lookup that raised keeps nothing";
}

TEST_F(ComponentsTest, ProcedureAndPageErrorsComeBackOnEveryLookup) {
  std::unique_ptr<GFatalExc> missing = LookupError("missing");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(CodeOf(*missing), "C014");
  EXPECT_EQ(RaisedAttr(*missing, "proc"), "nothere");
  EXPECT_EQ(RaisedAttr(*missing, "source"), "/lib.zml");
  std::unique_ptr<GFatalExc> with_arg = LookupError("witharg");
  ASSERT_NE(with_arg, nullptr);
  EXPECT_EQ(CodeOf(*with_arg), "C015");
  EXPECT_EQ(RaisedAttr(*with_arg, "line"), "2");
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<GFatalExc> broken = LookupError("broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(CodeOf(*broken), "H008") << "the page's parse error (a zif without cond)";
  }
  EXPECT_EQ(registry_->GetEntryCount(), 0u);
}

TEST_F(ComponentsTest, AnIdNotFoundStaysNoneUntilTheNextFlush) {
  EXPECT_EQ(registry_->FindNode("later", "en"), nullptr);
  // The new file does define "later", so the null result after the minute can only come from the
  // remembered entry.
  WriteDated("_components.xml", "<c><template id='later' src='/foot.zml'/></c>", Now());
  clock_.AdvanceMs(60 * 1000);
  EXPECT_EQ(registry_->FindNode("later", "en"), nullptr) << "remembered as none";
  // Marking the registry dirty and validating it brings about the flush; the table is checked
  // before the next lookup, which would add an entry again.
  registry_->SetDirty(true, false);
  registry_->Validate();
  EXPECT_EQ(registry_->GetEntryCount(), 0u) << "every flush empties the table";
  ASSERT_NE(registry_->FindNode("later", "en"), nullptr);
}

TEST_F(ComponentsTest, EachLanguageHasItsOwnEntryAndTree) {
  const refptr<ComponentNode> german = registry_->FindNode("head", "de");
  const refptr<ComponentNode> french = registry_->FindNode("head", "fr");
  EXPECT_NE(german.get(), french.get());
  EXPECT_EQ(german->language.str(), "de");
  EXPECT_EQ(french->language.str(), "fr");
  EXPECT_NE(german->tree, french->tree) << "a translatable page has a tree per language";
  EXPECT_EQ(german->tree, german->source->GetVariant(GStr("de")));
  // The third lookup returns the existing German entry, so the count below is 2 and not 3.
  EXPECT_EQ(registry_->FindNode("head", "de").get(), german.get()) << "kept";
  EXPECT_EQ(registry_->GetEntryCount(), 2u);
}

TEST_F(ComponentsTest, EntriesAreRefreshedAtMostEveryTenSeconds) {
  const refptr<ComponentNode> entry = registry_->FindNode("foot", "en");
  // Holding the old tree keeps its memory in use, so a new tree cannot land at the same address
  // and pass for the old one.
  const std::shared_ptr<GPageTree> first = entry->tree;
  WriteDated("foot.zml", "new foot", Now());
  clock_.AdvanceMs(9 * 1000);
  EXPECT_EQ(registry_->FindNode("foot", "en")->tree, first) << "not yet";
  // 9 + 1 = 10 seconds since the entry was made: the limit itself already allows the refresh.
  clock_.AdvanceMs(1000);
  EXPECT_NE(registry_->FindNode("foot", "en")->tree, first) << "the changed page, ten seconds on";

  const refptr<ComponentNode> box = registry_->FindNode("box", "en");
  WriteDated("lib.zml", "<zprocdef name='box'><zprocbody>[new box]</zprocbody></zprocdef>", Now());
  // Kept alive for the same reason as the tree above, since the check below compares addresses.
  const refptr<GProcedure> old_box = box->procedure;
  clock_.AdvanceMs(10 * 1000);
  // The result is not needed: the lookup refreshes the entry in place, and `box` still refers to
  // that entry.
  registry_->FindNode("box", "en");
  EXPECT_NE(box->procedure.get(), old_box.get()) << "a new tree brings the procedure anew";
}

TEST_F(ComponentsTest, RunningFromADataFileEntriesAreNeverRefreshed) {
  // Set before the first lookup, because the entry made there already carries its next check time.
  environment_.data_file = true;
  const refptr<ComponentNode> entry = registry_->FindNode("foot", "en");
  EXPECT_EQ(entry->next_check, ComponentNode::kNeverAgain);
  const std::shared_ptr<GPageTree> first = entry->tree;
  WriteDated("foot.zml", "new foot", Now());
  clock_.AdvanceMs(3600 * 1000);
  EXPECT_EQ(registry_->FindNode("foot", "en")->tree, first);
}

TEST_F(ComponentsTest, AtMostAThousandIdsNotFoundAreKept) {
  ASSERT_NE(registry_->FindNode("head", "en"), nullptr);
  // Five more ids than the limit, all different. The last five still return null but add no entry,
  // so with "head" the table holds kMaxNotFound + 1.
  for (size_t i = 0; i < ComponentRegistry::kMaxNotFound + 5; ++i) {
    EXPECT_EQ(registry_->FindNode(("http_x" + std::to_string(i)).c_str(), "en"), nullptr);
  }
  EXPECT_EQ(registry_->GetEntryCount(), ComponentRegistry::kMaxNotFound + 1);
  ASSERT_NE(registry_->FindNode("foot", "en"), nullptr);
  EXPECT_EQ(registry_->GetEntryCount(), ComponentRegistry::kMaxNotFound + 2) << "found entries are always kept";
}

TEST_F(ComponentsTest, TheSysinfoBlockListsEntriesWithKeysEscaped) {
  registry_->FindNode("head", "en");
  registry_->FindNode("http_<script>", "en");
  EcbTestHost host("GET", "/sysinfo/cache/_components.xml");
  const refptr<GHttpRequest> request = NewRequest(host);
  const std::string page = registry_->Display(*request).str();
  // 18 lines: the 17 of kRegistry and the empty one after its final line break.
  EXPECT_NE(page.find("\nXMLModel data:\n  File has 18 lines\n  There are 0 translatable nodes\n--END--\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("\nGCComponents data:\n  Hash has 2 entries in "), std::string::npos) << page;
  // Each key is language@id. The id that was not found is listed too, with "(null)" as its type
  // and no file, and its angle brackets are escaped.
  EXPECT_NE(page.find("    Type      ID                   File\n"
                      "    template  en@head              /head.zml\n"
                      "    (null)    en@http_&lt;script&gt;\n--END--\n"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("<script>"), std::string::npos);
}

TEST_F(ComponentsTest, SerialRoundTripKeepsTheFileButNoEntries) {
  registry_->FindNode("head", "en");
  std::ostringstream out;
  registry_->Write(out);
  std::istringstream in(out.str());
  const refptr<ComponentRegistry> read = ComponentRegistry::ReadNew(in);
  EXPECT_EQ(read->GetName().str(), "/_components.xml");
  EXPECT_EQ(read->GetEntryCount(), 0u);
  // The copy read back finds "box" without a Flush by the test, so the stream carried enough to
  // resolve entries anew.
  const refptr<ComponentNode> entry = read->FindNode("box", "en");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->procedure->GetName().str(), "box");
}

TEST_F(ComponentsTest, AMissingRegistryFileIsNoFailureButABrokenOneIs) {
  refptr<ComponentRegistry> missing = new ComponentRegistry("/_components.xml", "/nonexistent/_components.xml");
  // Flush is called outside any catch, here and for the broken file: it must not raise a load
  // error itself but keep it for RethrowLoadError.
  missing->Flush();
  EXPECT_NO_THROW(missing->RethrowLoadError());
  EXPECT_EQ(missing->FindNode("http_propfind", "en"), nullptr);

  // Well-formed XML has a single root element; this file has two.
  WriteDated("_components.xml", "<a/><b/>", Now());
  refptr<ComponentRegistry> broken =
      new ComponentRegistry("/_components.xml", (environment_.source + "/_components.xml").c_str());
  broken->Flush();
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { broken->RethrowLoadError(); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(CodeOf(*raised), "H017");
}

}  // namespace
