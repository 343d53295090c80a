// A scope whose header memory was overwritten is caught by its self-check:
// W012 after an unrecoverable-error report that carries the dumps, which
// the error shown to a page does not.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/engine/values/scopes/scope_test_helpers.h"
#include "tests/fakes/fake_tracer.h"

// Stands in for a stray write into a scope's memory.
class GScopeTestAccess {
 public:
  static void FlipStrictFlag(GScope& scope) { scope.strict_ = !scope.strict_; }
  static void DamageHeaderChecksum(GScope& scope) { scope.header_checksum_ ^= 0x5555; }
  static void DamageMemberChecksum(GScope& scope) { scope.member_checksum_ ^= 0x0101; }
  // The name's characters, overwritten where they lie (its pointer stays).
  static void OverwriteName(GScope& scope) { const_cast<char*>(scope.name_.c_str())[1] = 'A'; }
  // One byte of the name's buffer, its terminating NUL included.
  static void OverwriteNameByte(GScope& scope, int at) { const_cast<char*>(scope.name_.c_str())[at] ^= 0x20; }
  static void ClearNameFlag(GScope& scope) { scope.has_name_ = false; }
  static void FlipReadOnlyFlag(GScope& scope) { scope.read_only_ = !scope.read_only_; }
  static void PointAliasAtItself(GScope& scope) { scope.alias_ = &scope; }
  // Another buffer with the same characters: only the name's pointer differs.
  static void MoveName(GScope& scope) { scope.name_ = GStr(scope.name_.str().c_str()); }
};

namespace {

class GScopeSanityTest : public ErrorTestFixture {
 protected:
  GScopeSanityTest() : use_tracer_(tracer_) {}

  FakeTracer tracer_;
  ScopedTracer use_tracer_;
  refptr<GScope> scope_ = new GScope("page");
};

TEST_F(GScopeSanityTest, ASoundScopePasses) { EXPECT_EQ(RaisedBy([&] { scope_->CheckSanity(); }).code, ""); }

TEST_F(GScopeSanityTest, EachKindOfDamageIsW012WithItsFailNumber) {
  struct Case {
    void (*damage)(GScope&);
    const char* fail;
    const char* what;
  };
  for (const Case& c : {Case{GScopeTestAccess::FlipStrictFlag, "fail=3", "in members of GScope object"},
                        Case{GScopeTestAccess::DamageHeaderChecksum, "fail=1", "in GScope object"},
                        Case{GScopeTestAccess::DamageMemberChecksum, "fail=2", "in members of GScope object"},
                        Case{GScopeTestAccess::OverwriteName, "fail=2", "in members of GScope object"},
                        Case{GScopeTestAccess::ClearNameFlag, "fail=3", "in members of GScope object"}}) {
    SCOPED_TRACE(c.fail);
    const refptr<GScope> scope = new GScope("page");
    scope->CheckSanity();  // a scope that passed before is checked afresh
    c.damage(*scope);
    app_.unrecoverable.clear();
    tracer_.scopes.clear();
    const Raised raised = RaisedBy([&] { scope->CheckSanity(); });
    ASSERT_EQ(raised.code, "W012");
    EXPECT_EQ(raised.Attr("location").rfind(c.what, 0), 0u) << raised.Attr("location");
    // The dumps hold addresses: the log gets them, the error (and so a page) does not.
    EXPECT_EQ(raised.Attr("memdump"), "(written to the error log)");
    EXPECT_EQ(raised.Attr("membackup"), "(written to the error log)");
    ASSERT_FALSE(app_.unrecoverable.empty());
    const std::string report = app_.unrecoverable.front().str();
    EXPECT_NE(report.find("Memory corruption detected "), std::string::npos);
    EXPECT_NE(report.find("Memory dump of object:\n    0000: "), std::string::npos);
    EXPECT_NE(report.find("Expected memory dump (from backup):\n"), std::string::npos);
    EXPECT_EQ(report.find("(identical)") != std::string::npos, std::strcmp(c.fail, "fail=2") == 0);
    EXPECT_NE(report.find("  at Page::Run"), std::string::npos);  // the stack dump
    ASSERT_FALSE(tracer_.scopes.empty());
    EXPECT_EQ(tracer_.scopes.front(), GStr("GScope::CheckSanity has FAILED!!!(") + c.fail + ")");
  }
}

TEST_F(GScopeSanityTest, TheScopeStackChecksWhatItTouches) {
  ScopeStack stack;
  stack.PushScope(scope_.get());
  const refptr<GScope> top = new GScope("top");
  stack.PushScope(top.get());
  GScopeTestAccess::FlipStrictFlag(*scope_);
  EXPECT_EQ(RaisedBy([&] { stack.GetVariable("x", -1); }).code, "");  // only the top was visited
  EXPECT_EQ(RaisedBy([&] { stack.GetVariable("page::x", -1); }).code, "W012");
  stack.PopScope();
  EXPECT_EQ(RaisedBy([&] { stack.PopScope(); }).code, "W012");
  EXPECT_EQ(stack.GetDepth(), 0);  // the damaged scope left the stack all the same
  GScopeTestAccess::FlipStrictFlag(*scope_);
  EXPECT_EQ(RaisedBy([&] { stack.PushScope(scope_.get()); }).code, "");
}

// The quick check passes a sound scope and fails every damage, also those
// the full check lets pass (a name moved to another buffer) or raises on.
TEST_F(GScopeSanityTest, TheSealMatchesOnlyAnUntouchedScope) {
  struct Case {
    const char* what;
    void (*damage)(GScope&);
    bool matches;
  };
  for (const Case& c : {Case{"nothing", [](GScope&) {}, true}, Case{"strict", GScopeTestAccess::FlipStrictFlag, false},
                        Case{"read-only", GScopeTestAccess::FlipReadOnlyFlag, false},
                        Case{"alias", GScopeTestAccess::PointAliasAtItself, false},
                        Case{"header checksum", GScopeTestAccess::DamageHeaderChecksum, false},
                        Case{"member checksum", GScopeTestAccess::DamageMemberChecksum, false},
                        Case{"name characters", GScopeTestAccess::OverwriteName, false},
                        Case{"name flag", GScopeTestAccess::ClearNameFlag, false},
                        Case{"name buffer", GScopeTestAccess::MoveName, false}}) {
    SCOPED_TRACE(c.what);
    const refptr<GScope> scope = new GScope("page");
    c.damage(*scope);
    EXPECT_EQ(scope->MatchesSeal(), c.matches);
  }
}

// A call scope filled again under the other strictness is sealed anew:
// it passes its checks, and damage to it is still seen.
TEST_F(GScopeSanityTest, ARefilledScopeIsSealedForItsStrictness) {
  const refptr<GScope> declaring = new GScope("proc");
  ZenItem value("default");
  declaring->SetVariable("a", &value, true);
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict);
    const refptr<GScope> call = new GScope(*declaring, strict);
    call->Empty();
    call->Refill(*declaring, !strict, {}, {});
    EXPECT_EQ(call->IsStrict(), !strict);
    EXPECT_TRUE(call->MatchesSeal());
    EXPECT_EQ(RaisedBy([&] { call->CheckSanity(); }).code, "");
    EXPECT_STREQ(call->GetVariable("a", 0)->GetString(), "default");
    GScopeTestAccess::FlipStrictFlag(*call);
    EXPECT_FALSE(call->MatchesSeal());
    EXPECT_EQ(RaisedBy([&] { call->CheckSanity(); }).code, "W012");
  }
}

// The quick check reads the name's bytes in words that overlap: a change of
// any one byte, the terminating NUL included, fails it for names of every
// length.
TEST_F(GScopeSanityTest, TheSealSeesEveryByteOfTheName) {
  for (int length = 1; length <= 40; ++length) {
    const std::string name(static_cast<size_t>(length), 'n');
    EXPECT_TRUE(refptr<GScope>(new GScope(name.c_str()))->MatchesSeal()) << length;
    for (int at = 0; at <= length; ++at) {
      const refptr<GScope> scope = new GScope(name.c_str());
      GScopeTestAccess::OverwriteNameByte(*scope, at);
      EXPECT_FALSE(scope->MatchesSeal()) << "length " << length << " byte " << at;
      GScopeTestAccess::OverwriteNameByte(*scope, at);
      EXPECT_TRUE(scope->MatchesSeal()) << "length " << length << " byte " << at << " restored";
    }
  }
}

// A lookup that kept where it found its variable checks the scope as a
// resolving one does.
TEST_F(GScopeSanityTest, AKeptLookupChecksItsScope) {
  ScopeStack stack;
  stack.PushScope(scope_.get());
  ZenItem value("v");
  stack.SetVariable("x", &value, false);
  VariableSlot slot;
  ASSERT_NE(stack.GetVariable("x", 1, &slot), nullptr);
  ASSERT_NE(stack.FindKept(slot), nullptr);
  GScopeTestAccess::FlipStrictFlag(*scope_);
  EXPECT_EQ(RaisedBy([&] { stack.FindKept(slot); }).code, "W012");
  GScopeTestAccess::FlipStrictFlag(*scope_);
}

// A kept lookup of a scope part checks every scope a resolving one visits:
// those above its scope and its scope, not those below.
TEST_F(GScopeSanityTest, AKeptLookupOfAScopePartChecksTheScopesAboveIt) {
  const refptr<GScope> bottom = new GScope("bottom");
  const refptr<GScope> top = new GScope("top");
  ScopeStack stack;
  stack.PushScope(bottom.get());
  stack.PushScope(scope_.get());
  stack.PushScope(top.get());
  ZenItem value("v");
  stack.SetVariable("page::x", &value, false);
  VariableSlot slot;
  ASSERT_NE(stack.GetVariable("page::x", 1, &slot), nullptr);
  ASSERT_NE(stack.FindKept(slot), nullptr);
  for (GScope* damaged : {top.get(), scope_.get(), bottom.get()}) {
    SCOPED_TRACE(damaged->GetName().str());
    const bool visited = damaged != bottom.get();
    GScopeTestAccess::FlipStrictFlag(*damaged);
    EXPECT_EQ(RaisedBy([&] { stack.GetVariable("page::x", 1); }).code, visited ? "W012" : "");
    EXPECT_EQ(RaisedBy([&] { stack.FindKept(slot); }).code, visited ? "W012" : "");
    int checked_from = ScopeStack::kNoneChecked;
    EXPECT_EQ(stack.FindKeptQuietly(slot, checked_from) != nullptr, !visited);
    GScopeTestAccess::FlipStrictFlag(*damaged);
    checked_from = ScopeStack::kNoneChecked;
    EXPECT_NE(stack.FindKeptQuietly(slot, checked_from), nullptr);
    EXPECT_EQ(checked_from, 1);  // the scopes from page's place up passed
  }
}

}  // namespace
