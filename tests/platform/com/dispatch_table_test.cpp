/*
 * Drives a dispatch table that is built from type information and bound to lambdas working on a
 * plain struct. SetUp loads the library text, takes the interface's type information and binds one
 * handler for each member and kind of call. The tests go through Call, which lays out the
 * arguments as IDispatch expects and keeps the exception and argument index for inspection. A
 * separate test covers the conversion of single values by VariantChangeType.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/dispatch_table.h"
#include "platform/com/type_library.h"

namespace {

constexpr const char* kCalcLibrary = R"(library Calc {5A1E0000-0000-4000-8000-0000000000C0} 1.0
enum Mode
  modeFast = 1
end
interface ICalc {5A1E0000-0000-4000-8000-0000000000C1} dispatch
  method 1 long Add(long a, [optional] long b)
  propget 2 BSTR Name()
  propput 2 void Name(BSTR value)
  method 3 void Boom()
  method 4 HRESULT Scale(double factor, Mode mode, [out, retval] double* result)
end
)";

// An object whose members are bound through the table.
struct Calc {
  std::u16string name = u"calc";
  // Counts the calls in which the second argument arrived as VT_ERROR, the mark of an omitted
  // optional argument.
  int omitted_b = 0;
};

class ComDispatchTable : public testing::Test {
 protected:
  void SetUp() override {
    ComPtr<ITypeLib> library;
    ASSERT_EQ(LoadTypeLibFromText(kCalcLibrary, library.Receive()), S_OK);
    // The enum is declared first and has index 0, so the interface is type 1.
    ASSERT_EQ(library->GetTypeInfo(1, info_.Receive()), S_OK);
    table_ = std::make_unique<DispatchTable>(info_.get());
    ASSERT_TRUE(table_->Bind("Add", INVOKE_FUNC, [](void* self, std::vector<VARIANT>& args, VARIANT& result, EXCEPINFO*) {
      auto& calc = *static_cast<Calc*>(self);
      if (args[1].vt == VT_ERROR) ++calc.omitted_b;
      result.vt = VT_I4;
      result.lVal = args[0].lVal + (args[1].vt == VT_I4 ? args[1].lVal : 0);
      return S_OK;
    }));
    // The lower-case name binds the member declared as "Name", so binding ignores case.
    ASSERT_TRUE(table_->Bind("name", INVOKE_PROPERTYGET, [](void* self, std::vector<VARIANT>&, VARIANT& result, EXCEPINFO*) {
      const std::u16string& name = static_cast<Calc*>(self)->name;
      result.vt = VT_BSTR;
      // The new string belongs to whoever receives the result, which is why the test clears it.
      result.bstrVal = SysAllocStringLen(name.data(), static_cast<uint32_t>(name.size()));
      return S_OK;
    }));
    ASSERT_TRUE(table_->Bind("Name", INVOKE_PROPERTYPUT, [](void* self, std::vector<VARIANT>& args, VARIANT&, EXCEPINFO*) {
      static_cast<Calc*>(self)->name.assign(args[0].bstrVal, SysStringLen(args[0].bstrVal));
      return S_OK;
    }));
    ASSERT_TRUE(table_->Bind("Boom", INVOKE_FUNC, [](void*, std::vector<VARIANT>&, VARIANT&, EXCEPINFO* exception) {
      exception->bstrDescription = SysAllocString(u"boom");
      exception->scode = E_FAIL;
      return DISP_E_EXCEPTION;
    }));
    // The handler sees the arguments in declared order, with the enum value as a plain integer.
    // The [out, retval] parameter is not among them; its value goes into the result.
    ASSERT_TRUE(table_->Bind("Scale", INVOKE_FUNC, [](void*, std::vector<VARIANT>& args, VARIANT& result, EXCEPINFO*) {
      result.vt = VT_R8;
      result.dblVal = args[0].dblVal * args[1].lVal;
      return S_OK;
    }));
    EXPECT_FALSE(table_->Bind("Add", INVOKE_PROPERTYGET, nullptr)) << "no such getter";
  }

  // Invokes with the arguments in call order (laid out last first here).
  HRESULT Call(DISPID member, uint16_t flags, std::vector<VARIANT> in_order, VARIANT* result, bool put = false) {
    // DISPPARAMS holds arguments in reverse order: a call with (3, 4) becomes the slots {4, 3}.
    std::vector<VARIANT> slots(in_order.rbegin(), in_order.rend());
    // A property put must pass the new value as a named argument with this identifier.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{slots.data(), put ? &named : nullptr, static_cast<uint32_t>(slots.size()), put ? 1u : 0u};
    // The value 99 is no valid index in these short calls, so a test can tell that the index was
    // really written.
    arg_error_ = 99;
    exception_ = EXCEPINFO{};
    const HRESULT outcome = table_->Invoke(&calc_, member, flags, &params, result, &exception_, &arg_error_);
    // The slots and in_order share the same string pointers, so only one of the two may be
    // cleared.
    for (VARIANT& slot : slots) VariantClear(&slot);  // the arguments are the caller's
    return outcome;
  }

  ComPtr<ITypeInfo> info_;
  std::unique_ptr<DispatchTable> table_;
  Calc calc_;
  uint32_t arg_error_ = 99;
  EXCEPINFO exception_{};
};

VARIANT Long(int32_t value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// The string is allocated here and freed by Call once the invocation returns.
VARIANT Text(const char16_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

TEST_F(ComDispatchTable, CoercesCountsAndReportsLikeTypeInformation) {
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {Text(u"3"), Long(4)}, &result), S_OK);
  EXPECT_EQ(result.lVal, 7) << "a text that reads as a number is coerced";
  // With both flags set the member is still found as a method, and the missing second argument
  // adds nothing to the sum.
  EXPECT_EQ(Call(1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Long(2)}, &result), S_OK);
  EXPECT_EQ(result.lVal, 2);
  EXPECT_EQ(calc_.omitted_b, 1) << "an omitted optional argument is VT_ERROR";
  // The first parameter is required, so no argument at all gives a different error from one too
  // many.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {}, &result), DISP_E_PARAMNOTOPTIONAL);
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {Long(1), Long(2), Long(3)}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {Text(u"x"), Long(2)}, &result), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(arg_error_, 1u) << "the first argument lies in the last slot";
  EXPECT_EQ(Call(1, DISPATCH_PROPERTYGET, {Long(1)}, &result), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Call(9, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND);
  // The last argument makes Call pass a named argument, which a method refuses.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {Long(1)}, &result, true), DISP_E_NONAMEDARGS);
  VARIANT big = Long(0);
  big.vt = VT_R8;
  // The number 3e9 exceeds 2147483647, the largest value of the declared long parameter.
  big.dblVal = 3e9;
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {big}, &result), DISP_E_OVERFLOW);
  VARIANT factor = big;
  // The copy keeps the VT_R8 tag, so only the number changes: 1.5 * 2 gives the 3.0 expected
  // below.
  factor.dblVal = 1.5;
  EXPECT_EQ(Call(4, DISPATCH_METHOD, {factor, Long(2)}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_R8) << "the [out, retval] parameter is the result";
  EXPECT_EQ(result.dblVal, 3.0);
}

TEST_F(ComDispatchTable, PropertiesNamesAndExceptions) {
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(Call(2, DISPATCH_PROPERTYPUT, {Text(u"new")}, nullptr, true), S_OK);
  EXPECT_EQ(Call(2, DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(std::u16string(result.bstrVal), u"new");
  VariantClear(&result);
  // A null result is accepted, and the exception text reaches the caller.
  EXPECT_EQ(Call(3, DISPATCH_METHOD, {}, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(std::u16string(exception_.bstrDescription), u"boom");
  // The handler allocated this text, and ownership passed to the caller with the exception record.
  SysFreeString(exception_.bstrDescription);
  const char16_t* names[] = {u"sCALE"};
  DISPID id = 0;
  EXPECT_EQ(table_->GetIDsOfNames(names, 1, &id), S_OK);
  EXPECT_EQ(id, 4);
}

TEST(ComVariantChangeType, ConvertsScalarsAsWindowsDoes) {
  // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Currency is
  // stored in ten-thousandths, so 1.23456 becomes 12345.6 and rounds to 12346. True is stored as
  // -1.
  const struct {
    double number;
    VARTYPE type;
    HRESULT result;
    double stored;
  } cases[] = {
      {2.5, VT_I4, S_OK, 2},         {3.5, VT_I4, S_OK, 4},        {-2.5, VT_I2, S_OK, -2},
      {40000, VT_I2, DISP_E_OVERFLOW, 0}, {-1, VT_UI4, DISP_E_OVERFLOW, 0}, {1.23456, VT_CY, S_OK, 12346},
      {0.5, VT_BOOL, S_OK, -1},      {0, VT_BOOL, S_OK, 0},
  };
  for (const auto& row : cases) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_R8;
    source.dblVal = row.number;
    VARIANT target;
    VariantInit(&target);
    EXPECT_EQ(VariantChangeType(&target, &source, 0, row.type), row.result) << row.number << " " << row.type;
    if (row.result != S_OK) continue;
    // The value must be read from the union member that matches the target type. The last branch
    // serves VT_BOOL; the VT_UI4 row overflows and never gets here.
    const double stored = row.type == VT_I4 ? target.lVal : row.type == VT_I2 ? target.iVal
                          : row.type == VT_CY ? static_cast<double>(target.cyVal.int64) : target.boolVal;
    EXPECT_EQ(stored, row.stored) << row.number << " " << row.type;
  }
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 42;
  VARIANT text;
  VariantInit(&text);
  ASSERT_EQ(VariantChangeType(&text, &number, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(text.bstrVal), u"42");
  VariantClear(&text);
}

}  // namespace
