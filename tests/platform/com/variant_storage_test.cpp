/*
 * Checks who owns what in strings, arrays and variants. A reference-counting object on the stack
 * serves as the probe: its count shows when a copy takes a reference and when clearing gives one
 * back. The array tests fix the order of bounds and elements in memory, and the last test lists
 * arrays whose creation is refused.
 */
#include <gtest/gtest.h>

#include "platform/com/dispatch.h"
#include "platform/com/safe_array.h"
#include "platform/com/variant.h"

namespace {

// Counts its references; never deleted by Release (it lives on the stack).
class CountedObject : public IDispatch {
 public:
  HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
  uint32_t AddRef() override { return ++references; }
  uint32_t Release() override { return --references; }
  HRESULT GetTypeInfoCount(uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, const char16_t* const*, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, const IID&, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, uint32_t*) override {
    return E_NOTIMPL;
  }
  // The initial 1 stands for the test's own reference, so the count must return to 1 once the
  // other holders have let go.
  uint32_t references = 1;
};

TEST(ComVariantStorage, BstrKeepsLengthAndEmbeddedNul) {
  const char16_t text[] = {u'a', u'\0', u'b'};
  BSTR copy = SysAllocStringLen(text, 3);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(SysStringLen(copy), 3u);
  EXPECT_EQ(SysStringByteLen(copy), 6u);
  EXPECT_EQ(copy[2], u'b');
  // A terminator follows the three counted characters, though neither length includes it.
  EXPECT_EQ(copy[3], u'\0');
  SysFreeString(copy);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  BSTR converted = BstrFromSystemText("caf\xE9");  // 1252 e-acute
  EXPECT_EQ(std::u16string(converted, SysStringLen(converted)), u"caf\u00E9");
  EXPECT_EQ(BstrToSystemText(converted), "caf\xE9");
  SysFreeString(converted);
}

TEST(ComVariantStorage, ArrayStoresBoundsLastFirstAndLeftMostFastest) {
  const SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 0}};  // rows 1..2, columns 0..2
  SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->rgsabound[0].cElements, 3u) << "the right-most dimension is stored first";
  EXPECT_EQ(array->rgsabound[1].lLbound, 1);
  int32_t bound = 0;
  ASSERT_EQ(SafeArrayGetLBound(array, 1, &bound), S_OK);
  EXPECT_EQ(bound, 1);
  ASSERT_EQ(SafeArrayGetUBound(array, 2, &bound), S_OK);
  EXPECT_EQ(bound, 2);
  // The array has two dimensions, and dimensions are numbered from 1.
  EXPECT_EQ(SafeArrayGetUBound(array, 3, &bound), DISP_E_BADINDEX);
  // Element (2, 1) is at i0 + c0*i1 = 1 + 2*1 = 3 from the start.
  const int32_t at[2] = {2, 1};
  void* element = nullptr;
  ASSERT_EQ(SafeArrayPtrOfIndex(array, at, &element), S_OK);
  EXPECT_EQ(static_cast<int32_t*>(element) - static_cast<int32_t*>(array->pvData), 3);
  // Row 0 lies below the lower bound of 1.
  const int32_t outside[2] = {0, 1};
  EXPECT_EQ(SafeArrayPtrOfIndex(array, outside, &element), DISP_E_BADINDEX);
  SafeArrayDestroy(array);
}

TEST(ComVariantStorage, ClearAndCopyManageWhatTheyHold) {
  CountedObject object;
  // The element type is VT_VARIANT, so each element carries its own tag and may own a string or a
  // reference.
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  auto* items = static_cast<VARIANT*>(array->pvData);
  items[0].vt = VT_BSTR;
  items[0].bstrVal = SysAllocString(u"x");
  items[1].vt = VT_DISPATCH;
  items[1].pdispVal = &object;
  // The array releases the object when it is cleared, so it needs a reference of its own; the
  // count is now 2.
  object.AddRef();
  VARIANT holder;
  VariantInit(&holder);
  holder.vt = VT_ARRAY | VT_VARIANT;
  holder.parray = array;

  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &holder), S_OK);
  // The copy is deep: it has its own array and its own string.
  EXPECT_NE(copy.parray, array);
  EXPECT_EQ(object.references, 3u) << "the copy holds a reference of its own";
  auto* copied = static_cast<VARIANT*>(copy.parray->pvData);
  EXPECT_NE(copied[0].bstrVal, items[0].bstrVal);
  EXPECT_EQ(std::u16string(copied[0].bstrVal), u"x");

  EXPECT_EQ(VariantClear(&holder), S_OK);
  // The count falls from 3 to 2 with the holder and to 1 with the copy.
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(object.references, 1u) << "clearing released every element";
  EXPECT_EQ(copy.vt, VT_EMPTY);

  // Only the tag and the pointer are set here, since clearing such a value must not touch the
  // object behind it.
  VARIANT by_reference;
  by_reference.vt = VT_BYREF | VT_DISPATCH;
  IDispatch* pointer = &object;
  by_reference.ppdispVal = &pointer;
  EXPECT_EQ(VariantClear(&by_reference), S_OK);
  EXPECT_EQ(object.references, 1u) << "a by-reference value owns nothing";

  VARIANT unknown_tag;
  unknown_tag.vt = 99;
  EXPECT_EQ(VariantClear(&unknown_tag), DISP_E_BADVARTYPE);
}

TEST(ComVariantStorage, RefusesArraysItCannotHold) {
  const SAFEARRAYBOUND bound{2, 0};
  EXPECT_EQ(SafeArrayCreate(VT_RECORD, 1, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &bound), nullptr);
  // The product 0x10000 * 0x10000 is 2^32 elements, which no longer fits in 32 bits.
  const SAFEARRAYBOUND huge[2] = {{0x10000, 0}, {0x10000, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr);
  SAFEARRAY* empty = SafeArrayCreateVector(VT_I4, 0, 0);
  ASSERT_NE(empty, nullptr) << "an empty dimension is an array all the same";
  EXPECT_EQ(SafeArrayDestroy(empty), S_OK);
}

}  // namespace
