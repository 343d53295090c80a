// ZenObj: the payload of object values, the language's handle on objects
// that live outside it (COM objects on Windows, bridged objects elsewhere).
//
// An object value holds one reference to its ZenObj. Property reads, writes
// and method calls may raise GFuncExc when the object fails; a missing
// property or method is not an error here (null, false or null), the caller
// decides what to report. A kind of object names its type and tells equal
// objects; the rest it may leave to the base, which answers as an object
// without name, properties or methods.
#pragma once

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/positional_arguments.h"

class ZenItem;
class ZenItemData;

class ZenObj : public RefBase_TS {
 public:
  // The object's type name ("COM" for COM objects).
  virtual GStr GetObjType() const = 0;
  // The object's own name, "<unknown object>" when it has none.
  virtual GStr GetName() const { return "<unknown object>"; }
  // The property's value, null when the object has no such property.
  virtual refptr<ZenItemData> GetProperty(const char* /*name*/) { return nullptr; }
  // Writes the property at `path` (names joined by '.'); false when the
  // object refuses.
  virtual bool SetProperty(const char* /*path*/, const ZenItem& /*value*/) { return false; }
  // Calls the method with the argument list (a list value); the method's
  // value in a new holder, or null when the object has no such method for
  // these arguments. `result` is the holder the caller will fill.
  virtual refptr<ZenItem> CallMethod(ZenItem& /*result*/, const char* /*method*/, const ZenItem& /*arguments*/) {
    return nullptr;
  }
  // The same for a call without named arguments, which the expression
  // language makes this way. It must give what the list form gives for
  // `arguments.AsList()`; the default calls the list form with it, so a
  // kind of object needs to offer this form only to spare the list.
  virtual refptr<ZenItem> CallMethodPositional(ZenItem& result, const char* method,
                                               const PositionalArguments& arguments) {
    return CallMethod(result, method, arguments.AsList());
  }
  // `other` is of the same dynamic class: true when both stand for the same object.
  virtual bool IsEqual(const ZenObj& other) const = 0;
};
