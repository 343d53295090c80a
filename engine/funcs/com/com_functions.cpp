/*
 * Gives scripts access to COM automation: type libraries are loaded into the application's COM
 * map, objects are created or found through the classes that map knows, and an object's class is
 * asked for its members. Handlers reset the result first, so an unknown class or an object of
 * another kind simply leaves it undefined. A failed system call that matters to the caller is
 * raised as an error naming the call. Directory objects take a longer path, from credentials in
 * the instance's settings over the object's schema to a class in the map.
 */
#include "engine/funcs/com/com_functions.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/com/com_errors.h"
#include "engine/com/com_map.h"
#include "engine/com/gcom_obj_instance.h"
#include "engine/com/gcom_type_lib.h"
#include "engine/foundation/registry/secret_scramble.h"
#include "engine/funcs/requests/current_request.h"
#include "platform/adsi/adsi.h"
#include "platform/com/class_table.h"
#include "platform/com/error_info.h"
#include "platform/com/guid_text.h"
#include "platform/com/type_library.h"
#include "platform/text/codepage.h"

namespace {

// The sum 1 + 4 + 16 of the CLSCTX bits; the in-process handler bit, 2, is not among them.
constexpr uint32_t kDefaultContext = 21;  // in-process, local and remote servers

// The COM calls take UTF-16, while script text is in the system code page. The string is returned
// by value, so a c_str() taken from the call itself lasts only to the end of that full expression;
// keep the string in a variable when the pointer is needed longer.
std::u16string Wide(const char* text) {
  std::u16string wide;
  platform::CodePageToUtf16(text, platform::kSystemCodePage, wide);
  return wide;
}

// "COM::" written exactly before a class name is dropped.
const char* ClassText(const ZenItem& argument) {
  // The result points into the argument's own text and must not outlive it. The comparison
  // respects case: "COM::Some.Class" gives "Some.Class", but "com::Some.Class" stays whole.
  const char* text = argument.GetString();
  return std::strncmp(text, "COM::", 5) == 0 ? text + 5 : text;
}

// Null when the argument holds an object that is not a COM one, so callers have to test it before
// use.
GComObjInstance* ComObjectOf(const ZenItem& argument) { return dynamic_cast<GComObjInstance*>(argument.GetObject()); }

// A null object leaves the result untouched, which is why callers reset it beforehand.
void SetObject(ZenItem& result, const refptr<GComObjInstance>& object) {
  if (object) result.SetObject(object.get());
}

bool LoadTypeLibFile(ZenItem& result, const PositionalArguments& arguments) {
  result.Reset();
  ComPtr<ITypeLib> library;
  const HRESULT loaded = LoadTypeLib(Wide(arguments[0].GetString()).c_str(), library.Receive());
  if (FAILED(loaded)) RaiseComCallError("LoadTypeLib", loaded);
  // The returned value is dropped: the call is made for its effect on the map, which can then
  // resolve the library's classes. Null means that no name is given for the library, unlike in
  // AdsGetObject.
  ApplicationComMap().FindCOMLibrary(library.get(), nullptr);
  result.SetBool(true);
  return true;
}

bool LoadTypeLibRegistered(ZenItem& result, const PositionalArguments& arguments) {
  result.Reset();
  GUID libid{};
  const HRESULT parsed = IIDFromString(Wide(arguments[0].GetString()).c_str(), &libid);
  if (FAILED(parsed)) RaiseComCallError("IIDFromString", parsed);
  // The version comes as one decimal number, its first decimal being the minor version. Adding 0.5
  // before the cut makes up for binary fractions: 2.3 - 2 is slightly below 0.3, so times 10 it
  // would be cut to 2, while with 0.5 added it gives 3. As numbers, 1.10 and 1.1 are the same, and
  // both give minor version 1.
  const double version = arguments[1].GetNumber();
  const auto major = static_cast<uint16_t>(static_cast<int64_t>(version));
  const auto minor = static_cast<uint16_t>(static_cast<int64_t>((version - major) * 10 + 0.5));
  ComPtr<ITypeLib> library;
  const HRESULT loaded = LoadRegTypeLib(libid, major, minor, 0, library.Receive());
  if (FAILED(loaded)) RaiseComCallError("LoadTypeLib", loaded);
  ApplicationComMap().FindCOMLibrary(library.get(), nullptr);
  result.SetBool(true);
  return true;
}

bool CreateObject(ZenItem& result, const PositionalArguments& arguments) {
  result.Reset();
  // The detour over int64_t keeps a negative number defined, as converting a negative double
  // straight to an unsigned type is not; -1 becomes all bits set.
  const uint32_t context = arguments.Count() > 1 ? static_cast<uint32_t>(static_cast<int64_t>(arguments[1].GetNumber()))
                                                 : kDefaultContext;
  if (refptr<GComClass> klass = ApplicationComMap().FindCOMClass(ClassText(arguments[0]))) {
    SetObject(result, klass->CreateInstance(context));
  }
  return true;
}

bool GetActiveObject(ZenItem& result, const PositionalArguments& arguments) {
  result.Reset();
  // The result stays undefined in two cases, an unknown class and a known one without a running
  // instance; neither is an error.
  if (refptr<GComClass> klass = ApplicationComMap().FindCOMClass(ClassText(arguments[0]))) {
    SetObject(result, klass->FindInstance());
  }
  return true;
}

// Opens a directory object bound with the instance's "directory
// authentication" ("user:password", possibly scrambled), anonymously
// without one. The password goes to the server only.
HRESULT OpenDirectoryObject(const std::u16string& path, const IID& iid, void** object) {
  GGlobal* global = requests::CurrentGlobal();
  // Without a current global the credentials are empty, which leads to an anonymous bind below.
  const GStr credentials =
      global ? UnscrambleSecret(global->GetSettings().directory_authentication.c_str(), nullptr) : GStr();
  // Only the first colon separates, so a password may contain colons: "a:b:c" is user "a" with
  // password "b:c". Without a colon the whole text is the user and the password is empty.
  const int colon = credentials.Find(':');
  const std::u16string user = Wide(colon < 0 ? credentials.c_str() : credentials.Left(colon).c_str());
  const std::u16string password = Wide(colon < 0 ? "" : credentials.Mid(colon + 1).c_str());
  // An empty user is passed as a null pointer, not as an empty name, to ask for the anonymous
  // bind.
  return ADsOpenObject(path.c_str(), user.empty() ? nullptr : user.c_str(), password.c_str(), 0, iid, object);
}

// The primary interface of the object's schema class; "" when any step
// fails, which is no error.
GStr PrimaryInterfaceOf(IADs& object) {
  GStr iid;
  BSTR schema = nullptr;
  ComPtr<IADsClass> klass;
  BSTR primary = nullptr;
  // Each step needs the one before it, and && stops at the first failure. The schema property is
  // itself a directory path, so the class object behind it is opened with the same credentials as
  // the object.
  if (SUCCEEDED(object.get_Schema(&schema)) &&
      SUCCEEDED(OpenDirectoryObject(std::u16string(schema, SysStringLen(schema)), IID_IADsClass,
                                    reinterpret_cast<void**>(klass.Receive()))) &&
      SUCCEEDED(klass->get_PrimaryInterface(&primary))) {
    iid = BstrToSystemText(primary).c_str();
  }
  // Both strings start as null and SysFreeString accepts null, so this is right whichever step
  // failed.
  SysFreeString(schema);
  SysFreeString(primary);
  // A failed step may have left an error object on the thread. GetErrorInfo takes it off and hands
  // over a reference, released here; otherwise a later failure could be reported with this stale
  // description.
  IErrorInfo* left = nullptr;
  if (GetErrorInfo(0, &left) == S_OK && left) left->Release();
  return iid;
}

bool AdsGetObject(ZenItem& result, const PositionalArguments& arguments) {
  result.Reset();
  GStr class_text;
  // The prefix matches the name under which the library is entered in the map below.
  if (arguments.Count() > 1) class_text = GStr("ADSI::") + arguments[1].GetString();
  ComPtr<IADs> object;
  const HRESULT opened =
      OpenDirectoryObject(Wide(arguments[0].GetString()), IID_IADs, reinterpret_cast<void**>(object.Receive()));
  if (FAILED(opened)) RaiseComCallErrorWithInfo("ADsGetObject", opened);
  ComPtr<ITypeLib> library;
  const HRESULT loaded = LoadTypeLib(u"activeds.tlb", library.Receive());
  if (FAILED(loaded)) RaiseComCallError("LoadTypeLib", loaded);
  // This has to come before FindCOMClass, which is to find the interface in this library.
  ApplicationComMap().FindCOMLibrary(library.get(), "ADSI");
  // Only a call without an interface argument gets here with an empty text; the schema lookup
  // costs further directory requests, so it is skipped otherwise.
  if (class_text.IsEmpty()) class_text = PrimaryInterfaceOf(*object);
  refptr<GComClass> klass;
  if (!class_text.IsEmpty()) klass = ApplicationComMap().FindCOMClass(class_text.c_str());
  // The object is returned even when no class was determined or found; the instance then receives
  // a null class.
  SetObject(result, new GComObjInstance(static_cast<IDispatch*>(object.get()), klass.get()));
  return true;
}

bool Properties(ZenItem& result, const PositionalArguments& arguments) {
  result.Reset();
  if (GComObjInstance* object = ComObjectOf(arguments[0])) {
    // The count is tested first, so the one-argument form never reads arguments[1] and lists plain
    // names.
    object->GetClass().ListProperties(result, arguments.Count() > 1 && arguments[1].GetBool());
  }
  return true;
}

bool Methods(ZenItem& result, const PositionalArguments& arguments) {
  result.Reset();
  if (GComObjInstance* object = ComObjectOf(arguments[0])) {
    object->GetClass().ListMethods(result, arguments.Count() > 1 && arguments[1].GetBool());
  }
  return true;
}

bool Vars(ZenItem& result, const PositionalArguments& arguments) {
  result.Reset();
  if (GComObjInstance* object = ComObjectOf(arguments[0])) {
    // A class may come without a type library; the result then stays undefined.
    if (refptr<GComTypeLib> library = object->GetClass().GetTypeLib()) {
      library->ListConstants(result, arguments.Count() > 1 && arguments[1].GetBool());
    }
  }
  return true;
}

bool InterfaceName(ZenItem& result, const PositionalArguments& arguments) {
  result.Reset();
  if (GComObjInstance* object = ComObjectOf(arguments[0])) {
    result.SetString(object->GetClass().GetInterfaceName().c_str());
  }
  return true;
}

bool GenerateGuid(ZenItem& result, const PositionalArguments&) {
  result.Reset();
  GUID guid{};
  const HRESULT made = CoCreateGuid(&guid);
  if (FAILED(made)) RaiseComCallError("CoCreateGuid", made);
  const std::string text = GuidToText(guid);
  // Cuts the first and last character, the braces: a GUID in braces has 38 characters, of which
  // the 36 from position 1 on remain.
  result.SetString(text.substr(1, text.size() - 2).c_str());
  return true;
}

}  // namespace

// Rows hold the bare names, which the help texts show with "com::" in front. The two forms of
// loadtypelib have handlers of their own because their first argument differs in meaning, a file
// or a library id; the other pairs share one handler that checks the argument count. The null row
// ends the table, whose size the declaration in use elsewhere need not know.
const FuncTableEntry kComFunctions[] = {
    {"loadtypelib", LoadTypeLibFile, 1, {ZEN_STRING},
     {"file", "Loads the type library file, so that its classes and constants can be used; true.", "S017"}},
    {"loadtypelib", LoadTypeLibRegistered, 2, {ZEN_STRING, ZEN_NUMBER},
     {"libid, version",
      "Loads the registered type library libid (\"{...}\") of version (major.minor, e.g. 1.0); true.", "S017"}},
    {"createobject", CreateObject, 1, {ZEN_STRING},
     {"class",
      "A new object of the automation class (a ProgID or \"COM::\" and its name) in any server context; undef for an "
      "unknown class."}},
    {"createobject", CreateObject, 2, {ZEN_STRING, ZEN_NUMBER},
     {"class, context",
      "As com::createobject(class) in the server context given (CLSCTX bits: 1 in-process, 4 local, 16 remote)."}},
    {"getactiveobject", GetActiveObject, 1, {ZEN_STRING},
     {"class", "The running object of the class, registered as active; undef when there is none."}},
    {"adsgetobject", AdsGetObject, 1, {ZEN_STRING},
     {"path",
      "The directory object of an LDAP path (\"LDAP://[server[:port]/]dn\"), bound with the instance's \"directory "
      "authentication\" or anonymously; its class from its schema class. Other providers exist only on Windows.",
      "S017"}},
    {"adsgetobject", AdsGetObject, 2, {ZEN_STRING, ZEN_STRING},
     {"path, interface", "As com::adsgetobject(path), with the class of the interface named (\"IADs\").", "S017"}},
    {"properties", Properties, 1, {ZEN_OBJECT},
     {"object", "The names of the object's properties."}},
    {"properties", Properties, 2, {ZEN_OBJECT, ZEN_BOOL},
     {"object, verbose",
      "As com::properties(object); verbose true: each entry its property's signature, named by the property."}},
    {"methods", Methods, 1, {ZEN_OBJECT},
     {"object", "The names of the object's methods."}},
    {"methods", Methods, 2, {ZEN_OBJECT, ZEN_BOOL},
     {"object, verbose",
      "As com::methods(object); verbose true: each entry its method's signature, named by the method."}},
    {"vars", Vars, 1, {ZEN_OBJECT},
     {"object", "The names of the constants of the object's type library."}},
    {"vars", Vars, 2, {ZEN_OBJECT, ZEN_BOOL},
     {"object, with_values", "As com::vars(object); with_values true: each name with \" = \" and its value."}},
    {"interfacename", InterfaceName, 1, {ZEN_OBJECT},
     {"object", "The name of the object's interface."}},
    {"generate_guid", GenerateGuid, 0, {},
     {"", "A new GUID as text, without braces.", "S017"}},
    {nullptr, nullptr, 0, {}},
};
