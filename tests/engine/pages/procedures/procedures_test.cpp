// Procedures and the procedures of a page: lookups by exact name, the
// redefinition error, the declaration scope, the memory self-check and the
// listing of the system-information page.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/pages/procedures/gproc_class.h"
#include "engine/values/scopes/gscope.h"
#include "tests/engine/pages/tags/control_tags_fixture.h"
#include "tests/fakes/test_application.h"

// Reaches the fields a stray write would change.
class GProcedureTestPeer {
 public:
  static int32_t& Line(GProcedure& procedure) { return procedure.fields_.line; }
  static GStr& Default(GProcArg& argument) { return argument.default_value_; }
  static bool& HasDefault(GProcArg& argument) { return argument.has_default_; }
  // The bytes of the watched block that hold the declaration scope's
  // address: no checksum of the texts covers them.
  static unsigned char* ScopeAddress(GProcedure& procedure) {
    return reinterpret_cast<unsigned char*>(&procedure.fields_.declaration_scope);
  }
};

namespace {

refptr<GProcedure> MakeProcedure(const char* name, bool strict = false) {
  refptr<GProcedure> procedure = new GProcedure(GStr(name), GStr("/lib.zml"), 4, strict);
  procedure->AddArg(GStr("title"), GStr(), GStr(), GStr(), false);
  procedure->AddArg(GStr("state"), GStr("$x"), GStr("1"), GStr(), true);
  procedure->AddArg(GStr("empty"), GStr(), GStr(), GStr(), true);
  procedure->InitDeclScope();
  procedure->Backup();
  return procedure;
}

// Adds `sign` to a byte of the declaration scope's address and 53 times
// `-sign` to the next, at the first pair where neither wraps (the same pair
// for both signs, so that -1 undoes +1).
void ShiftAddressBytes(GProcedure& procedure, int sign) {
  static int at = -1;
  unsigned char* bytes = GProcedureTestPeer::ScopeAddress(procedure);
  if (sign > 0) {
    at = 0;
    while (bytes[at] == 255 || bytes[at + 1] < 53) ++at;
  }
  bytes[at] = static_cast<unsigned char>(bytes[at] + sign);
  bytes[at + 1] = static_cast<unsigned char>(bytes[at + 1] - 53 * sign);
}

std::string Attr(const GFatalExc& raised, const char* name) {
  const ErrorAttribute* attribute = raised.GetError()->Attributes().Find(name);
  return attribute ? attribute->text.str() : "(none)";
}

TEST(ProceduresClass, FindsByExactNameAndRefusesASecondDefinition) {
  GProcClass procedures(GStr("/lib.zml"));
  procedures.AddProc(MakeProcedure("box").get());
  EXPECT_NE(procedures.FindProc(GStr("box")), nullptr);
  EXPECT_EQ(procedures.FindProc(GStr("Box")), nullptr);
  EXPECT_EQ(procedures.Count(), 1u);

  const refptr<GProcedure> again = new GProcedure(GStr("box"), GStr("/lib.zml"), 9, false);
  const std::unique_ptr<GFatalExc> raised = CatchRaised([&] { procedures.AddProc(again.get()); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), GStr("W009"));
  EXPECT_EQ(Attr(*raised, "proc"), "box");
  EXPECT_EQ(Attr(*raised, "file"), "/lib.zml");
  EXPECT_EQ(Attr(*raised, "line"), "9");
  EXPECT_EQ(procedures.FindProc(GStr("box"))->GetLine(), 4);
}

TEST(ProceduresDeclaration, DefaultsAreTextAndCallsGetCopies) {
  const refptr<GProcedure> procedure = MakeProcedure("box");
  EXPECT_TRUE(procedure->HasArg(GStr("state")));
  EXPECT_FALSE(procedure->HasArg(GStr("State")));
  GScope& declared = *procedure->GetDeclScope();
  EXPECT_EQ(declared.GetName(), GStr("box"));
  EXPECT_EQ(declared.FindVariable("title"), nullptr) << "a required argument has no default";
  EXPECT_STREQ(declared.GetVariable("state", 0)->GetString(), "$x");
  EXPECT_STREQ(declared.GetVariable("empty", 0)->GetString(), "");
  EXPECT_EQ(declared.GetVariable("empty", 0)->GetType(), ZEN_STRING);
}

// A stray write to a watched field, to a text the checksum covers, and one
// the block's checksum cannot see: each is its own kind of failure, reported
// once to the application and raised as W012.
TEST(ProceduresSanity, AChangedFieldIsW012OfItsKind) {
  TestApplication application;
  ScopedApplication use(application);
  struct Case {
    const char* what;
    void (*corrupt)(GProcedure&);
    void (*repair)(GProcedure&);
    const char* location_start;
    bool origin;  // "which seems to be on line ..." follows
    bool identical;
  } const cases[] = {
      {"the line", [](GProcedure& p) { GProcedureTestPeer::Line(p) = 5; },
       [](GProcedure& p) { GProcedureTestPeer::Line(p) = 4; }, "in object at address", true, false},
      {"a default", [](GProcedure& p) { GProcedureTestPeer::Default(*p.GetArgs()[1]) = GStr("other"); },
       [](GProcedure& p) { GProcedureTestPeer::Default(*p.GetArgs()[1]) = GStr("$x"); },
       "in members of object at address", false, true},
      // The bytes of a text overwritten where they lie, its length kept.
      {"a default's bytes", [](GProcedure& p) { const_cast<char*>(p.GetArgs()[1]->GetDefault().c_str())[1] = 'y'; },
       [](GProcedure& p) { const_cast<char*>(p.GetArgs()[1]->GetDefault().c_str())[1] = 'x'; },
       "in members of object at address", false, true},
      {"the name's bytes", [](GProcedure& p) { const_cast<char*>(p.GetName().c_str())[0] = 'c'; },
       [](GProcedure& p) { const_cast<char*>(p.GetName().c_str())[0] = 'b'; }, "in members of object at address",
       false, true},
      {"a default's flag", [](GProcedure& p) { GProcedureTestPeer::HasDefault(*p.GetArgs()[2]) = false; },
       [](GProcedure& p) { GProcedureTestPeer::HasDefault(*p.GetArgs()[2]) = true; },
       "in members of object at address", false, true},
      // +1 on one byte and -53 on the next leave the block's checksum as it was.
      {"an address", [](GProcedure& p) { ShiftAddressBytes(p, +1); }, [](GProcedure& p) { ShiftAddressBytes(p, -1); },
       "in members of object at address", false, false},
  };
  for (const Case& c : cases) {
    application.unrecoverable.clear();
    const refptr<GProcedure> procedure = MakeProcedure("box");
    procedure->CheckSanity();
    c.corrupt(*procedure);
    const std::unique_ptr<GFatalExc> raised = CatchRaised([&] { procedure->CheckSanity(); });
    c.repair(*procedure);
    ASSERT_NE(raised, nullptr) << c.what;
    EXPECT_EQ(raised->GetError()->GetCode(), GStr("W012")) << c.what;
    const std::string location = Attr(*raised, "location");
    EXPECT_EQ(location.rfind(c.location_start, 0), 0u) << c.what << ": " << location;
    EXPECT_EQ(location.find("which seems to be on line 4 in file /lib.zml") != std::string::npos, c.origin)
        << c.what << ": " << location;
    EXPECT_EQ(Attr(*raised, "membackup") == "(identical)", c.identical) << c.what;
    EXPECT_NE(Attr(*raised, "memdump"), "(none)") << c.what;
    // The self-check's own report (the fatal error then reports itself too).
    int reports = 0;
    for (const GStr& report : application.unrecoverable) reports += report.Find("Memory corruption detected in") == 0;
    EXPECT_EQ(reports, 1) << c.what;
    procedure->CheckSanity();  // repaired
  }
}

using ProceduresDisplay = ControlTagTest;

TEST_F(ProceduresDisplay, ListsTheProceduresOfAPage) {
  WritePage("lib.zml", "<zprocdef name=\"box\"><zprocbody>b</zprocbody></zprocdef>");
  std::string page;
  action().before = [&](GHttpRequest& request) {
    const GProcClass::FileProcedures found = GProcClass::FindByFile(GStr("/lib.zml"), nullptr, GStr());
    ASSERT_NE(found.procedures, nullptr);
    found.procedures->Display(request);
    page = GPageModel::Find(GStr("/lib.zml"), nullptr)->Display(request).str();
  };
  const std::string listing =
      "</pre>\n<table cellspacing=\"0\" cellpadding=\"2\">\n<tr><th>Procname</th><th>Requests</th>"
      "<th>Fastest</th><th>Average</th><th>Slowest</th><th>DBWait</th><th>Kernel</th><th>User</th>"
      "<th>Total</th></tr>\n<tr><td>box</td><td colspan=\"10\">&nbsp;</td></tr></table>\n<br><pre>\n";
  EXPECT_EQ(Run(*empty_).body, listing);
  // The page's own display lists them under their count.
  EXPECT_NE(page.find("  1 local procedure:\n" + listing), std::string::npos) << page;
}

using ProceduresCallScope = ControlTagTest;

// A call gives its scope back when it ends: the next call gets it emptied
// and filled from the declaration again, unless someone still held it.
TEST_F(ProceduresCallScope, ServesAgainOnlyWhenNobodyHoldsIt) {
  const refptr<GProcedure> procedure = MakeProcedure("box");
  action().before = [&](GHttpRequest& request) {
    refptr<GScope> first = procedure->CreateCallScope(request, {}, {});
    GScope* const made = first.get();
    ZenItem changed("changed");
    first->SetVariable("state", &changed, true);
    first->SetVariable("extra", &changed, true);
    const refptr<ZenItem> value = first->GetVariable("extra", 0);
    procedure->EndCallScope(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(value->RefCount(), 1) << "the variables went when the call ended";

    refptr<GScope> second = procedure->CreateCallScope(request, {}, {});
    EXPECT_EQ(second.get(), made);
    EXPECT_STREQ(second->GetVariable("state", 0)->GetString(), "$x");
    EXPECT_EQ(second->FindVariable("extra"), nullptr);
    second->CheckSanity();

    // Held elsewhere: that holder keeps it as it is, the next call gets another.
    const refptr<GScope> held = second;
    second->SetVariable("extra", &changed, true);
    procedure->EndCallScope(second);
    refptr<GScope> third = procedure->CreateCallScope(request, {}, {});
    EXPECT_NE(third.get(), made);
    EXPECT_STREQ(held->GetVariable("extra", 0)->GetString(), "changed");
    procedure->EndCallScope(third);
  };
  Run(*empty_);
}

// A call's variables keep their nodes for the next call that stores the
// same names; anything else makes the next call start from the declaration
// alone, so that no variable of an earlier call shows.
TEST_F(ProceduresCallScope, KeepsItsVariablesNamesOnlyForTheSameStores) {
  const refptr<GProcedure> procedure = MakeProcedure("box");
  const GStr title("title");
  const GStr other("other");
  struct Case {
    const char* name;
    std::vector<GStr> first;   // what the first call stores besides the defaults
    bool adds_local;           // the first call's body sets a variable of its own
    std::vector<GStr> second;  // what the second call says it stores
    bool same_node;            // the second call finds the first one's node of "title"
  };
  const Case cases[] = {
      {"the same stores", {title}, false, {title}, true},
      {"a local of the body", {title}, true, {title}, false},
      {"another argument", {title}, false, {other}, false},
      {"an argument fewer", {title}, false, {}, false},
      {"an argument more", {title}, false, {title, other}, false},
  };
  action().before = [&](GHttpRequest& request) {
    for (const Case& one : cases) {
      SCOPED_TRACE(one.name);
      refptr<GScope> first = procedure->CreateCallScope(request, {false, false}, one.first);
      for (const GStr& name : one.first) first->AdoptWord(name, MakeRef<ZenItem>("bound"), true);
      ZenItem local("local");
      if (one.adds_local) first->SetVariable("extra", &local, true);
      const GVarNode* node = first->FindVariable("title").get();
      ZenItem changed("changed");
      first->SetVariable("state", &changed, true);
      procedure->EndCallScope(first);

      refptr<GScope> second = procedure->CreateCallScope(request, {false, true}, one.second);
      const refptr<GVarNode> found = second->FindVariable("title");
      if (one.same_node) {
        EXPECT_EQ(found.get(), node);
        EXPECT_EQ(found->GetItem(), nullptr) << "an argument's value goes with its call";
      } else {
        EXPECT_EQ(found, nullptr);
      }
      EXPECT_EQ(second->FindVariable("extra"), nullptr);
      EXPECT_EQ(second->FindVariable("other"), nullptr);
      EXPECT_STREQ(second->GetVariable("state", 0)->GetString(), "$x") << "a default is copied again";
      const refptr<GVarNode> empty = second->FindVariable("empty");
      ASSERT_NE(empty, nullptr);
      EXPECT_EQ(empty->GetItem(), nullptr) << "a default the call binds has no holder";
      second->CheckSanity();
      procedure->EndCallScope(second);
    }
  };
  Run(*empty_);
}

TEST_F(ProceduresDisplay, AFileThatFailsToLoadPassesItsError) {
  WritePage("bad.zml", "<zif>");
  for (const char* file : {"/bad.zml", "/missing.zml"}) {
    const std::unique_ptr<GFatalExc> raised =
        CatchRaised([&] { GProcClass::FindByFile(GStr(file), nullptr, GStr()); });
    ASSERT_NE(raised, nullptr) << file;
    EXPECT_NE(raised->GetError()->GetCode(), GStr("W001")) << file;
  }
}

}  // namespace
