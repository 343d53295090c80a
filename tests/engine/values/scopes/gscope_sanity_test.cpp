// A scope whose header memory was overwritten is caught by its self-check:
// W012 after an unrecoverable-error report that carries the dumps, which
// the error shown to a page does not.
#include <gtest/gtest.h>

#include <cstring>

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
  static void ClearNameFlag(GScope& scope) { scope.has_name_ = false; }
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

}  // namespace
