/*
 * Builds the type library of the ADSI interfaces from a text and binds its members to calls on the
 * C++ objects. Load makes the library from Text(), takes the type information of both interfaces
 * from it and fills a call table for each. TheTables does this on first use and keeps the result
 * for the process; InterfaceTable hands out the tables, and RegisterAdsiTypeLibrary registers the
 * library they came from. Member names and parameter order stand both in the text and in the Bind
 * calls, so a change to one needs the same change in the other.
 */
#include "platform/adsi/adsi_type_library.h"

#include <memory>
#include <mutex>
#include <string>

#include "platform/adsi/adsi.h"
#include "platform/com/type_library.h"
#include "platform/com/type_library_registry.h"

namespace adsi {
namespace {

// IADs's members; IADsClass lists them again, as a call table holds only
// its interface's own members.
constexpr char kObjectMembers[] = R"(
  propget 2 HRESULT Name([out, retval] BSTR* name)
  propget 3 HRESULT Class([out, retval] BSTR* name)
  propget 4 HRESULT GUID([out, retval] BSTR* guid)
  propget 5 HRESULT ADsPath([out, retval] BSTR* path)
  propget 6 HRESULT Parent([out, retval] BSTR* path)
  propget 7 HRESULT Schema([out, retval] BSTR* path)
  method 8 HRESULT GetInfo()
  method 9 HRESULT SetInfo()
  method 10 HRESULT Get(BSTR name, [out, retval] VARIANT* value)
  method 11 HRESULT Put(BSTR name, VARIANT value)
  method 12 HRESULT GetEx(BSTR name, [out, retval] VARIANT* values)
  method 13 HRESULT PutEx(long control, BSTR name, VARIANT values)
)";

// Joins the parts once, on the first call. kObjectMembers begins and ends with a line break, so
// the interface line before it and the "end" after it stay on lines of their own.
const std::string& Text() {
  static const std::string text = std::string(R"(library ActiveDs {97D25DB0-0363-11CF-ABC4-02608C9E7553} 1.0
enum ADS_PROPERTY_OPERATION_ENUM
  ADS_PROPERTY_CLEAR = 1
  ADS_PROPERTY_UPDATE = 2
  ADS_PROPERTY_APPEND = 3
  ADS_PROPERTY_DELETE = 4
end
interface IADs {FD8256D0-FD15-11CE-ABC4-02608C9E7553} dispatch dual)") +
                                  kObjectMembers + R"(end
interface IADsClass {C8F93DD0-4AE0-11CF-9E73-00AA004A5691} dispatch dual)" +
                                  kObjectMembers + R"(
  propget 15 HRESULT PrimaryInterface([out, retval] BSTR* iid)
  propget 19 HRESULT MandatoryProperties([out, retval] VARIANT* names)
  propget 20 HRESULT OptionalProperties([out, retval] VARIANT* names)
end
)";
  return text;
}

IADs& Object(void* self) { return *static_cast<IADs*>(self); }
// Goes through IADs because `self` was stored as an IADs*; casting the void* straight to
// IADsClass* would skip that step. Only for the table of IADsClass, whose objects are known to be
// of that type.
IADsClass& Class(void* self) { return static_cast<IADsClass&>(Object(self)); }

using Args = std::vector<VARIANT>;
// The head of a body as Bind takes it. It captures nothing: the object arrives as `self`, so one
// table serves all objects of its interface. It is undefined again after the last binding.
#define BODY [](void* self, [[maybe_unused]] Args& args, [[maybe_unused]] VARIANT& result, EXCEPINFO*) -> HRESULT

// Text properties go through DispatchText, because their getters give a BSTR while the table
// expects a VARIANT; Get and GetEx fill the VARIANT themselves.
void BindObject(DispatchTable& table) {
  table.Bind("Name", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Object(self).get_Name(o); }); });
  table.Bind("Class", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Object(self).get_Class(o); }); });
  table.Bind("GUID", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Object(self).get_GUID(o); }); });
  table.Bind("ADsPath", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Object(self).get_ADsPath(o); }); });
  table.Bind("Parent", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Object(self).get_Parent(o); }); });
  table.Bind("Schema", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Object(self).get_Schema(o); }); });
  table.Bind("GetInfo", INVOKE_FUNC, BODY { return Object(self).GetInfo(); });
  table.Bind("SetInfo", INVOKE_FUNC, BODY { return Object(self).SetInfo(); });
  table.Bind("Get", INVOKE_FUNC, BODY { return Object(self).Get(args[0].bstrVal, &result); });
  table.Bind("Put", INVOKE_FUNC, BODY { return Object(self).Put(args[0].bstrVal, args[1]); });
  table.Bind("GetEx", INVOKE_FUNC, BODY { return Object(self).GetEx(args[0].bstrVal, &result); });
  // Arguments are indexed in the order the text declares them: control is 0, name 1, values 2.
  table.Bind("PutEx", INVOKE_FUNC, BODY { return Object(self).PutEx(args[0].lVal, args[1].bstrVal, args[2]); });
}

void BindClass(DispatchTable& table) {
  // The class table needs the inherited members bound again, just as the text lists them again.
  BindObject(table);
  table.Bind("PrimaryInterface", INVOKE_PROPERTYGET, BODY {
    return DispatchText(result, [&](BSTR* o) { return Class(self).get_PrimaryInterface(o); });
  });
  table.Bind("MandatoryProperties", INVOKE_PROPERTYGET, BODY { return Class(self).get_MandatoryProperties(&result); });
  table.Bind("OptionalProperties", INVOKE_PROPERTYGET, BODY { return Class(self).get_OptionalProperties(&result); });
}

#undef BODY

// The library and the call tables of its interfaces.
struct Tables {
  ComPtr<ITypeLib> library;
  std::unique_ptr<DispatchTable> object;
  std::unique_ptr<DispatchTable> klass;
};

// Gives either a complete set of tables or null, so that no caller meets a library without its
// tables.
std::unique_ptr<Tables> Load() {
  auto tables = std::make_unique<Tables>();
  if (FAILED(LoadTypeLibFromText(Text(), tables->library.Receive()))) return nullptr;
  ComPtr<ITypeInfo> object;
  ComPtr<ITypeInfo> klass;
  if (FAILED(tables->library->GetTypeInfoOfGuid(IID_IADs, object.Receive())) ||
      FAILED(tables->library->GetTypeInfoOfGuid(IID_IADsClass, klass.Receive()))) {
    return nullptr;
  }
  tables->object = std::make_unique<DispatchTable>(object.get());
  tables->klass = std::make_unique<DispatchTable>(klass.get());
  BindObject(*tables->object);
  BindClass(*tables->klass);
  return tables;
}

const Tables* TheTables() {
  static std::once_flag once;
  static std::unique_ptr<Tables> tables;
  // A null from Load is kept as well: call_once counts it as done, and later calls get null
  // without another attempt.
  std::call_once(once, [] { tables = Load(); });
  return tables.get();
}

}  // namespace

// The tables stay owned by TheTables, so callers must not delete them. Null also when the library
// could not be loaded.
DispatchTable* InterfaceTable(const IID& iid) {
  const Tables* tables = TheTables();
  if (!tables) return nullptr;
  if (iid == IID_IADs) return tables->object.get();
  if (iid == IID_IADsClass) return tables->klass.get();
  return nullptr;
}

}  // namespace adsi

void RegisterAdsiTypeLibrary() {
  static std::once_flag once;
  // This flag is separate from the one in TheTables, which is called inside; entering call_once
  // again on the same flag would deadlock. If there are no tables, nothing is registered.
  std::call_once(once, [] {
    if (const adsi::Tables* tables = adsi::TheTables()) {
      RegisterTypeLib(tables->library.get(), u"activeds.tlb", nullptr);
    }
  });
}
