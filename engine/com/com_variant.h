// The conversions between values of the language and VARIANTs, for every
// value that crosses to or from an automation object: arguments and results
// of calls, type-library constants, values of scripts and stylesheets.
//
// Dates: a VT_DATE is the engine's day number minus 2415019. Numbers go out
// as 32-bit integers truncated toward zero (a number outside that range gives
// -2147483648) or as reals. Arrays: a SAFEARRAY of n dimensions reads as n
// levels of zero-based lists, the outer list over the left-most dimension;
// lists of one or two levels write as arrays.
//
// Errors are raised as GFuncExc* with the catalogue's codes; a VARIANT that
// cannot become a value is no error here (null), nor is a value that cannot
// become the wanted VARIANT (result code 1): the callers report them.
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"
#include "platform/com/variant.h"

struct GComParam;
class ZenList;

// Pseudo-VARTYPE of parameters typed with an enumeration (written as VT_INT).
constexpr VARTYPE kVarTypeEnum = 32;

// Result codes of ZenItemToVariantAs.
enum VariantConversion : int {
  kConverted = 0,
  kNotConverted = 1,  // the VARIANT is still VT_EMPTY
  kConvertedWithLoss = 2,  // overflow or lost precision
};

// The value of a VARIANT; null when its type is not supported. With
// `msxml`, the classes of the objects it wraps get the MSXML flag.
refptr<ZenItemData> VariantToZenItemData(const VARIANT& value, bool msxml);
// Nested lists of an array's elements of type `element_type`; W001
// "esize==wsize" for an element size that does not fit the type.
refptr<ZenItemData> SafeArrayToZenItemData(SAFEARRAY* array, VARTYPE element_type);
// Conversion by the value's own type (undef, bool, number, string, datetime,
// object); false, leaving VT_ERROR, for the other types.
bool ZenItemToVariant(const ZenItem& item, VARIANT& out);
// Conversion to `wanted` into `out`, which is VT_EMPTY. Never raises for a
// value that does not fit; the list conversions raise ListToSafeArray's
// errors.
int ZenItemToVariantAs(const ZenItem& item, VARIANT& out, VARTYPE wanted);
// An array of `element_type` (VT_I2, VT_I4, VT_UI2, VT_UI4, VT_INT,
// VT_VARIANT) of a list of one or two levels; every check comes before the
// array exists. W015, S031, W016, S032.
SAFEARRAY* ListToSafeArray(const ZenList* list, VARTYPE element_type);
// Clears a VARIANT after a call, freeing first what a VT_BYREF|VT_VARIANT
// points to and the cell that the engine allocated for it. Null does nothing.
void FreeVariant(VARIANT* value);
// Raises S014 for a failed call `method` with the HRESULT and the thread's
// error information (taken and cleared).
[[noreturn]] void ThrowComError(HRESULT result, const char* method);

// "long", "variant&[]", "???" for type numbers from 33 on.
GStr VarTypeName(VARTYPE type);
// The type text of a parameter ("<?>" without one): the type's name or its
// interface's, then "&", "[]" and "*" as the flags and pointer depth say.
GStr ComParamTypeName(const GComParam* param);
