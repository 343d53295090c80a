/*
 * Checks the conversion of engine values to COM variants and back, with safe arrays, type names
 * and COM errors. Item and ListOf build a value from a short text, ZenItemToVariantAs or
 * ListToSafeArray converts it, and Shown prints what VariantToZenItemData reads back, so a round
 * trip is compared as one string. RaisedCode catches a raised error and returns its code and, on
 * request, the message that Attribute searches. A variant filled with a string or an array owns
 * that memory, so the tests free it before they fill it again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/com/com_variant.h"
#include "engine/com/gcom_class.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/zen_list.h"
#include "platform/com/error_info.h"
#include "platform/com/safe_array.h"

namespace {

// The code of the error `run` raises, "" when none.
template <class Run>
std::string RaisedCode(Run run, refptr<GErrMsg>* error = nullptr) {
  try {
    run();
  } catch (GFatalExc* raised) {
    // Errors are thrown as pointers, so the catcher must delete them. The code is copied into the
    // returned string before `owned` goes, and the refptr handed out keeps the message alive after
    // the exception is gone.
    std::unique_ptr<GFatalExc> owned(raised);
    if (error) *error = raised->GetError();
    return raised->GetError()->GetCode().str();
  }
  return "";
}

std::string Attribute(const GErrMsg& error, const char* name) {
  // A missing attribute gives "(none)" and so differs from one that is present with an empty text.
  const ErrorAttribute* attribute = error.Attributes().Find(name);
  return attribute ? attribute->text.str() : "(none)";
}

// A list value of the numbers or nested lists written as "[1,[2,3]]".
refptr<ZenItem> ListOf(const std::string& text, size_t& at) {
  // Recursive descent over the text. Each branch leaves `at` just behind the value it read, so the
  // enclosing list continues at a comma or its closing bracket. The notation has no blanks between
  // elements and needs its closing quotes; a list that is never closed ends in the exception
  // std::stod throws on an empty text.
  refptr<ZenItem> item = new ZenItem();
  if (text[at] == '[') {
    item->SetList();
    ++at;
    while (text[at] != ']') {
      refptr<ZenItem> element = ListOf(text, at);
      item->AddToList(element.get(), nullptr, true);
      if (text[at] == ',') ++at;
    }
    ++at;
  } else if (text[at] == '"') {
    const size_t end = text.find('"', at + 1);
    item->SetString(text.substr(at + 1, end - at - 1).c_str());
    at = end + 1;
  } else {
    // std::stod gets the text from `at` onwards, so `used` counts from there and is added to `at`
    // instead of replacing it.
    size_t used = 0;
    item->SetNumber(std::stod(text.substr(at), &used), 0);
    at += used;
  }
  return item;
}
refptr<ZenItem> ListOf(const std::string& text) {
  size_t at = 0;
  return ListOf(text, at);
}

// The text form of a value: numbers with their precision, lists nested.
std::string Shown(const ZenItemData* value) {
  if (!value) return "null";
  switch (value->GetType()) {
    case ZEN_LIST: {
      std::string text = "[";
      for (int i = 0; i < value->GetListCount(); ++i) {
        if (i) text += ",";
        text += Shown(value->GetListItem(i)->GetValue());
      }
      return text + "]";
    }
    // The precision follows a slash, so values that are equal as numbers still differ when their
    // precision does: 12.3456 with four decimals shows as "12.3456/4".
    case ZEN_NUMBER: return std::string(value->GetString()) + "/" + std::to_string(value->GetPrecision());
    case ZEN_UNDEF: return "undef";
    default: return std::string(ZenTypeName(value->GetType())) + " " + value->GetString();
  }
}

struct ToVariantCase {
  std::string item;  // a number, "\"text\"", a list, or "true", "undef", "date0"
  VARTYPE wanted;
  // What ZenItemToVariantAs must return. In these rows 0 goes with a conversion that succeeded, 2
  // with a number that was changed on the way, such as 3.7 to 3, and 1 with a refusal that leaves
  // the result VT_EMPTY.
  int code;
  VARTYPE vt;
  double value;  // the stored number, when the result is numeric
};

ZenItem Item(const std::string& text) {
  // The words come before the fallback because ListOf would hand an unquoted word to std::stod,
  // which throws on "true" or "undef".
  if (text == "true") return ZenItem(true);
  if (text == "undef") return ZenItem();
  if (text == "date0") return ZenItem(GDateTime(2415019));
  if (text == "nan") return ZenItem(std::nan(""), 0);
  if (text == "bin") return ZenItem(static_cast<const void*>("\x01\x02"), 2);
  return ZenItem(*ListOf(text));
}

// Reads the union member that belongs to vt. Types without a number, among them VT_EMPTY, VT_NULL,
// VT_DISPATCH and arrays, give 0, which is why their rows expect 0.
double StoredNumber(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: case VT_INT: return v.lVal;
    case VT_UI1: return v.bVal;
    case VT_UI2: return v.uiVal;
    case VT_UI4: return v.ulVal;
    case VT_R4: return v.fltVal;
    case VT_R8: case VT_DATE: return v.dblVal;
    case VT_BOOL: return v.boolVal;
    // The status code is signed; without the cast 0x80020004 would become a negative double and
    // not equal the unsigned constant in its row.
    case VT_ERROR: return static_cast<uint32_t>(v.scode);
    default: return 0;
  }
}

TEST(ComVariantConversion, ValuesToWantedTypes) {
  // Numbers too large for a small integer keep their low bits: 70000 - 65536 = 4464 for VT_I2, and
  // 300 - 256 = 44 for VT_UI1. Beyond the signed 32-bit range the result is the bit pattern
  // 0x80000000, which reads as -2147483648 in VT_I4 and as 2147483648 in VT_UI4.
  const ToVariantCase cases[] = {
      {"3.7", VT_I4, 2, VT_I4, 3},
      {"-3.7", VT_I4, 2, VT_I4, -3},
      {"5", VT_I4, 0, VT_I4, 5},
      {"70000", VT_I2, 2, VT_I2, 4464},
      {"65536", VT_UI2, 2, VT_UI2, 0},
      {"3000000000", VT_UI4, 2, VT_UI4, 2147483648.0},
      {"3000000000", VT_I4, 2, VT_I4, -2147483648.0},
      {"300", VT_UI1, 2, VT_UI1, 44},
      {"1.5", VT_R4, 0, VT_R4, 1.5},
      {"0.1", VT_R4, 2, VT_R4, static_cast<float>(0.1)},
      {"0.1", VT_R8, 0, VT_R8, 0.1},
      {"7", VT_VARIANT, 0, VT_R8, 7},
      {"7", kVarTypeEnum, 0, VT_INT, 7},
      {"7", VT_BSTR, 1, VT_EMPTY, 0},
      {"nan", VT_I4, 2, VT_I4, -2147483648.0},
      {"true", VT_I4, 1, VT_EMPTY, 0},
      {"true", VT_VARIANT, 0, VT_BOOL, -1},
      {"undef", VT_BSTR, 0, VT_ERROR, 0x80020004u},
      {"undef", VT_DISPATCH, 0, VT_DISPATCH, 0},
      {"undef", VT_EMPTY, 1, VT_EMPTY, 0},
      {"undef", VT_NULL, 0, VT_NULL, 0},
      {"undef", VT_ARRAY | VT_VARIANT, 1, VT_EMPTY, 0},
      {"date0", VT_DATE, 0, VT_DATE, 0},
      {"date0", VT_BSTR, 1, VT_EMPTY, 0},
      {"bin", VT_VARIANT, 0, VT_ARRAY | VT_UI1, 0},
      {"bin", VT_BSTR, 1, VT_EMPTY, 0},
      {"[1,2]", VT_BSTR, 1, VT_EMPTY, 0},
  };
  for (const ToVariantCase& row : cases) {
    SCOPED_TRACE(row.item + " as " + VarTypeName(row.wanted).str());
    const ZenItem item = Item(row.item);
    VARIANT out;
    VariantInit(&out);
    // These checks do not stop the test, so a failing row still reaches FreeVariant and the
    // remaining rows still run.
    EXPECT_EQ(ZenItemToVariantAs(item, out, row.wanted), row.code);
    EXPECT_EQ(out.vt, row.vt);
    EXPECT_EQ(StoredNumber(out), row.value);
    FreeVariant(&out);
  }
}

TEST(ComVariantConversion, TextsAndByteArrays) {
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(ZenItemToVariantAs(ZenItem("abc"), out, VT_ARRAY | VT_UI1), kConverted);
  ASSERT_EQ(out.vt, VT_ARRAY | VT_UI1);
  // The array has no terminating zero, so the text is built from the element count in its single
  // bound.
  EXPECT_EQ(std::string(static_cast<char*>(out.parray->pvData), out.parray->rgsabound[0].cElements), "abc");
  const refptr<ZenItemData> back = VariantToZenItemData(out, false);
  ASSERT_EQ(back->GetType(), ZEN_BINARY) << "a byte array reads as binary";
  EXPECT_EQ(back->GetBinaryLength(), 3);
  FreeVariant(&out);

  // The byte E9 becomes the UTF-16 unit 00E9 in the BSTR and has to come back as the same single
  // byte.
  ASSERT_EQ(ZenItemToVariantAs(ZenItem("caf\xE9"), out, VT_BSTR), kConverted);
  EXPECT_EQ(std::u16string(out.bstrVal), u"caf\u00E9");
  EXPECT_EQ(Shown(VariantToZenItemData(out, false).get()), "string caf\xE9");
  FreeVariant(&out);
}

TEST(ComVariantConversion, ListsToArraysAndBack) {
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(ZenItemToVariantAs(*ListOf("[[1,2,3],[4,5,6]]"), out, VT_ARRAY | VT_I4), kConverted);
  ASSERT_EQ(out.parray->cDims, 2);
  // The outer list is the first index: (1, 0) is the first number of the second inner list, which
  // is 4.
  const int32_t at[2] = {1, 0};
  void* element = nullptr;
  ASSERT_EQ(SafeArrayPtrOfIndex(out.parray, at, &element), S_OK);
  EXPECT_EQ(*static_cast<int32_t*>(element), 4) << "element (1, 0)";
  // The first index varies fastest in memory. With n = 2 rows the six numbers lie as 1, 4, 2, 5,
  // 3, 6, so slot 1 holds row 1 of column 0.
  EXPECT_EQ(static_cast<int32_t*>(out.parray->pvData)[1], 4) << "stored at i + j·n";
  EXPECT_EQ(Shown(VariantToZenItemData(out, false).get()), "[[1/0,2/0,3/0],[4/0,5/0,6/0]]");
  FreeVariant(&out);

  // Two empty inner lists must keep their count. The array has no elements, yet its first bound of
  // 2 is enough to build "[[],[]]" again.
  ASSERT_EQ(ZenItemToVariantAs(*ListOf("[[],[]]"), out, VT_VARIANT), kConverted);
  EXPECT_EQ(out.vt, VT_ARRAY | VT_VARIANT);
  EXPECT_EQ(out.parray->cDims, 2) << "a 2×0 array";
  EXPECT_EQ(Shown(VariantToZenItemData(out, false).get()), "[[],[]]");
  FreeVariant(&out);

  ASSERT_EQ(ZenItemToVariantAs(*ListOf("[1,\"a\"]"), out, VT_BYREF | VT_ARRAY | VT_VARIANT), kConverted);
  ASSERT_EQ(out.vt, VT_BYREF | VT_ARRAY | VT_VARIANT);
  // Through VT_VARIANT elements the 1 reads back with precision 9, whereas the VT_I4 array above
  // gave "1/0".
  EXPECT_EQ(Shown(VariantToZenItemData(out, false).get()), "[1.000000000/9,string a]");
  FreeVariant(&out);  // frees the cell and its array (checked by the address sanitizer)

  ASSERT_EQ(ZenItemToVariantAs(*ListOf("[]"), out, VT_ARRAY | VT_I2), kConverted);
  EXPECT_EQ(out.parray->cDims, 1);
  EXPECT_EQ(Shown(VariantToZenItemData(out, false).get()), "[]");
  FreeVariant(&out);
}

TEST(ComVariantConversion, RefusesListsThatAreNoArray) {
  // One row per kind of refusal: rows of unequal length or numbers mixed with lists (S031), a
  // third level of nesting (W016), an element that is not a number (S032) and an element type that
  // is not accepted (W015). A null attribute means that only the code is compared.
  const struct {
    const char* list;
    VARTYPE element;
    const char* code;
    const char* attribute;
    const char* value;
  } cases[] = {
      {"[[1,2],[3]]", VT_I4, "S031", nullptr, nullptr},
      {"[1,[2,3]]", VT_I4, "S031", nullptr, nullptr},
      {"[[2,3],1]", VT_I4, "S031", nullptr, nullptr},
      {"[[1,[2]]]", VT_I4, "W016", "maxdim", "2"},
      {"[\"a\"]", VT_I4, "S032", "instype", "string"},
      {"[[1,\"a\"]]", VT_I2, "S032", "wanttype", "number"},
      {"[1]", VT_BSTR, "W015", "typename", "string"},
      {"[1]", VT_R8, "W015", "type", "5/0x5"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.list);
    const refptr<ZenItem> list = ListOf(row.list);
    refptr<GErrMsg> error;
    EXPECT_EQ(RaisedCode([&] { ListToSafeArray(list->GetList(), row.element); }, &error), row.code);
    // `error` stays null when nothing was raised; the code comparison has then already failed, and
    // the guard avoids following the null pointer.
    if (row.attribute && error) {
      EXPECT_EQ(Attribute(*error, row.attribute), row.value);
    }
  }
}

// Sets the type alone; the caller then fills the union member that this type selects. The result
// owns nothing until an array is stored in it.
VARIANT Tagged(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}

TEST(ComVariantConversion, VariantsToValues) {
  // A currency counts ten-thousandths, so 123456 is 12.3456 with precision 4. The decimal below
  // carries its own scale: 12345 with scale 3 and the negative sign is -12.345.
  VARIANT cy = Tagged(VT_CY);
  cy.cyVal.int64 = 123456;
  EXPECT_EQ(Shown(VariantToZenItemData(cy, false).get()), "12.3456/4");
  VARIANT decimal = Tagged(VT_DECIMAL);
  decimal.decVal = DECIMAL{3, DECIMAL_NEG, 0, 12345};
  EXPECT_EQ(Shown(VariantToZenItemData(decimal, false).get()), "-12.345/3");
  VARIANT huge = Tagged(VT_DECIMAL);
  huge.decVal = DECIMAL{0, 0, 1, 0};
  EXPECT_EQ(VariantToZenItemData(huge, false)->GetNumber(), 18446744073709551616.0) << "Hi32 is above Lo64";
  VARIANT unsigned_value = Tagged(VT_UI4);
  // Above the largest signed 32-bit number: read through the signed member it would show as
  // -294967296.
  unsigned_value.ulVal = 4000000000u;
  EXPECT_EQ(Shown(VariantToZenItemData(unsigned_value, false).get()), "4000000000/0");
  VARIANT real = Tagged(VT_R4);
  real.fltVal = 0.5f;
  EXPECT_EQ(VariantToZenItemData(real, false)->GetPrecision(), ZenItemData(0.5, -1).GetPrecision());

  VARIANT date = Tagged(VT_DATE);
  // Day 0 of a COM date is day number 2415019 of the engine. The value is converted in both
  // directions, so an offset error in either one shows up.
  date.date = 0;
  const refptr<ZenItemData> day = VariantToZenItemData(date, false);
  ASSERT_EQ(day->GetType(), ZEN_DATETIME);
  EXPECT_EQ(day->GetDateTime()->GetDayNumber(), 2415019);
  VARIANT back;
  VariantInit(&back);
  EXPECT_EQ(ZenItemToVariantAs(ZenItem(day.get(), false), back, VT_DATE), kConverted);
  EXPECT_EQ(back.date, 0);

  int32_t referenced = 9;
  VARIANT by_reference = Tagged(VT_BYREF | VT_I4);
  by_reference.plVal = &referenced;
  EXPECT_EQ(Shown(VariantToZenItemData(by_reference, false).get()), "9/0");
  VARIANT inner = Tagged(VT_BOOL);
  inner.boolVal = VARIANT_TRUE;
  VARIANT to_variant = Tagged(VT_BYREF | VT_VARIANT);
  to_variant.pvarVal = &inner;
  EXPECT_EQ(Shown(VariantToZenItemData(to_variant, false).get()), "bool true");

  // A null result means the type has no value form, which differs from the "undef" that VT_NULL
  // gives below. VT_VARIANT is refused here although it was followed above, because there it came
  // with VT_BYREF.
  for (VARTYPE unsupported : {VT_ERROR, VT_I1, VT_I8, VT_UI8, VT_UINT, VT_VARIANT, VT_RECORD}) {
    EXPECT_EQ(VariantToZenItemData(Tagged(unsupported), false), nullptr) << unsupported;
  }
  EXPECT_EQ(Shown(VariantToZenItemData(Tagged(VT_NULL), false).get()), "undef");
  EXPECT_EQ(Shown(VariantToZenItemData(Tagged(VT_DISPATCH), false).get()), "undef") << "a null object";
}

TEST(ComVariantConversion, ArraysReadZeroBasedOuterListLeftMost) {
  // Each bound is a count and then a lower bound, so this is a 2×3 array indexed from 1. The
  // elements spell their own indices, 10 * 2 + 1 = 21 for (2, 1), which makes a swapped dimension
  // visible in the printed lists.
  const SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 1}};
  SAFEARRAY* grid = SafeArrayCreate(VT_INT, 2, bounds);
  for (int32_t i = 1; i <= 2; ++i) {
    for (int32_t j = 1; j <= 3; ++j) {
      const int32_t at[2] = {i, j};
      void* element = nullptr;
      SafeArrayPtrOfIndex(grid, at, &element);
      *static_cast<int32_t*>(element) = 10 * i + j;
    }
  }
  VARIANT value = Tagged(VT_ARRAY | VT_INT);
  // The variant takes over the array, so VariantClear below destroys it and `grid` must not be
  // destroyed separately.
  value.parray = grid;
  EXPECT_EQ(Shown(VariantToZenItemData(value, false).get()), "[[11/0,12/0,13/0],[21/0,22/0,23/0]]");
  VariantClear(&value);

  const SAFEARRAYBOUND empty_inner[2] = {{2, 0}, {0, 0}};
  VARIANT two_by_zero = Tagged(VT_ARRAY | VT_I4);
  two_by_zero.parray = SafeArrayCreate(VT_I4, 2, empty_inner);
  EXPECT_EQ(Shown(VariantToZenItemData(two_by_zero, false).get()), "[[],[]]");
  VariantClear(&two_by_zero);

  const SAFEARRAYBOUND bytes[2] = {{2, 0}, {2, 0}};
  VARIANT square_bytes = Tagged(VT_ARRAY | VT_UI1);
  square_bytes.parray = SafeArrayCreate(VT_UI1, 2, bytes);
  EXPECT_EQ(VariantToZenItemData(square_bytes, false), nullptr) << "bytes of two dimensions are no value";
  VariantClear(&square_bytes);

  SAFEARRAY* wrong = SafeArrayCreateVector(VT_I4, 0, 2);
  // Makes the element size disagree with VT_I4, whose elements take four bytes, to trigger the
  // size check. It is set back to 4 below so that the array is destroyed with the size it was
  // created with.
  wrong->cbElements = 2;
  refptr<GErrMsg> error;
  EXPECT_EQ(RaisedCode([&] { SafeArrayToZenItemData(wrong, VT_I4); }, &error), "W001");
  if (error) {
    EXPECT_EQ(Attribute(*error, "expr"), "esize==wsize");
  }
  wrong->cbElements = 4;
  SafeArrayDestroy(wrong);
}

TEST(ComVariantConversion, NamesOfTypes) {
  // The suffixes have a fixed order: the base name, "&" for a reference, "[]" for an array and,
  // for a parameter, one "*" at depth 1.
  EXPECT_EQ(VarTypeName(VT_BYREF | VT_ARRAY | VT_VARIANT), "variant&[]");
  EXPECT_EQ(VarTypeName(33), "???");
  EXPECT_EQ(VarTypeName(kVarTypeEnum), "enum");
  EXPECT_EQ(VarTypeName(VT_EMPTY), "<empty>");
  EXPECT_EQ(ComParamTypeName(nullptr), "<?>");
  GComParam param;
  param.type = VT_ARRAY | VT_I4;
  param.depth = 1;
  EXPECT_EQ(ComParamTypeName(&param), "long[]*");
}

TEST(ComVariantConversion, ComErrorTakesTheThreadsErrorInformation) {
  refptr<GErrMsg> error;
  // This first call relies on the thread holding no error information, so "objid" is absent. The
  // number in the description is the same code as a signed value: 0x80004005 is -2147467259.
  EXPECT_EQ(RaisedCode([] { ThrowComError(E_FAIL, "load"); }, &error), "S014");
  ASSERT_TRUE(error);
  EXPECT_EQ(Attribute(*error, "objid"), "(none)");
  EXPECT_EQ(Attribute(*error, "code"), "0x80004005");
  EXPECT_EQ(Attribute(*error, "description"), "Unspecified error (-2147467259)");

  IErrorInfo* info = MakeErrorInfo("msxml3.dll", "The system cannot locate the object.");
  SetErrorInfo(0, info);
  // SetErrorInfo holds a reference of its own, so the object outlives this release until it is
  // taken from the thread.
  info->Release();
  EXPECT_EQ(RaisedCode([] { ThrowComError(E_FAIL, "load"); }, &error), "S014");
  EXPECT_EQ(Attribute(*error, "objid"), "msxml3.dll");
  EXPECT_EQ(Attribute(*error, "description"),
            "Unspecified error (-2147467259)\nThe system cannot locate the object.");
  IErrorInfo* left = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE) << "taken, so cleared";
}

}  // namespace
