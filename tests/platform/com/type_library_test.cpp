/*
 * Parses type library text and inspects the result through ITypeLib and ITypeInfo. Most tests wrap
 * the shared library text in a small struct that loads it and finds a type by name, then follow
 * descriptions and reference handles from one type to the next. They cover enums, inheritance,
 * parameter types and name lookup. The remaining tests check the exact error message for each kind
 * of broken text, and loading from a file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/com/guid_text.h"
#include "platform/com/type_library.h"
#include "tests/fakes/com_test_library.h"

namespace {

struct Library {
  ComPtr<ITypeLib> library;
  // A parse failure is recorded together with the parser's message, so a broken library text
  // explains itself in the test output.
  explicit Library(const char* text) {
    std::string error;
    const HRESULT hr = LoadTypeLibFromText(text, library.Receive(), &error);
    EXPECT_EQ(hr, S_OK) << error;
  }
  // Walks the types in index order and compares documented names, case included. When none matches
  // it records a failure and returns an empty pointer, which the caller must not dereference.
  ComPtr<ITypeInfo> Type(const char* name) {
    BSTR type_name = nullptr;
    for (uint32_t i = 0; i < library->GetTypeInfoCount(); ++i) {
      library->GetDocumentation(static_cast<int32_t>(i), &type_name, nullptr, nullptr, nullptr);
      const bool match = BstrToSystemText(type_name) == name;
      // Each pass receives a newly allocated name, so it is freed before the next pass overwrites
      // the pointer.
      SysFreeString(type_name);
      if (match) {
        ComPtr<ITypeInfo> info;
        library->GetTypeInfo(i, info.Receive());
        return info;
      }
    }
    ADD_FAILURE() << "no type " << name;
    return {};
  }
};

// Passing DISPID_UNKNOWN yields the name of the type itself instead of a member's. A failed lookup
// gives "(none)", so a comparison fails with readable text.
std::string NameOf(ITypeInfo& info, MEMBERID member) {
  BSTR name = nullptr;
  if (FAILED(info.GetDocumentation(member, &name, nullptr, nullptr, nullptr))) return "(none)";
  std::string text = BstrToSystemText(name);
  SysFreeString(name);
  return text;
}

TEST(ComTypeLibText, ReadsLibraryEnumsAndInterfaces) {
  Library test(com_test::kLibraryText);
  TLIBATTR* attributes = nullptr;
  ASSERT_EQ(test.library->GetLibAttr(&attributes), S_OK);
  EXPECT_EQ(GuidToText(attributes->guid), com_test::kLibraryId);
  EXPECT_EQ(attributes->wMajorVerNum, 1);

  ComPtr<ITypeInfo> shapes = test.Type("Shapes");
  TYPEATTR* shape_attributes = nullptr;
  ASSERT_EQ(shapes->GetTypeAttr(&shape_attributes), S_OK);
  EXPECT_EQ(shape_attributes->typekind, TKIND_ENUM);
  ASSERT_EQ(shape_attributes->cVars, 3);
  VARDESC* hidden = nullptr;
  // The index counts from zero, so 2 is the last of the three constants. It is still listed
  // although it is marked as restricted.
  ASSERT_EQ(shapes->GetVarDesc(2, &hidden), S_OK);
  EXPECT_EQ(hidden->varkind, VAR_CONST);
  EXPECT_EQ(hidden->wVarFlags, VARFLAG_FRESTRICTED);
  EXPECT_EQ(hidden->lpvarValue->lVal, 9);
  EXPECT_EQ(NameOf(*shapes, hidden->memid), "shpHidden");

  ComPtr<ITypeInfo> test_interface = test.Type("ITest");
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(test_interface->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  EXPECT_EQ(GuidToText(attr->guid), com_test::kTestIid);
  EXPECT_EQ(attr->cImplTypes, 1);
  HREFTYPE base_reference = 0;
  // A base type is reached in two steps: the index gives a reference handle, and the handle gives
  // the type information.
  ASSERT_EQ(test_interface->GetRefTypeOfImplType(0, &base_reference), S_OK);
  ComPtr<ITypeInfo> base;
  ASSERT_EQ(test_interface->GetRefTypeInfo(base_reference, base.Receive()), S_OK);
  EXPECT_EQ(NameOf(*base, DISPID_UNKNOWN), "IBase");
  ComPtr<ITypeLib> container;
  ASSERT_EQ(base->GetContainingTypeLib(container.Receive(), nullptr), S_OK);
  // The base type leads back to the very library object it was loaded from, not to a second one.
  EXPECT_EQ(container.get(), test.library.get());
}

TEST(ComTypeLibText, DescribesParametersTypesAndNames) {
  Library test(com_test::kLibraryText);
  ComPtr<ITypeInfo> info = test.Type("ITest");
  FUNCDESC* sum = nullptr;
  // The argument is a position, not a member identifier: position 1 holds the member with
  // identifier 2.
  ASSERT_EQ(info->GetFuncDesc(1, &sum), S_OK);
  EXPECT_EQ(sum->memid, 2);
  EXPECT_EQ(sum->invkind, INVOKE_FUNC);
  ASSERT_EQ(sum->cParams, 3);
  EXPECT_EQ(sum->cParamsOpt, 1);
  // The return value of the method is described as a third parameter, a pointer to the actual
  // type.
  const ELEMDESC& result = sum->lprgelemdescParam[2];
  EXPECT_EQ(result.paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  ASSERT_EQ(result.tdesc.vt, VT_PTR);
  EXPECT_EQ(result.tdesc.lptdesc->vt, VT_I4);
  BSTR names[4] = {};
  uint32_t count = 0;
  ASSERT_EQ(info->GetNames(2, names, 4, &count), S_OK);
  // The method's own name comes first and its three parameters follow, which makes four names.
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(BstrToSystemText(names[0]), "Sum");
  EXPECT_EQ(BstrToSystemText(names[3]), "r");
  for (BSTR name : names) SysFreeString(name);

  FUNCDESC* join = nullptr;
  ASSERT_EQ(info->GetFuncDesc(2, &join), S_OK);
  const TYPEDESC& items = join->lprgelemdescParam[0].tdesc;
  ASSERT_EQ(items.vt, VT_PTR);
  // The nesting reads from the outside in: a pointer to an array whose elements are variants.
  ASSERT_EQ(items.lptdesc->vt, VT_SAFEARRAY);
  EXPECT_EQ(items.lptdesc->lptdesc->vt, VT_VARIANT);

  FUNCDESC* peer = nullptr;
  ASSERT_EQ(info->GetFuncDesc(7, &peer), S_OK);
  ASSERT_EQ(peer->elemdescFunc.tdesc.vt, VT_PTR);
  ASSERT_EQ(peer->elemdescFunc.tdesc.lptdesc->vt, VT_USERDEFINED);
  ComPtr<ITypeInfo> peer_type;
  // A user-defined type carries only a handle, which must be resolved by the type information that
  // issued it.
  ASSERT_EQ(info->GetRefTypeInfo(peer->elemdescFunc.tdesc.lptdesc->hreftype, peer_type.Receive()), S_OK);
  EXPECT_EQ(NameOf(*peer_type, DISPID_UNKNOWN), "IPeer") << "a type used before its declaration resolves";

  // Types named by the members read after many others still resolve.
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  for (uint32_t i = 0; i < attributes->cVars; ++i) {
    VARDESC* variable = nullptr;
    ASSERT_EQ(info->GetVarDesc(i, &variable), S_OK);
    if (NameOf(*info, variable->memid) != "Color") continue;
    ASSERT_EQ(variable->elemdescVar.tdesc.vt, VT_USERDEFINED);
    ComPtr<ITypeInfo> colors;
    ASSERT_EQ(info->GetRefTypeInfo(variable->elemdescVar.tdesc.hreftype, colors.Receive()), S_OK);
    EXPECT_EQ(NameOf(*colors, DISPID_UNKNOWN), "Colors");
  }

  // The first name is looked up as a member and the next as one of its parameters, whose
  // identifier is its position. Case is ignored, so "B" finds position 1.
  const char16_t* wanted[] = {u"sUm", u"B"};
  DISPID ids[2] = {};
  EXPECT_EQ(info->GetIDsOfNames(wanted, 2, ids), S_OK);
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[1], 1);
  const char16_t* unknown[] = {u"Nope"};
  EXPECT_EQ(info->GetIDsOfNames(unknown, 1, ids), DISP_E_UNKNOWNNAME);
}

TEST(ComTypeLibText, RefusesBrokenAndBinaryLibraries) {
  // Line numbers count from 1 and point at the offending line; a missing "end" is reported at the
  // last line that has text. The names "E" and "e" collide because case is ignored.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"enum E\nend\n", "line 1: the text must begin with the library line"},
      {"library L {X} 1.0\n", "line 1: \"{X}\" is no braced GUID"},
      {"library L {5A1E0000-0000-4000-8000-000000000001} 1.0\nenum E\n  a = 1\n",
       "line 3: \"end\" missing before the end of the text"},
      {"library L {5A1E0000-0000-4000-8000-000000000001} 1.0\ninterface I {5A1E0000-0000-4000-8000-000000000002}\n"
       "  method 1 Missing M()\nend\n",
       "line 3: unknown type \"Missing\""},
      {"library L {5A1E0000-0000-4000-8000-000000000001} 1.0\nenum E\n  a = x\nend\n",
       "line 3: \"x\" is no integer"},
      {"library L {5A1E0000-0000-4000-8000-000000000001} 1.0\nenum E\nend\nenum e\nend\n",
       "line 4: \"e\" is declared twice"},
      {"MSFT\x02\x00\x01", "a binary type library"},
  };
  for (const auto& row : cases) {
    ComPtr<ITypeLib> library;
    std::string error;
    EXPECT_EQ(LoadTypeLibFromText(row.text, library.Receive(), &error), TYPE_E_UNSUPFORMAT) << row.text;
    EXPECT_EQ(error, row.error);
    // A refused text leaves the caller's pointer empty.
    EXPECT_FALSE(library);
  }
}

TEST(ComTypeLibText, LoadsFromAFile) {
  const std::string path = testing::TempDir() + "/ktest.tlb.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded.
  std::ofstream(path) << com_test::kLibraryText;
  // Each byte becomes one character, which is correct for ASCII paths.
  std::u16string wide(path.begin(), path.end());
  ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadTypeLib(wide.c_str(), library.Receive()), S_OK);
  EXPECT_GT(library->GetTypeInfoCount(), 5u);
  EXPECT_EQ(LoadTypeLib(u"/nonexistent/x.tlb", library.Receive()), TYPE_E_CANTLOADLIBRARY);
}

}  // namespace
