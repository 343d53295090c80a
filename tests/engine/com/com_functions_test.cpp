// The "com" functions through the real driver and registry.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/com/com_map.h"
#include "engine/funcs/library/function_library.h"
#include "platform/msxml/msxml_classes.h"
#include "tests/engine/funcs/function_cases.h"
#include "tests/fakes/com_test_class.h"
#include "tests/fakes/com_test_registry.h"

namespace {

class ComFunctionTable : public testing::Test {
 protected:
  // The functions look classes up in the registry, so it must be in place, with the test classes
  // in it, before a case runs.
  void SetUp() override {
    com_test::InstallTestRegistry();
    com_test::RegisterTestClasses();
  }
};

TEST_F(ComFunctionTable, CreatesAndFindsObjects) {
  // A case holds a preparing script, the expression and the expected result, where "!" introduces
  // an error code and the attributes to look for. The "COM::" prefix is dropped only in capitals:
  // in lower case it counts as part of the name, and the lookup fails with the whole text. The
  // second argument of createobject is the class context: 1 is in-process and works, 4 is a local
  // server, which the test class does not offer.
  const FunctionCase cases[] = {
      {"", "com::createobject(\"COM::KTest.Object\").Ping", "number/0 7 @ping"},
      {"", "com::createobject(\"com::KTest.Object\")",
       "!S009 name=com::KTest.Object; resultcode=0x800401F3; func=com::createobject"},
      {"", "com::createobject(\"KTest.Missing\")",
       "!S009 name=KTest.Missing; description=Invalid class string (-2147221005)"},
      {"", "com::createobject(\"KTest.Object\", 1).Ping", "number/0 7 @ping"},
      {"", "com::createobject(\"KTest.Object\", 4)",
       "!S011 name=KTest.Object; resultcode=0x80040154; description=Class not registered (-2147221164)"},
      {"", "com::createobject(\"" "{5A1E0000-0000-4000-8000-000000000020}" "\").Ping",
       "number/0 7 @ping"},
      {"", "com::createobject(\"{5A1E0000-0000-4000-8000-000000000001}\")", "undef"},
      {"", "com::getactiveobject(\"KTest.Object\")", "undef"},
      {"", "com::adsgetobject(\"LDAP://ldap.example.org/no dn\")",
       "!S017 winfunc=ADsGetObject; resultcode=0x80005000; "
       "description=An invalid directory pathname was passed (-2147463168)"},
      {"", "com::adsgetobject(\"NDS://tree/o=example\", \"user\")",
       "!S017 winfunc=ADsGetObject; resultcode=0x80004001"},
  };
  RunCases(FunctionFamilies(), cases);
}

TEST_F(ComFunctionTable, LoadsTypeLibraries) {
  const std::string binary = testing::TempDir() + "/binary.tlb";
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // case loads it.
  std::ofstream(binary) << "MSFT\x02\x00\x01\x00";
  const std::string load_binary = "com::loadtypelib(\"" + binary + "\")";
  const std::string load_file = "com::loadtypelib(\"" + com_test::LibraryFilePath() + "\")";
  // The cases keep only the c_str() pointers of the two strings above, which therefore have to
  // outlive the run. The version's fraction counts: 1.0 and 1.25 are found, 1.2 is reported as not
  // registered. The GUID that lacks a digit fails in IIDFromString, before any library is looked
  // for.
  const FunctionCase cases[] = {
      {"", load_file.c_str(), "bool true"},
      {"", "com::loadtypelib(\"{5A1E0000-0000-4000-8000-000000000001}\", 1.0)", "bool true"},
      {"", "com::loadtypelib(\"{5a1e0000-0000-4000-8000-000000000001}\", 1.25)", "bool true"},
      {"", "com::loadtypelib(\"{5A1E0000-0000-4000-8000-000000000001}\", 1.2)",
       "!S017 winfunc=LoadTypeLib; resultcode=0x8002801D"},
      {"", "com::loadtypelib(\"{5A1E0000-0000-4000-8000-00000000000}\", 1)",
       "!S017 winfunc=IIDFromString; resultcode=0x800401F4; func=com::loadtypelib"},
      {"", load_binary.c_str(), "!S017 winfunc=LoadTypeLib; resultcode=0x80028019"},
      {"", "com::loadtypelib(\"/nonexistent/k.tlb\")", "!S017 winfunc=LoadTypeLib; resultcode=0x80029C4A"},
  };
  RunCases(FunctionFamilies(), cases);
}

TEST_F(ComFunctionTable, ListsWhatAnObjectOffers) {
  // Three kinds of argument are told apart: o describes its interface, b is a COM object that
  // names none and gives an empty text or list, and t::obj() is no COM object and gives undef.
  // Passing true as second argument adds detail, such as a constant's value or a method's
  // signature.
  const char* make = "o = com::createobject(\"KTest.Object\"); b = com::createobject(\"KTest.Bare\");";
  const FunctionCase cases[] = {
      {make, "com::interfacename(o)", "string ITest"},
      {make, "com::interfacename(b)", "string "},
      {make, "com::interfacename(t::obj())", "undef"},
      {make, "com::properties(t::obj())", "undef"},
      {make, "com::vars(o, true)[0]", "string CLRRED = 11 @#0"},
      {make, "com::vars(o)[2]", "string SHPCIRCLE @#2"},
      {make, "com::vars(b)", "undef"},
      {make, "com::properties(b)", "list ()"},
      {make, "com::properties(o)[0]", "string Item @#0"},
      {make, "com::methods(o, true).add", "string long Add( long a, long[optional] b, long[optional] c ) @add"},
      {make, "com::methods(o)[0]", "string Add @#0"},
  };
  RunCases(FunctionFamilies(), cases);
}

// The MSXML classes' own library is registered as a loaded library is:
// found by its LIBID, its interfaces named in the registry, which gives
// their classes the MSXML flag.
TEST_F(ComFunctionTable, TheMsxmlLibraryIsRegisteredAsALoadedOne) {
  RegisterMsxmlClasses();
  const FunctionCase cases[] = {
      {"", "com::loadtypelib(\"{F5078F18-C551-11D3-89B9-0000F81FE221}\", 6.0)", "bool true"},
  };
  RunCases(FunctionFamilies(), cases);
  // The text looked up is an interface's GUID and says nothing about MSXML. The flag can therefore
  // only follow from the interface name that the registration supplied, which starts with "IXML".
  const refptr<GComClass> map = ApplicationComMap().FindCOMClass("{2933BF83-7B36-11D2-B20E-00C04F983E60}");
  EXPECT_EQ(map->GetInterfaceName().str(), "IXMLDOMNamedNodeMap");
  EXPECT_TRUE(map->IsMsxml());
}

TEST_F(ComFunctionTable, GeneratesGuidTexts) {
  stage::FunctionStage stage(FunctionFamilies());
  const stage::Outcome first = stage.Eval("com::generate_guid()");
  const stage::Outcome second = stage.Eval("com::generate_guid()");
  ASSERT_EQ(first.error, nullptr);
  const std::string text = first.result->GetString();
  // 32 hex digits in groups of 8, 4, 4, 4 and 12 plus four dashes make 36, with the dashes at 8,
  // 13, 18 and 23. The length is asserted first because the loop below indexes into the text.
  ASSERT_EQ(text.size(), 36u) << text;
  for (size_t dash : {8u, 13u, 18u, 23u}) EXPECT_EQ(text[dash], '-') << text;
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << "upper case, no braces: " << text;
  EXPECT_NE(text, std::string(second.result->GetString()));
}

}  // namespace
