/*
 * Registers one small class for the whole suite and looks it up by ProgID, by CLSID and through
 * object creation. The registration runs once before the fixture's tests, which then only read the
 * table, apart from one attempt to register a taken ProgID. A last test, outside the fixture,
 * checks the text form of freshly made GUIDs.
 */
#include <gtest/gtest.h>

#include "platform/com/class_table.h"
#include "platform/com/guid_text.h"
#include "platform/com/variant.h"

namespace {

class Plain : public RefCounted<IUnknown> {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    // The caller receives a reference of its own, which outlives the creator's ComPtr.
    AddRef();
    *object = this;
    return S_OK;
  }
};

const CLSID kPlainId{0x5A1E0000, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x99}};

// Classes stay registered for the process, as the engine's do.
class ComClassTable : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(RegisterComClass({kPlainId, "KTest.Plain", [](const IID& iid, void** object) {
                                    ComPtr<Plain> made = ComPtr<Plain>::Attach(new Plain);
                                    return made->QueryInterface(iid, object);
                                  }}));
  }
};

TEST_F(ComClassTable, ResolvesProgIdsWithoutRegardToCase) {
  CLSID found{};
  EXPECT_EQ(CLSIDFromProgID(u"ktest.PLAIN", &found), S_OK);
  EXPECT_EQ(found, kPlainId);
  EXPECT_EQ(CLSIDFromProgID(u"KTest.Missing", &found), CO_E_CLASSSTRING);
  char16_t* prog_id = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kPlainId, &prog_id), S_OK);
  EXPECT_EQ(std::u16string(prog_id), u"KTest.Plain");
  CoTaskMemFree(prog_id);
  EXPECT_EQ(ProgIDFromCLSID(GUID_NULL, &prog_id), REGDB_E_CLASSNOTREG);
  // The name differs from the registered one only in case, so uniqueness ignores case just as
  // lookup does.
  EXPECT_FALSE(RegisterComClass({GUID_NULL, "ktest.plain", nullptr})) << "a ProgID is taken once";
  EXPECT_EQ(CLSIDFromString(u"KTest.Plain", &found), CO_E_CLASSSTRING);
  EXPECT_EQ(IIDFromString(u"{5A1E0000", &found), CO_E_IIDSTRING);
}

TEST_F(ComClassTable, CreatesInProcessOnly) {
  ComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(kPlainId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)object.Receive()), S_OK);
  EXPECT_TRUE(object);
  // The pointer still holds the object from the first call; the final check shows that refused
  // creations leave it empty.
  EXPECT_EQ(CoCreateInstance(kPlainId, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, (void**)object.Receive()),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(GUID_NULL, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)object.Receive()),
            REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(object);
}

TEST_F(ComClassTable, NoObjectRuns) {
  ComPtr<IUnknown> found;
  EXPECT_EQ(GetActiveObject(kPlainId, nullptr, found.Receive()), MK_E_UNAVAILABLE);
  EXPECT_FALSE(found);
}

TEST(ComGuidText, MakesRandomVersionFourGuids) {
  GUID first{}, second{};
  ASSERT_EQ(CoCreateGuid(&first), S_OK);
  ASSERT_EQ(CoCreateGuid(&second), S_OK);
  EXPECT_NE(first, second);
  const std::string text = GuidToText(first);
  // The text starts with a brace, so index 15 is the first digit of the third group and index 20
  // the first digit of the fourth.
  EXPECT_EQ(text[15], '4');
  EXPECT_NE(std::string("89AB").find(text[20]), std::string::npos);
}

}  // namespace
