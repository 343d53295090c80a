// The type library of the COM tests, in the text form of
// platform/com/type_library.h: enumerations with names that differ only in
// case, repeat across enumerations or are restricted; a dispatch interface
// ITest with every member shape (optional, out, retval, variadic, indexed
// getter, getter and setter pairs, putref, read-only, restricted, alias and
// enumeration types, a default member), its base IBase, a peer interface
// that refers back to it, a restricted interface and the coclass
// "KTest.Object". The class behind it is tests/fakes/com_test_class.h.
#pragma once

namespace com_test {

constexpr const char* kLibraryId = "{5A1E0000-0000-4000-8000-000000000001}";
constexpr const char* kTestIid = "{5A1E0000-0000-4000-8000-000000000011}";
constexpr const char* kPeerIid = "{5A1E0000-0000-4000-8000-000000000012}";
constexpr const char* kBaseIid = "{5A1E0000-0000-4000-8000-000000000010}";
constexpr const char* kClassId = "{5A1E0000-0000-4000-8000-000000000020}";
constexpr const char* kXmlThingIid = "{5A1E0000-0000-4000-8000-000000000014}";
constexpr const char* kBareClassId = "{5A1E0000-0000-4000-8000-000000000021}";

constexpr const char* kLibraryText = R"(# the test library
library KTestLib {5A1E0000-0000-4000-8000-000000000001} 1.0
enum Colors
  clrRed = 1
  CLRRED = 11
  clrGreen = 2
end
enum Shapes
  shpCircle = 5
  clrGreen = 22
  shpHidden = 9 restricted
end
enum Secret restricted
  secKey = 7
end
alias Count = long
interface IBase {5A1E0000-0000-4000-8000-000000000010} dispatch
  method 100 long BaseOnly()
  method 101 long Twice(long a, long b)
end
interface ITest {5A1E0000-0000-4000-8000-000000000011} dispatch dual
  inherits IBase
  method 1 long Add(long a, [optional] long b, [optional] long c)
  method 2 HRESULT Sum(long a, [optional] long b, [out, retval] long* r)
  method 3 long Join(SAFEARRAY(VARIANT)* items)
  method 4 void Swap([in, out] long* x, [out] BSTR* text)
  propget 5 long Item(long index)
  propget 6 BSTR Name()
  propput 6 void Name(BSTR value)
  propget 7 IPeer* Peer()
  propputref 7 void Peer(IPeer* value)
  property 8 long Size readonly
  property 9 Count Limit
  property 10 Colors Color
  method 11 void Hidden() restricted
  property 12 long Secret restricted
  const long Answer = 42
  method 13 long Ping()
  method 14 VARIANT Grid()
  method 15 currency Money()
  method 16 decimal Exact()
  method 17 date Epoch()
  method 18 hyper Big()
  method 19 VARIANT Reference()
  method 20 void Fail([optional] VARIANT deferred)
  method 21 void Broken()
  method 22 IDispatch* Self()
  method 23 long Twice(long a, long b)
  method 24 short Narrow(short value)
  method 25 long Take([optional] IDispatch* value)
  method 26 SAFEARRAY(long) Squares(SAFEARRAY(long) values)
  method 0 BSTR Value()
end
interface IPeer {5A1E0000-0000-4000-8000-000000000012} dispatch
  propget 1 ITest* Owner()
end
interface IHidden {5A1E0000-0000-4000-8000-000000000013} dispatch restricted
  method 1 void Nothing()
end
coclass KTestObject {5A1E0000-0000-4000-8000-000000000020} KTest.Object ITest
)";

// A second library, loaded under a library name: its interface is named in
// the registry with a name that makes its class an MSXML class.
constexpr const char* kSecondLibraryText = R"(library KTestLib2 {5A1E0000-0000-4000-8000-000000000002} 1.0
interface IXMLThing {5A1E0000-0000-4000-8000-000000000014} dispatch
  method 1 long Ping()
end
)";

}  // namespace com_test
