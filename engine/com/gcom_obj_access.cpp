// The property reads, property writes and method calls of COM object values.
#include <memory>

#include "engine/com/com_errors.h"
#include "engine/com/com_variant.h"
#include "engine/com/gcom_obj_instance.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/registry/item_html_list.h"
#include "engine/values/access/variable_access.h"
#include "engine/values/model/zen_list.h"

namespace {

// S004 for a member that takes other arguments than given.
[[noreturn]] void RaiseArgumentCount(const char* what, const char* name, const GComMethod& method, const char* tail) {
  const int real = method.RealParamCount();
  GStr text;
  if (method.optional_count == 0) {
    text = GStr::Format("%s '%s' needs exactly %d arguments%s", what, name, real, tail);
  } else if (method.optional_count == -1) {
    text = GStr::Format("%s '%s' needs from %d to N arguments%s", what, name, real - 1, tail);
  } else {
    // The optional parameters count among the real ones: with 5 real and 2 optional the text says
    // from 3 to 5.
    text = GStr::Format("%s '%s' needs from %d to %d arguments%s", what, name, real - method.optional_count, real,
                        tail);
  }
  refptr<GErrMsg> error = NewComError('S', 4);
  error->SetAttr("errmsg", text);
  RaiseComError(error);
}

constexpr const char* kCallAsMethod = "\nand should be called as a method";

// The argument VARIANTs of one call, last argument first, freed however
// the call ends; a few live in the object itself.
class ArgumentSlots {
 public:
  // The count must not be negative, as the cast would make it huge. Up to 4 VARIANTs use inline_;
  // a fifth moves them all to the heap. Each slot is initialised here, so the destructor can also
  // free slots never filled because a conversion raised halfway.
  explicit ArgumentSlots(int count) : count_(static_cast<size_t>(count)) {
    if (count_ > kInline) more_.reset(new VARIANT[count_]);
    for (VARIANT& slot : *this) VariantInit(&slot);
  }
  ~ArgumentSlots() {
    for (VARIANT& slot : *this) FreeVariant(&slot);
  }
  ArgumentSlots(const ArgumentSlots&) = delete;
  ArgumentSlots& operator=(const ArgumentSlots&) = delete;
  VARIANT& operator[](size_t i) { return data()[i]; }
  VARIANT* data() { return count_ == 0 ? nullptr : more_ ? more_.get() : inline_; }
  VARIANT* begin() { return more_ ? more_.get() : inline_; }
  VARIANT* end() { return begin() + count_; }

 private:
  static constexpr size_t kInline = 4;
  size_t count_;
  VARIANT inline_[kInline];
  std::unique_ptr<VARIANT[]> more_;
};

// The result VARIANT of one call, freed however the call ends.
struct ResultSlot {
  ResultSlot() { VariantInit(&value); }
  ~ResultSlot() { FreeVariant(&value); }
  VARIANT value;
};

// The position counts from 1, unlike the indexes in Call. kNotConverted gives S013 with the source
// type, any other code S015 without it.
[[noreturn]] void RaiseConversion(int code, int position, const GComMethod& method, const GStr& interface_name,
                                  const ZenItem& value, const GStr& wanted_type) {
  refptr<GErrMsg> error = NewComError('S', code == kNotConverted ? 13 : 15);
  error->SetAttrNumber("arg", position);
  error->SetAttr("method", method.name);
  error->SetAttr("objid", interface_name);
  if (code == kNotConverted) error->SetAttr("srctype", value.GetTypeName());
  error->SetAttr("desttype", wanted_type);
  RaiseComError(error);
}

// Builds a new value each time, so a caller that changes what it got leaves the class's constant
// alone; a constant without a value gives a default-constructed one.
refptr<ZenItemData> CopyOf(const ZenItem& constant) {
  ZenItemData* value = constant.GetValue();
  return value ? new ZenItemData(*value) : new ZenItemData();
}

}  // namespace

// The arguments of a method call in either form, as the call reads them.
class ComCallArguments {
 public:
  // How many were given; -1 for none at all (not even an empty list),
  // which any member's count fits.
  virtual int Count() const = 0;
  // The holder of argument `index`, which an out parameter writes back to.
  virtual ZenItem& At(int index) const = 0;
  // The arguments as a list value, for the debug text of an exception.
  virtual const ZenItem& AsList() const = 0;

 protected:
  ~ComCallArguments() = default;
};

namespace {

class ListArguments final : public ComCallArguments {
 public:
  // When GetList gives null, Count is -1 and At must not be called; Call keeps to that by testing
  // the position against the count first.
  explicit ListArguments(const ZenItem& list) : list_(list), elements_(list.GetList()) {}
  int Count() const override { return elements_ ? elements_->GetCount() : -1; }
  ZenItem& At(int index) const override { return *elements_->GetItem(index); }  // the list keeps it
  const ZenItem& AsList() const override { return list_; }

 private:
  const ZenItem& list_;
  const ZenList* elements_;
};

class InOrderArguments final : public ComCallArguments {
 public:
  explicit InOrderArguments(const PositionalArguments& arguments) : arguments_(arguments) {}
  int Count() const override { return arguments_.Count(); }
  ZenItem& At(int index) const override { return arguments_.Holder(index); }
  const ZenItem& AsList() const override { return arguments_.AsList(); }

 private:
  const PositionalArguments& arguments_;
};

}  // namespace

// A constant is answered without calling the object; a member is invoked with no arguments. Null
// means that the name is no readable property, while a getter that exists but wants arguments
// raises S004.
refptr<ZenItemData> GComObjInstance::GetProperty(const char* name) {
  TraceScope trace("GComObjInstance::GetPropertyValue", [name] { return GStr::Format("property='%s'", name); });
  const GComClass::PropertyReader reader = class_->FindPropertyReader(dispatch_, name);
  if (reader.constant) return CopyOf(*reader.constant);
  const refptr<GComMethod>& method = reader.member;
  if (!method) {
    // The count of -1 fits any member, so this second lookup tells a wrong argument count from an
    // unknown name.
    const refptr<GComMethod> any = class_->FindMethod(dispatch_, name, kInvokePropertyGet, -1);
    if (!any || any->invoke_kind == 0) return nullptr;
    RaiseArgumentCount("Property", name, *any, kCallAsMethod);
  }
  DISPPARAMS params{nullptr, nullptr, 0, 0};
  ResultSlot result;
  EXCEPINFO exception{};
  const HRESULT outcome = CallInvoke(method->dispid, DISPATCH_PROPERTYGET, params, &result.value, exception, nullptr);
  // DISP_E_EXCEPTION is itself a failure code, so it has to be tested before FAILED, or the
  // details in the exception would be lost.
  if (outcome == DISP_E_EXCEPTION) RaiseException(name, exception, nullptr);
  if (FAILED(outcome)) RaiseInvokeError(*method, outcome);
  return ConvertResult(result.value);
}

// Returns false when the name has no setter and true after the object took the value. A constant,
// a setter with another parameter count, a failed conversion and a failed Invoke raise instead.
bool GComObjInstance::SetProperty(const char* name, const ZenItem& value) {
  TraceScope trace("GComObjInstance::SetPropertyValue", [name] { return GStr::Format("property='%s'", name); });
  if (class_->CheckAndFindConstant(name)) {
    refptr<GErrMsg> error = NewComError('S', 4);
    error->SetAttr("errmsg", GStr::Format("Property '%s' is a constant and cannot be set!", name));
    RaiseComError(error);
  }
  constexpr int32_t kPutKinds = kInvokePropertyPut | kInvokePropertyPutRef;
  const refptr<GComMethod> method = class_->FindMethod(dispatch_, name, kPutKinds, 1);
  if (!method) {
    const refptr<GComMethod> any = class_->FindMethod(dispatch_, name, kPutKinds, -1);
    if (any && any->invoke_kind != 0) RaiseArgumentCount("Property", name, *any, kCallAsMethod);
    return false;
  }
  const GComParam* param = method->params.empty() ? nullptr : &method->params[0];
  ArgumentSlots argument(1);
  const int code = ZenItemToVariantAs(value, argument[0], param ? param->type : VARTYPE{VT_VARIANT});
  if (code != kConverted) RaiseConversion(code, 1, *method, class_->GetInterfaceName(), value, ComParamTypeName(param));
  // IDispatch expects the new value of a property put as a named argument with this id, so the
  // single argument is also counted as named.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{argument.data(), &named, 1, 1};
  EXCEPINFO exception{};
  HRESULT outcome;
  // Both branches make the same call: CallInvoke takes the critical section itself, and the extra
  // scope only marks it in the trace.
  if (class_->IsMsxml()) {
    TraceScope inside("Invoking COM property put (inside CS)");
    outcome = CallInvoke(method->dispid, DISPATCH_PROPERTYPUT, params, nullptr, exception, nullptr);
  } else {
    outcome = CallInvoke(method->dispid, DISPATCH_PROPERTYPUT, params, nullptr, exception, nullptr);
  }
  if (outcome == DISP_E_EXCEPTION) RaiseException(name, exception, nullptr);
  if (FAILED(outcome)) RaiseInvokeError(*method, outcome);
  // A put has no result, so the check that ConvertResult makes for the other calls is made here.
  class_->CheckAccessSanity();
  return true;
}

refptr<ZenItem> GComObjInstance::CallMethod(ZenItem&, const char* name, const ZenItem& arguments) {
  // The temporary lives until Call returns, which lets it hold plain references to the arguments.
  return Call(name, ListArguments(arguments));
}

refptr<ZenItem> GComObjInstance::CallMethodPositional(ZenItem&, const char* name,
                                                      const PositionalArguments& arguments) {
  return Call(name, InOrderArguments(arguments));
}

// Picks the member by name and argument count, fills the VARIANTs, invokes, converts the result
// and then writes out parameters back to the caller's arguments. Null means that no callable
// member was found; a known member with another argument count raises S004.
refptr<ZenItem> GComObjInstance::Call(const char* name, const ComCallArguments& arguments) {
  TraceScope trace("GComObjInstance::MethodCall", [name] { return GStr::Format("method='%s'", name); });
  const int count = arguments.Count();
  const refptr<GComMethod> method = class_->FindCallee(dispatch_, name, count);
  if (!method) {
    refptr<GComMethod> any = class_->FindMethod(dispatch_, name, kInvokeFunc, -1);
    if (!any) any = class_->FindMethod(dispatch_, name, 0, -1);
    if (any && any->invoke_kind != 0) RaiseArgumentCount("Method", name, *any, "");
    return nullptr;
  }
  // A variadic member with 0 real parameters and 2 arguments gets 2 slots, and a count of -1
  // becomes 0. Otherwise the slots follow the description, so an omitted trailing argument still
  // has one.
  const int real = method->RealParamCount();
  // Variadic and name-only members take the arguments given, each as a
  // VARIANT; so does a variadic method with a result parameter.
  const int passed = real <= 0 && method->IsVariadic() ? std::max(count, 0) : real;
  ArgumentSlots slots(passed);
  for (int slot = 0; slot < passed; ++slot) {
    // Invoke wants the arguments in reverse. With 3 passed, slot 0 takes argument 2 and slot 2
    // takes argument 0; if only 1 was given, slots 0 and 1 are filled as omitted.
    const int position = passed - 1 - slot;  // the argument in this slot
    const GComParam* param = position < real ? &method->params[position] : nullptr;
    // A BSTR (8) at depth 2 is asked for by reference, as 0x4008; at depth 1 it is asked for as
    // plain 8.
    const VARTYPE wanted =
        param ? static_cast<VARTYPE>(param->type | (param->depth >= 2 ? VT_BYREF : 0)) : VARTYPE{VT_VARIANT};
    if (position < count) {
      const ZenItem& argument = arguments.At(position);
      const int code = ZenItemToVariantAs(argument, slots[slot], wanted);
      if (code != kConverted) {
        RaiseConversion(code, position + 1, *method, class_->GetInterfaceName(), argument,
                        param ? ComParamTypeName(param) : VarTypeName(wanted));
      }
    } else if (wanted == VT_DISPATCH) {
      // An omitted object is passed as a null pointer. The test is on the whole type, so a
      // by-reference dispatch (0x4009) takes the branch below.
      slots[slot].vt = VT_DISPATCH;
      slots[slot].pdispVal = nullptr;
    } else {
      slots[slot].vt = VT_ERROR;
      slots[slot].scode = DISP_E_PARAMNOTFOUND;
    }
  }
  DISPID named = DISPID_PROPERTYPUT;
  // A put called in method form names slot 0, which holds the last argument, as the new value; the
  // arguments before it stay positional.
  const bool put = method->invoke_kind == kInvokePropertyPut || method->invoke_kind == kInvokePropertyPutRef;
  DISPPARAMS params{slots.data(), put ? &named : nullptr, static_cast<uint32_t>(passed), put ? 1u : 0u};
  ResultSlot result;
  EXCEPINFO exception{};
  uint32_t arg_error = static_cast<uint32_t>(-1);
  // The kInvoke values equal the DISPATCH_ flags, so invoke_kind is passed as it is; 7 sets
  // method, get and put together.
  const HRESULT outcome =
      CallInvoke(method->dispid, static_cast<uint16_t>(method->invoke_kind), params, &result.value, exception,
                 &arg_error);
  if (outcome == DISP_E_EXCEPTION) {
    GStr debug = "Method parameters:\n";
    ItemToHtmlList(arguments.AsList(), debug, 0, HtmlListText::kEscaped);
    RaiseException(name, exception, debug.c_str());
  }
  if (FAILED(outcome)) {
    // The argerr value indexes the reversed array: with 3 slots, 0 means the third argument. It
    // stays -1 when Invoke does not set it.
    TraceLine("Invoke failed with result 0x%X, argerr=%d", static_cast<uint32_t>(outcome),
              static_cast<int>(arg_error));
    RaiseInvokeError(*method, outcome);
  }
  // Comes before the write-back: if the result cannot be converted, this raises and no out value
  // has been assigned yet.
  refptr<ZenItemData> value = ConvertResult(result.value);
  for (int slot = 0; slot < passed; ++slot) {
    const int position = passed - 1 - slot;
    // Extra arguments of a variadic member have no description to consult, and omitted ones have
    // no holder to write to.
    if (position >= real || position >= count || !(method->params[position].flags & PARAMFLAG_FOUT)) continue;
    const refptr<ZenItemData> out = VariantToZenItemData(slots[slot], class_->IsMsxml());
    const ZenItem converted(out.get(), false);
    zenop::Assign(arguments.At(position), converted);  // a refusal stays on the argument; the call goes on
  }
  return new ZenItem(value.get(), false);
}
