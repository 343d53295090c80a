/*
 * Exercises COM class descriptions against a test registry: finding them by name or CLSID,
 * creating objects, looking up members and noticing memory that was written over. Lookups by name
 * go through the application's map, while tests that damage or unload a member table build a class
 * of their own. The damage tests share one order: change a byte through const_cast, capture the
 * error, put the byte back, and only then assert. A failed ASSERT leaves the test at once, so
 * asserting earlier would leave the damage behind for whatever uses or destroys the object next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/com/com_map.h"
#include "engine/com/gcom_obj_instance.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "tests/engine/com/com_test_stub.h"
#include "tests/fakes/com_test_class.h"
#include "tests/fakes/com_test_registry.h"

namespace {

// The error `run` raises ("" for none).
template <class Run>
refptr<GErrMsg> Raised(Run run) {
  try {
    run();
  } catch (GFatalExc* raised) {
    // Errors are thrown as pointers, so the catcher has to delete them. The returned reference is
    // taken before `owned` goes out of scope, which keeps the error message alive after its
    // exception is gone.
    std::unique_ptr<GFatalExc> owned(raised);
    return raised->GetError();
  }
  return nullptr;
}

std::string Attribute(const refptr<GErrMsg>& error, const char* name) {
  // A null error and an absent attribute both give "(none)", so a comparison fails with readable
  // text instead of a crash. A check that some text is not found would pass on "(none)", which is
  // why such tests assert the error first.
  const ErrorAttribute* attribute = error ? error->Attributes().Find(name) : nullptr;
  return attribute ? attribute->text.str() : "(none)";
}

class ComClasses : public testing::Test {
 protected:
  void SetUp() override {
    com_test::InstallTestRegistry();
    com_test::RegisterTestClasses();
  }
  // A class of the test interface of its own, its table read.
  static refptr<GComClass> FreshTestClass() {
    // Built directly and not fetched from map_, so a test may damage or unload it without touching
    // the class that other lookups return. The CLSID is resolved before the methods are read in.
    refptr<GComClass> klass = new GComClass(com_test::kTestIid);
    klass->ResolveCLSID();
    TYPEATTR* attributes = nullptr;
    com_test::TestInterface()->GetTypeAttr(&attributes);
    klass->InitMethods(com_test::TestInterface(), attributes, nullptr);
    return klass;
  }
  ComMap& map_ = ApplicationComMap();
};

TEST_F(ComClasses, UnknownProgIdRaisesAndIsNotCached) {
  // The map belongs to the application and not to this test, so the count is compared with an
  // earlier reading and not with a fixed number.
  const size_t before = map_.Count();
  const refptr<GErrMsg> error = Raised([&] { map_.FindCOMClass("KTest.Missing"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetCode().str(), "S009");
  EXPECT_EQ(Attribute(error, "name"), "KTest.Missing");
  // The same code appears twice, here in hex and in the description as a signed 32-bit number:
  // 0x800401F3 is 2147746291, and less 2^32 that is -2147221005.
  EXPECT_EQ(Attribute(error, "resultcode"), "0x800401F3");
  EXPECT_EQ(Attribute(error, "description"), "Invalid class string (-2147221005)");
  EXPECT_EQ(map_.Count(), before);
  EXPECT_TRUE(Raised([&] { map_.FindCOMClass("KTest.Missing"); })) << "tried again, not remembered";
}

TEST_F(ComClasses, ProgIdAndClsidTextReachOneClass) {
  const refptr<GComClass> by_prog_id = map_.FindCOMClass("KTest.Object");
  const refptr<GComClass> by_clsid = map_.FindCOMClass(com_test::kClassId);
  // Comparing pointers shows that both texts lead to one shared object and not to two equal ones;
  // the next line adds that letter case does not matter.
  EXPECT_EQ(by_prog_id.get(), by_clsid.get());
  EXPECT_EQ(map_.FindCOMClass("ktest.OBJECT").get(), by_prog_id.get());

  // Made from the CLSID text first, a class takes the registered ProgID.
  refptr<GComClass> fresh = new GComClass(com_test::kBareClassId);
  fresh->ResolveCLSID();
  EXPECT_EQ(fresh->GetProgId().str(), "KTest.Bare");
}

TEST_F(ComClasses, CreatesInProcessOnlyAndFindsNoRunningObject) {
  const refptr<GComClass> klass = map_.FindCOMClass("KTest.Object");
  // The test class is registered for in-process use only, so asking for a local server gives
  // 0x80040154, class not registered.
  const refptr<GErrMsg> error = Raised([&] { klass->CreateInstance(CLSCTX_LOCAL_SERVER); });
  EXPECT_EQ(error ? error->GetCode().str() : "", "S011");
  EXPECT_EQ(Attribute(error, "resultcode"), "0x80040154");
  EXPECT_EQ(klass->FindInstance(), nullptr) << "none running is no error";
}

TEST_F(ComClasses, MsxmlFlagFromTheNameInAnyCase) {
  // The flag depends on how the name starts, and needs no registry: these classes are never
  // resolved. "KTest.Msxml" holds the word but not at the start, and "Msx" is too short.
  for (const char* name : {"Msxml2.DOMDocument.6.0", "mSxMl.x", "IXMLDOMNode", "ixml"}) {
    EXPECT_TRUE(refptr<GComClass>(new GComClass(name))->IsMsxml()) << name;
  }
  for (const char* name : {"Msx", "KTest.Msxml", "XML"}) {
    EXPECT_FALSE(refptr<GComClass>(new GComClass(name))->IsMsxml()) << name;
  }
}

TEST_F(ComClasses, SelfCheckFindsAChangedFieldWithItsBackup) {
  refptr<GComClass> klass = new GComClass("KTest.Object");
  klass->ResolveCLSID();
  // Shows that the untouched class passes, so the errors below can only come from the changed bit.
  klass->CheckSanity();
  // The full check and the one every access runs both cover the fields.
  const std::function<void()> checks[] = {[&] { klass->CheckSanity(); }, [&] { klass->CheckAccessSanity(); }};
  for (const auto& check : checks) {
    CLSID& clsid = const_cast<CLSID&>(klass->GetClsid());
    // Flipping the same bit a second time restores the value, whatever it was.
    clsid.Data1 ^= 0x10;  // written over behind the class's back
    const refptr<GErrMsg> error = Raised(check);
    clsid.Data1 ^= 0x10;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode().str(), "W012");
    EXPECT_NE(Attribute(error, "location").find("GComClass object at address"), std::string::npos);
    // Without "members of" the location means the object's own bytes. Those differ from the backup
    // here, so the dump and the backup must differ too.
    EXPECT_EQ(Attribute(error, "location").find("members of"), std::string::npos);
    EXPECT_NE(Attribute(error, "membackup"), "(identical)");
    EXPECT_NE(Attribute(error, "memdump"), Attribute(error, "membackup"));
    check();  // restored: clean again
  }
}

TEST_F(ComClasses, AccessCheckFindsAChangedNameText) {
  const refptr<GComObjInstance> object = map_.FindCOMClass("KTest.Object")->CreateInstance(CLSCTX_INPROC_SERVER);
  GComClass& klass = object->GetClass();
  // An empty name would have no first letter to change; the write below would hit its terminator
  // instead.
  ASSERT_FALSE(klass.GetInterfaceName().IsEmpty());
  for (const GStr* name : {&klass.GetProgId(), &klass.GetInterfaceName()}) {
    char* text = const_cast<char*>(name->c_str());
    const char first = text[0];
    // The letter has to differ from the one it replaces, as it does for the K of KTest.Object. The
    // text lies outside the object's own bytes, hence "members of" in the location.
    text[0] = 'Z';
    const refptr<GErrMsg> error = Raised([&] { klass.CheckAccessSanity(); });
    text[0] = first;
    ASSERT_TRUE(error) << name->c_str();
    EXPECT_NE(Attribute(error, "location").find("members of GComClass object"), std::string::npos);
    klass.CheckAccessSanity();
  }
}

TEST_F(ComClasses, SelfCheckFindsARenamedMember) {
  refptr<GComClass> klass = FreshTestClass();
  com_test::NameCounter counter;
  const refptr<GComMethod> add = klass->FindMethod(&counter, "add", 0, -1);
  ASSERT_TRUE(add);
  char* name = const_cast<char*>(add->name.c_str());
  name[0] = 'Z';
  const refptr<GErrMsg> error = Raised([&] { klass->CheckSanity(); });
  const refptr<GErrMsg> member_error = Raised([&] { add->CheckSanity(); });
  // An access walks no table: the lookup that meets the member finds it.
  const refptr<GErrMsg> lookup_error = Raised([&] { klass->FindMethod(&counter, "Add", 0, -1); });
  name[0] = 'A';
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetCode().str(), "W012");
  EXPECT_NE(Attribute(error, "location").find("members of GComClass object"), std::string::npos);
  // The class's own bytes are untouched, since only text that a member refers to was changed; so
  // the backup matches.
  EXPECT_EQ(Attribute(error, "membackup"), "(identical)");
  ASSERT_TRUE(member_error);
  EXPECT_NE(Attribute(member_error, "location").find("members of GComMethod object"), std::string::npos);
  ASSERT_TRUE(lookup_error);
  EXPECT_NE(Attribute(lookup_error, "location").find("members of GComMethod object"), std::string::npos);
  klass->CheckSanity();

  // A parameter written over is the member's damage too.
  ASSERT_FALSE(add->params.empty());
  VARTYPE& type = const_cast<VARTYPE&>(add->params[0].type);
  type ^= 0x4;
  const refptr<GErrMsg> parameter_error = Raised([&] { add->CheckSanity(); });
  type ^= 0x4;
  ASSERT_TRUE(parameter_error);
  EXPECT_NE(Attribute(parameter_error, "location").find("members of GComMethod object"), std::string::npos);
  add->CheckSanity();
  klass->Unload();  // the table refers to the class itself
}

// What a property read or a method call finds in the tables is kept for the
// next read of the name or call of the name with as many arguments, still
// checks itself when met, and is dropped when the class changes.
TEST_F(ComClasses, MemberFindingsAreKeptUntilTheClassChanges) {
  // The counter stands in for the object and counts how often it is asked for a name, which shows
  // whether an answer came from the tables.
  refptr<GComClass> klass = FreshTestClass();
  com_test::NameCounter counter;

  const GComClass::PropertyReader size = klass->FindPropertyReader(&counter, "Size");
  ASSERT_TRUE(size.member);
  EXPECT_EQ(size.member->dispid, 8);
  EXPECT_EQ(klass->FindPropertyReader(&counter, "Size").member, size.member) << "kept";
  ASSERT_TRUE(klass->FindPropertyReader(&counter, "clrRed").constant);
  EXPECT_FALSE(klass->FindPropertyReader(&counter, "Nothing").member);
  EXPECT_EQ(counter.asked, 2) << "only the name the tables lack asks the object, for a getter and a method";
  EXPECT_FALSE(klass->FindPropertyReader(&counter, "Nothing").member);
  EXPECT_EQ(counter.asked, 4) << "what the object answers is never kept";

  // Calls: a method, else a getter, else a setter that takes the count.
  const struct {
    // The argument count is part of what is remembered: "Add" takes one to three arguments, so the
    // miss for four must not spoil the later call with one. The second round repeats every call
    // against what the first one kept.
    const char* name;
    int count;
    int dispid;  // -1: none
  } calls[] = {{"Add", 2, 1}, {"add", 4, -1}, {"Item", 1, 5}, {"Name", 1, 6}, {"Size", 0, 8}, {"Add", 1, 1}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(call.name) + " " + std::to_string(call.count) + " round " + std::to_string(round));
      const refptr<GComMethod> callee = klass->FindCallee(&counter, call.name, call.count);
      EXPECT_EQ(callee ? callee->dispid : -1, call.dispid);
    }
  }
  EXPECT_EQ(counter.asked, 4) << "names of the table never ask the object";
  EXPECT_FALSE(klass->FindCallee(&counter, "Nothing", 1));
  EXPECT_EQ(counter.asked, 7) << "a method, a getter and a setter asked for, and not kept";

  char* name = const_cast<char*>(size.member->name.c_str());
  const char first = name[0];
  name[0] = 'Z';
  // Both findings for "Size" lead to the same member, so one changed letter must be noticed
  // through the property path and the call path alike.
  const refptr<GErrMsg> kept_error = Raised([&] { klass->FindPropertyReader(&counter, "Size"); });
  const refptr<GErrMsg> kept_call_error = Raised([&] { klass->FindCallee(&counter, "Size", 0); });
  name[0] = first;
  for (const refptr<GErrMsg>& error : {kept_error, kept_call_error}) {
    ASSERT_TRUE(error);
    EXPECT_NE(Attribute(error, "location").find("members of GComMethod object"), std::string::npos);
  }

  klass->Unload();
  EXPECT_FALSE(klass->FindPropertyReader(&counter, "Size").member)
      << "the empty table does not know the name, nor does the object";
  EXPECT_FALSE(klass->FindPropertyReader(&counter, "clrRed").constant) << "the library went with the change";
  EXPECT_FALSE(klass->FindCallee(&counter, "Add", 2));
  // Seven before the unload, then two each for the reads of "Size" and "clrRed" and three for the
  // call of "Add": 7 + 2 + 2 + 3 = 14.
  EXPECT_EQ(counter.asked, 14);
}

TEST_F(ComClasses, ObjectsOfAnMsxmlObjectGetTheFlag) {
  RegisterComClass({com_test::Guid("{5A1E0000-0000-4000-8000-000000000022}"), "Msxml2.KTest",
                    [](const IID& iid, void** object) {
                      // The object offers the ordinary test interface, so the flag can come only
                      // from the registered name, which starts with "Msxml".
                      return com_test::MakeObject(com_test::TestInterface(), iid, object);
                    }});
  const refptr<GComObjInstance> object = map_.FindCOMClass("Msxml2.KTest")->CreateInstance(CLSCTX_INPROC_SERVER);
  EXPECT_TRUE(object->GetClass().IsMsxml());
  ZenItem none;
  const refptr<ZenItem> returned = object->CallMethod(none, "Self", ZenItem());
  // A result that is no COM object gives null here and stops at the ASSERT. The pointer is a plain
  // one, so `returned` has to stay in scope while it is used.
  auto* self = dynamic_cast<GComObjInstance*>(returned->GetObject());
  ASSERT_TRUE(self);
  EXPECT_TRUE(self->GetClass().IsMsxml()) << "returned by an MSXML object";
}

}  // namespace
