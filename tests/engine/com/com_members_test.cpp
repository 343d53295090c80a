/*
 * Checks the member table a COM class builds from type information: choosing an entry by name,
 * kind and argument count, the details read for each member, the fallback to the object itself,
 * and the printed lists. The fixture creates one KTest.Object and works on its class. Most lookups
 * pass counter_ instead of the real object; since it knows no names and counts the questions, it
 * shows whether a lookup was settled by the table alone. PrepDispatch is tested with the real
 * object, because there the answer has to come from it.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/com/com_map.h"
#include "engine/com/com_variant.h"
#include "engine/com/gcom_obj_instance.h"
#include "engine/values/model/zen_list.h"
#include "tests/engine/com/com_test_stub.h"
#include "tests/engine/com/com_listed.h"
#include "tests/fakes/com_test_class.h"
#include "tests/fakes/com_test_registry.h"

namespace {

using com_test::Listed;

class ComMemberTable : public testing::Test {
 protected:
  void SetUp() override {
    com_test::InstallTestRegistry();
    com_test::RegisterTestClasses();
    object_ = ApplicationComMap().FindCOMClass("KTest.Object")->CreateInstance(CLSCTX_INPROC_SERVER);
    klass_ = &object_->GetClass();
  }
  refptr<GComObjInstance> object_;
  // Borrowed from object_, which the fixture holds for the whole test; null until SetUp has run.
  GComClass* klass_ = nullptr;
  com_test::NameCounter counter_;
};

TEST_F(ComMemberTable, ChoosesTheFirstEntryThatFitsKindAndCount) {
  const struct {
    const char* name;
    // The kinds that are acceptable, as bits; 0 sets no condition, as in the baseonly row.
    int32_t mask;
    // Number of arguments in the call; -1 leaves the count out of the choice. Add takes one to
    // three, so 1 and 3 find it while 0 and 4 find nothing; Join is variadic and fits both 0 and
    // 12.
    int count;
    int dispid;  // -1: no member
  } cases[] = {
      {"Add", kInvokeFunc, 1, 1},         {"add", kInvokeFunc, 3, 1},
      {"ADD", kInvokeFunc, 0, -1},        {"add", kInvokeFunc, 4, -1},
      {"sum", kInvokeFunc, 2, 2},         {"sum", kInvokeFunc, 3, -1},
      {"join", kInvokeFunc, 0, 3},        {"join", kInvokeFunc, 12, 3},
      {"item", kInvokePropertyGet, 0, -1}, {"item", kInvokePropertyGet, 1, 5},
      {"name", kInvokePropertyPut | kInvokePropertyPutRef, 1, 6},
      {"peer", kInvokePropertyPut | kInvokePropertyPutRef, 1, 7},
      {"size", kInvokePropertyPut, 1, -1}, {"size", kInvokePropertyGet, 0, 8},
      {"limit", kInvokePropertyPut, 1, 9}, {"twice", kInvokeFunc, 2, 23},
      {"baseonly", 0, -1, 100},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.mask) + " " + std::to_string(row.count));
    const refptr<GComMethod> found = klass_->FindMethod(&counter_, row.name, row.mask, row.count);
    EXPECT_EQ(found ? found->dispid : -1, row.dispid);
  }
  EXPECT_EQ(counter_.asked, 0) << "names of the table never ask the object, even when no entry fits";
  for (const char* left_out : {"Hidden", "Secret", "Answer"}) {
    // Unlike the rows above, these names reach GetIDsOfNames, once each. The counter stood at 0,
    // so three names bring it to 3, and the refusal turns into a null method.
    EXPECT_EQ(klass_->FindMethod(&counter_, left_out, 0, -1), nullptr) << left_out;
  }
  EXPECT_EQ(counter_.asked, 3) << "restricted and constant members are not in the table";
}

TEST_F(ComMemberTable, ReadsOptionalCountsResultsAndVariadics) {
  const refptr<GComMethod> add = klass_->FindMethod(&counter_, "add", 0, -1);
  // Three parameters with two optional ones give the range of one to three arguments used in the
  // table above.
  EXPECT_EQ(add->optional_count, 2);
  EXPECT_EQ(add->RealParamCount(), 3);
  const refptr<GComMethod> sum = klass_->FindMethod(&counter_, "sum", 0, -1);
  // The index counts from 0, so the third parameter carries the result. It is left out of
  // RealParamCount, which is why Sum accepts two arguments and refuses three.
  EXPECT_EQ(sum->result_index, 2);
  EXPECT_EQ(sum->RealParamCount(), 2);
  EXPECT_EQ(sum->optional_count, 1) << "the result parameter counts as mandatory";
  const refptr<GComMethod> join = klass_->FindMethod(&counter_, "join", 0, -1);
  // -1 marks a variadic member, so no upper limit follows from the parameter count of 0.
  EXPECT_EQ(join->optional_count, -1);
  EXPECT_EQ(join->param_count, 0);
  const refptr<GComMethod> color = klass_->FindMethod(&counter_, "color", kInvokePropertyGet, 0);
  EXPECT_EQ(color->result.type, kVarTypeEnum);
  const refptr<GComMethod> limit = klass_->FindMethod(&counter_, "limit", kInvokePropertyGet, 0);
  EXPECT_EQ(limit->result.type, VT_I4) << "an alias resolves to its type";
  const refptr<GComMethod> peer = klass_->FindMethod(&counter_, "peer", kInvokePropertyGet, 0);
  // The lines below follow this pointer, so the test has to stop here if it is null.
  ASSERT_TRUE(peer->result.klass);
  EXPECT_EQ(peer->result.klass->GetName().str(), com_test::kPeerIid);
  EXPECT_EQ(peer->result.klass->GetInterfaceName().str(), "IUnknown") << "a registry key without default value";
  // The two interfaces refer to each other: peer leads to the second class, and its owner leads
  // back to ITest. Reading one must therefore cope with meeting the other.
  const refptr<GComMethod> owner = peer->result.klass->FindMethod(&counter_, "owner", 0, -1);
  ASSERT_TRUE(owner && owner->result.klass);
  EXPECT_EQ(owner->result.klass->GetInterfaceName().str(), "ITest");
  EXPECT_EQ(klass_->GetInterfaceName().str(), "ITest");
}

TEST_F(ComMemberTable, AsksTheObjectForNamesItLacks) {
  // Answer is a constant and not in the table, as shown above, but the object knows the name. The
  // method made for it is invoked by name, with -1 because no parameter list is known. A name the
  // object refuses as well gives null.
  const refptr<GComMethod> made = klass_->PrepDispatch(object_->GetDispatch(), "Answer");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->invoke_kind, kInvokeByName);
  EXPECT_EQ(made->optional_count, -1);
  EXPECT_EQ(klass_->PrepDispatch(object_->GetDispatch(), "Nothing"), nullptr);
}

TEST_F(ComMemberTable, ListsMethodsAndProperties) {
  ZenItem list;
  klass_->ListMethods(list, false);
  const std::string names = Listed(list);
  EXPECT_NE(names.find("Add|Sum|Join|Swap|Item|"), std::string::npos) << names;
  EXPECT_EQ(names.find("Name"), std::string::npos) << "accessors are no methods";
  // The second search omits the closing bar so that it also finds an entry at the end of the list.
  // With a single Twice both positions would be equal; they must differ.
  EXPECT_NE(names.find("|Twice|"), names.rfind("|Twice")) << "once per entry: " << names;

  klass_->ListMethods(list, true);
  const std::string signatures = Listed(list);
  for (const char* expected : {"long Add( long a, long[optional] b, long[optional] c )",
                               "long* Sum( long a, long[optional] b )", "long Join(...)",
                               "void Swap( long*[in,out] x, string*[out] text )", "long Item( long index )",
                               "long[]* Squares( long[]* values )", "IDispatch* Self()", "string Value()"}) {
    EXPECT_NE(signatures.find(expected), std::string::npos) << expected << " in " << signatures;
  }
  EXPECT_EQ(signatures.find("long Twice( long a, long b )|"), signatures.rfind("long Twice( long a, long b )|"))
      << "an overloaded name once";

  klass_->ListProperties(list, false);
  EXPECT_EQ(Listed(list).find("Name|Name|"), Listed(list).find("Name")) << "read-write listed twice";
  klass_->ListProperties(list, true);
  const std::string typed = Listed(list);
  // A getter is written as type and name, a setter as name, equals sign and type, so a property
  // with both appears in both forms. Peer shows IUnknown because its interface has no name in the
  // registry.
  for (const char* expected : {"string Name", "Name = string", "long Size", "long Limit", "Limit = long",
                               "enum Color", "Peer = IUnknown*", "IUnknown* Peer"}) {
    EXPECT_NE(typed.find(expected), std::string::npos) << expected << " in " << typed;
  }
  EXPECT_EQ(typed.find("Size ="), std::string::npos) << "a read-only variable has no setter";
}

}  // namespace
