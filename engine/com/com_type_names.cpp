// The texts of VARTYPEs and parameter types in messages and member lists.
#include "engine/com/com_variant.h"
#include "engine/com/gcom_class.h"

namespace {

// Indexed by the bare type number, so the order must follow the VT_ numbering; slot 15 is a number
// without a type, and slot 32 serves kVarTypeEnum.
constexpr const char* kTypeNames[33] = {
    "<empty>", "null", "short", "long", "real", "double", "currency", "date", "string", "IDispatch", "error",
    "bool", "variant", "IUnknown", "decimal", "<?>", "char", "unsigned char", "unsigned short", "unsigned long",
    "long long", "unsigned long long", "integer", "unsigned integer", "void", "hresult", "ptr", "safearray",
    "carray", "userdef", "lpstr", "lpwstr", "enum",
};

const char* BaseName(VARTYPE type) {
  const unsigned number = type & VT_TYPEMASK;
  return number < 33 ? kTypeNames[number] : "???";
}

void AppendFlags(GStr& text, VARTYPE type) {
  if (type & VT_BYREF) text += "&";
  if (type & VT_ARRAY) text += "[]";
}

}  // namespace

GStr VarTypeName(VARTYPE type) {
  GStr text = BaseName(type);
  AppendFlags(text, type);
  return text;
}

// A known class replaces the base name, with its interface name if it has one. However deep the
// pointer, one star is written: VT_ARRAY | VT_VARIANT at depth 2 gives "variant[]*".
GStr ComParamTypeName(const GComParam* param) {
  if (!param) return "<?>";
  GStr text = BaseName(param->type);
  if (param->klass) {
    text = param->klass->GetInterfaceName().IsEmpty() ? param->klass->GetName() : param->klass->GetInterfaceName();
  }
  AppendFlags(text, param->type);
  if (param->depth != 0) text += "*";
  return text;
}
