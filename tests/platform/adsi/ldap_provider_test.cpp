// ADsGetObject and ADsOpenObject against a real slapd with a small
// directory (tests/fakes/slapd_directory.ldif): reading entries and schema
// classes, writing entries back, and the failures a page meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/adsi/adsi.h"
#include "platform/adsi/property_cache.h"
#include "platform/com/error_info.h"
#include "platform/com/guid_text.h"
#include "platform/com/safe_array.h"
#include "tests/fakes/refusing_port.h"
#include "tests/fakes/slapd_server.h"

namespace {

constexpr char kAlice[] = "cn=alice,ou=people,dc=example,dc=org";

// Widens byte by byte, so it suits ASCII paths and names; UTF-8 text goes through Utf8ToBstr
// instead. The cast keeps a byte from 0x80 up from being sign-extended: 0xC3 becomes 0x00C3, not
// 0xFFC3.
std::u16string Wide(const std::string& text) {
  std::u16string wide;
  for (char c : text) wide.push_back(static_cast<unsigned char>(c));
  return wide;
}

// Frees what it holds.
struct Variant : VARIANT {
  // An initialised VARIANT is VT_EMPTY, so the destructor may run even if no call stored anything
  // in it.
  Variant() { VariantInit(this); }
  // Frees the string or array that vt names. Hand a Variant on by reference, since a copy would
  // hold the same pointer and free it again.
  ~Variant() { VariantClear(this); }
};

// Adds no destructor: setting vt to VT_BSTR is what makes the base free the string.
struct TextVariant : Variant {
  explicit TextVariant(const std::string& text) {
    vt = VT_BSTR;
    bstrVal = Utf8ToBstr(text);
  }
};

// The tests use it as a temporary, as in Bstr("mail").value; it lives to the end of the full
// expression, so the string is still there while the called method runs.
struct Bstr {
  explicit Bstr(const std::string& text) : value(Utf8ToBstr(text)) {}
  ~Bstr() { SysFreeString(value); }
  BSTR value;
};

// Another type is shown by its number, so that a value of the wrong type fails a comparison with a
// readable text instead of being read as a string pointer.
std::string TextOf(const VARIANT& value) {
  return value.vt == VT_BSTR ? BstrToUtf8(value.bstrVal) : "<vt " + std::to_string(value.vt) + ">";
}

// The elements of a VT_ARRAY|VT_VARIANT as texts, of a byte array as its bytes.
std::vector<std::string> TextsOf(const VARIANT& value) {
  std::vector<std::string> texts;
  if (value.vt == (VT_ARRAY | VT_UI1)) {
    void* data = nullptr;
    SafeArrayAccessData(value.parray, &data);
    // The length is passed because the bytes may contain zeros: FF 00 10 must give a string of
    // three bytes, not one.
    texts.emplace_back(static_cast<const char*>(data), value.parray->rgsabound[0].cElements);
    // Access locks the array, and COM does not destroy a locked one, so each access here is paired
    // with its release before the owner clears the value.
    SafeArrayUnaccessData(value.parray);
    return texts;
  }
  // A single value gives a list of one, so tests compare attributes with one value and with
  // several in the same way.
  if (value.vt != (VT_ARRAY | VT_VARIANT)) return {TextOf(value)};
  void* data = nullptr;
  SafeArrayAccessData(value.parray, &data);
  for (uint32_t i = 0; i < value.parray->rgsabound[0].cElements; ++i) {
    texts.push_back(TextOf(static_cast<VARIANT*>(data)[i]));
  }
  SafeArrayUnaccessData(value.parray);
  return texts;
}

template <class Object, class Interface>
std::string Property(Object* object, HRESULT (Interface::*get)(BSTR*)) {
  // Stays null if the getter fails without storing anything, and SysFreeString accepts null, so
  // one path serves both outcomes.
  BSTR text = nullptr;
  const HRESULT hr = (object->*get)(&text);
  const std::string result = SUCCEEDED(hr) ? BstrToUtf8(text) : "<hr " + std::to_string(hr) + ">";
  SysFreeString(text);
  return result;
}

// Reads through GetEx when `ex` is set, otherwise through Get. A failure becomes a list holding
// the code as text, which lets a test expect a missing attribute with the same comparison as a
// value.
std::vector<std::string> Get(IADs* object, const char* name, bool ex = false) {
  Variant value;
  Bstr attribute(name);
  const HRESULT hr = ex ? object->GetEx(attribute.value, &value) : object->Get(attribute.value, &value);
  if (FAILED(hr)) return {"<hr " + std::to_string(hr) + ">"};
  return TextsOf(value);
}

std::string ErrorInfoText() {
  IErrorInfo* info = nullptr;
  // S_FALSE, COM's answer when there is no error object, is a success code, so the check is
  // against S_OK and not FAILED. Under COM's rules the call also takes the object off the thread,
  // leaving the caller to release it.
  if (GetErrorInfo(0, &info) != S_OK) return "";
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::string description = BstrToSystemText(text);
  SysFreeString(text);
  info->Release();
  return description;
}

// Each test has a server of its own, so that what one writes no other reads.
class LdapProvider : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a server that did not start is
  // reported once, with its own problem text.
  void SetUp() override { ASSERT_NE(server_.port(), 0) << server_.Problem(); }

  // The object is inserted as it stands, so a slash inside a DN must already be escaped by the
  // caller.
  std::string Path(const std::string& object) const { return "LDAP://" + server_.Server() + "/" + object; }
  template <class Interface = IADs>
  static HRESULT Open(const std::string& path, ComPtr<Interface>& object, const char* user = nullptr,
                      const char* password = nullptr, const IID& iid = IID_IADs) {
    // The wide strings are named so that the pointers taken from them below stay valid during the
    // call. The interface type and `iid` must agree, because the result is stored through a cast:
    // a caller wanting IADsClass passes IID_IADsClass too.
    const std::u16string wide_user = user ? Wide(user) : u"";
    const std::u16string wide_password = password ? Wide(password) : u"";
    // A missing user or password is passed on as null, not as an empty string, so opening without
    // credentials stays distinct from opening with empty ones.
    return ADsOpenObject(Wide(path).c_str(), user ? wide_user.c_str() : nullptr,
                         password ? wide_password.c_str() : nullptr, 0, iid,
                         reinterpret_cast<void**>(object.Receive()));
  }

  SlapdServer server_;
};

TEST_F(LdapProvider, ReadsAnEntryByItsPath) {
  ComPtr<IADs> alice;
  ASSERT_EQ(ADsGetObject(Wide(Path(kAlice)).c_str(), IID_IADs, reinterpret_cast<void**>(alice.Receive())), S_OK);
  EXPECT_EQ(Property(alice.get(), &IADs::get_Name), "cn=alice");
  EXPECT_EQ(Property(alice.get(), &IADs::get_Class), "inetOrgPerson");
  EXPECT_EQ(Property(alice.get(), &IADs::get_GUID), "3f6c2b1e5d7a4c8e9b102a4d6e8f0c11");
  EXPECT_EQ(Property(alice.get(), &IADs::get_ADsPath), Path(kAlice));
  EXPECT_EQ(Property(alice.get(), &IADs::get_Parent), Path("ou=people,dc=example,dc=org"));
  EXPECT_EQ(Property(alice.get(), &IADs::get_Schema), Path("schema/inetOrgPerson"));
  EXPECT_EQ(Get(alice.get(), "mail"), std::vector<std::string>{"alice@example.org"});
  // The attribute is asked for in capitals: its name is matched without regard to case.
  EXPECT_EQ(Get(alice.get(), "MAIL", true), std::vector<std::string>{"alice@example.org"});
  EXPECT_EQ(Get(alice.get(), "telephoneNumber"), (std::vector<std::string>{"+1 555 0100", "+1 555 0101"}));
  // The entry has no description yet; the writing test adds one and later clears it to come back
  // to this same failure.
  EXPECT_EQ(Get(alice.get(), "description"), std::vector<std::string>{"<hr " + std::to_string(E_ADS_PROPERTY_NOT_FOUND) + ">"});

  ComPtr<IADs> slash;
  ASSERT_EQ(Open(Path("cn=a\\/b,ou=people,dc=example,dc=org"), slash), S_OK);
  EXPECT_EQ(Get(slash.get(), "mail"), std::vector<std::string>{"slash@example.org"});
  // The path read back carries the escape again, so it can be used to open the entry once more.
  EXPECT_EQ(Property(slash.get(), &IADs::get_ADsPath), Path("cn=a\\/b,ou=people,dc=example,dc=org"));

  ComPtr<IADs> root;
  ASSERT_EQ(Open(Path("rootDSE"), root), S_OK);
  EXPECT_EQ(Get(root.get(), "namingContexts"), std::vector<std::string>{"dc=example,dc=org"});
  ComPtr<IADs> context;
  // A path with a server alone opens the naming context, the one DN that the root DSE listed
  // above.
  ASSERT_EQ(Open("LDAP://" + server_.Server(), context), S_OK);
  EXPECT_EQ(Property(context.get(), &IADs::get_ADsPath), Path("dc=example,dc=org"));
  // The parent is the DN less its first component, even here, where it lies above the server's
  // naming context.
  EXPECT_EQ(Property(context.get(), &IADs::get_Parent), Path("dc=org"));
}

TEST_F(LdapProvider, ReadsTheSchemaClassOfAnEntry) {
  ComPtr<IADsClass> klass;
  // Asked for in lower case; the name read below comes back in the schema's own spelling.
  ASSERT_EQ(Open(Path("schema/inetorgperson"), klass, nullptr, nullptr, IID_IADsClass), S_OK);
  EXPECT_EQ(Property(klass.get(), &IADsClass::get_PrimaryInterface), GuidToText(IID_IADs));
  EXPECT_EQ(Property(klass.get(), &IADsClass::get_Name), "inetOrgPerson");
  EXPECT_EQ(Property(klass.get(), &IADsClass::get_Class), "Class");
  EXPECT_EQ(Property(klass.get(), &IADsClass::get_Parent), Path("schema"));
  EXPECT_EQ(Get(klass.get(), "governsID"), std::vector<std::string>{"2.16.840.1.113730.3.2.2"});
  EXPECT_EQ(Get(klass.get(), "subClassOf"), std::vector<std::string>{"organizationalPerson"});
  Variant mandatory;
  Variant optional;
  ASSERT_EQ(klass->get_MandatoryProperties(&mandatory), S_OK);
  ASSERT_EQ(klass->get_OptionalProperties(&optional), S_OK);
  // Inherited from person and top.
  EXPECT_EQ(TextsOf(mandatory), (std::vector<std::string>{"sn", "cn", "objectClass"}));
  // The optional list is checked for two members only, not for its full content or order.
  const std::vector<std::string> may = TextsOf(optional);
  EXPECT_NE(std::find(may.begin(), may.end(), "mail"), may.end());
  EXPECT_NE(std::find(may.begin(), may.end(), "telephoneNumber"), may.end());
  EXPECT_EQ(klass->SetInfo(), E_ACCESSDENIED);

  ComPtr<IADs> unknown;
  // The name is well formed, so it gets past the path parser and fails at the lookup; a malformed
  // class name gives E_ADS_BAD_PATHNAME instead.
  EXPECT_EQ(Open(Path("schema/noSuchClass"), unknown), E_ADS_UNKNOWN_OBJECT);
}

TEST_F(LdapProvider, WritesChangesInOneModificationAndReadsThemBack) {
  ComPtr<IADs> alice;
  // Opened with the administrator's credentials, which the SetInfo calls on this object need.
  ASSERT_EQ(Open(Path(kAlice), alice, kSlapdAdmin, kSlapdAdminPassword), S_OK);
  TextVariant mail("alice@new.example.org");
  TextVariant phone("+1 555 0102");
  TextVariant old_phone("+1 555 0100");
  // The two bytes C3 AB are one character in UTF-8, so this also checks the conversion to a BSTR
  // and back.
  TextVariant description("Zo\xC3\xAB's account");
  Variant audio;
  audio.vt = VT_ARRAY | VT_UI1;
  // The array belongs to `audio` from here on and is freed with it.
  audio.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
  void* bytes = nullptr;
  SafeArrayAccessData(audio.parray, &bytes);
  // Copied by count, since the middle byte is zero.
  std::copy_n("\xFF\x00\x10", 3, static_cast<char*>(bytes));
  SafeArrayUnaccessData(audio.parray);
  ASSERT_EQ(alice->Put(Bstr("mail").value, mail), S_OK);
  ASSERT_EQ(alice->PutEx(ADS_PROPERTY_APPEND, Bstr("telephoneNumber").value, phone), S_OK);
  // A second pending change to the same attribute must join the first, not replace it: from 0100
  // and 0101, appending 0102 and deleting 0100 leaves 0101 and 0102.
  ASSERT_EQ(alice->PutEx(ADS_PROPERTY_DELETE, Bstr("telephoneNumber").value, old_phone), S_OK);
  ASSERT_EQ(alice->Put(Bstr("description").value, description), S_OK);
  ASSERT_EQ(alice->Put(Bstr("audio").value, audio), S_OK);
  EXPECT_EQ(Get(alice.get(), "mail"), std::vector<std::string>{"alice@new.example.org"});  // the cache, before SetInfo
  ASSERT_EQ(alice->SetInfo(), S_OK);

  ComPtr<IADs> reread;
  // A new object, so the values below come from the server and not from the cache that the Put
  // calls filled.
  ASSERT_EQ(Open(Path(kAlice), reread), S_OK);
  EXPECT_EQ(Get(reread.get(), "mail"), std::vector<std::string>{"alice@new.example.org"});
  EXPECT_EQ(Get(reread.get(), "telephoneNumber"), (std::vector<std::string>{"+1 555 0101", "+1 555 0102"}));
  EXPECT_EQ(Get(reread.get(), "description"), std::vector<std::string>{"Zo\xC3\xAB's account"});
  // The explicit length keeps the whole value; built from the literal alone, the string would end
  // at the zero byte.
  EXPECT_EQ(Get(reread.get(), "audio"), std::vector<std::string>{std::string("\xFF\x00\x10", 3)});

  // Clearing needs no value, so an empty Variant fills the parameter.
  ASSERT_EQ(alice->PutEx(ADS_PROPERTY_CLEAR, Bstr("description").value, Variant()), S_OK);
  ASSERT_EQ(alice->SetInfo(), S_OK);
  // This object still caches the description read above; GetInfo fetches the entry again.
  ASSERT_EQ(reread->GetInfo(), S_OK);
  EXPECT_EQ(Get(reread.get(), "description"), std::vector<std::string>{"<hr " + std::to_string(E_ADS_PROPERTY_NOT_FOUND) + ">"});

  // Without credentials the server refuses, and nothing changes.
  ASSERT_EQ(reread->Put(Bstr("mail").value, phone), S_OK);
  // The Put before it succeeds because it changes only the cache; the refusal comes when SetInfo
  // sends the change.
  EXPECT_EQ(reread->SetInfo(), E_ACCESSDENIED);
  ComPtr<IADs> unchanged;
  // Opened afresh, because the refused object's own cache may still hold the phone number put
  // there as mail.
  ASSERT_EQ(Open(Path(kAlice), unchanged), S_OK);
  EXPECT_EQ(Get(unchanged.get(), "mail"), std::vector<std::string>{"alice@new.example.org"});
  // 7 is none of ADSI's property operations, and PutEx itself refuses it, before any SetInfo.
  EXPECT_EQ(alice->PutEx(7, Bstr("mail").value, mail), E_ADS_BAD_PARAMETER);
}

TEST_F(LdapProvider, AnswersFailuresWithTheirCodes) {
  RefusingPort down;
  const std::string down_path = "LDAP://127.0.0.1:" + std::to_string(down.port()) + "/" + kAlice;
  struct FailureCase {
    // A string, not a literal, because the server's port is known only at run time.
    std::string path;
    const char* user;
    const char* password;
    HRESULT expected;
    const char* error_info;  // part of the error information left, or ""
  };
  // The rows cover an absent entry, a server that cannot be reached, a wrong password, names that
  // look like filters, malformed paths and other providers. The last row names an entry that
  // exists and differs only in "ldap:" for "LDAP:", so the provider's name is matched by case.
  const FailureCase cases[] = {
      {Path("cn=carol,ou=people,dc=example,dc=org"), nullptr, nullptr, Hr(0x80072030), ""},
      {down_path, nullptr, nullptr, Hr(0x8007203A), ""},
      {Path(kAlice), kSlapdAdmin, "wrong", Hr(0x8007052E), ""},
      // DNs that would find alice as search filters find nothing as names.
      {Path("cn=*,ou=people,dc=example,dc=org"), nullptr, nullptr, Hr(0x80072030), ""},
      {Path("cn=ali*,ou=people,dc=example,dc=org"), nullptr, nullptr, Hr(0x80072030), ""},
      {Path("cn=alice)(cn=*,ou=people,dc=example,dc=org"), nullptr, nullptr, Hr(0x80072030), ""},
      {Path("cn=alice,ou=people,dc=example,dc=org)(|(cn=*"), nullptr, nullptr, Hr(0x80072030), ""},
      {Path("schema/inetOrgPerson)(objectClass=*"), nullptr, nullptr, E_ADS_BAD_PATHNAME, ""},
      {"LDAP://127.0.0.1 127.0.0.2/dc=example,dc=org", nullptr, nullptr, E_ADS_BAD_PATHNAME, ""},
      {"WinNT://WORKGROUP/alice,user", nullptr, nullptr, E_NOTIMPL, "\"WinNT:\" exists only on Windows."},
      {"GC://dc=example,dc=org", nullptr, nullptr, E_NOTIMPL, "\"GC:\" exists only on Windows"},
      {"ldap://" + server_.Server() + "/" + kAlice, nullptr, nullptr, MK_E_SYNTAX, "\"ldap:\" names no ADSI provider"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.path);
    ComPtr<IADs> object;
    EXPECT_EQ(Open(c.path, object, c.user, c.password), c.expected);
    // A failed open must leave the pointer null, whatever the reason.
    EXPECT_FALSE(object);
    // Read in each row, which also takes the text away so that it cannot show up in the next one.
    const std::string info = ErrorInfoText();
    if (*c.error_info) {
      EXPECT_NE(info.find(c.error_info), std::string::npos) << info;
    } else {
      // An empty expectation is a check too: these failures must leave no error information
      // behind.
      EXPECT_EQ(info, "");
    }
  }
}

}  // namespace
