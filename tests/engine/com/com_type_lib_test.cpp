/*
 * Checks how the COM map reads type libraries: which constants it keeps, how the interfaces become
 * classes, and what happens when reading fails halfway. Libraries are parsed from text and handed
 * to FindCOMLibrary, which enters them and their interfaces in the application's map; the tests
 * then look the classes up there by identifier or by library and interface name. BrokenLibrary
 * supplies the failing case, with a valid identifier but no readable descriptions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/com/com_map.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "platform/com/guid_text.h"
#include "platform/com/type_library.h"
#include "tests/engine/com/com_listed.h"
#include "tests/fakes/com_test_class.h"
#include "tests/fakes/com_test_registry.h"

namespace {

using com_test::Listed;

ComPtr<ITypeLib> Load(const char* text) {
  ComPtr<ITypeLib> library;
  // Receive() offers the empty pointer for the loader to fill; a failed load is reported here
  // without ending the test.
  EXPECT_EQ(LoadTypeLibFromText(text, library.Receive()), S_OK);
  return library;
}

// A library whose descriptions cannot be had.
class BrokenLibrary : public RefCounted<ITypeLib> {
 public:
  HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
  // Must not be 0: the count makes the reader ask for a description, and that request is what
  // fails.
  uint32_t GetTypeInfoCount() override { return 2; }
  HRESULT GetTypeInfo(uint32_t, ITypeInfo**) override { return E_OUTOFMEMORY; }
  HRESULT GetTypeInfoOfGuid(const GUID&, ITypeInfo**) override { return E_OUTOFMEMORY; }
  HRESULT GetLibAttr(TLIBATTR** attributes) override {
    // The library needs an identifier of its own so that the map can enter it before the reading
    // fails, and find it again later.
    ParseGuidText("{5A1E0000-0000-4000-8000-000000000003}", attributes_.guid);
    *attributes = &attributes_;
    return S_OK;
  }
  // Nothing to free, because the attributes handed out are a member and live as long as the
  // library.
  void ReleaseTLibAttr(TLIBATTR*) override {}
  HRESULT GetDocumentation(int32_t, BSTR*, BSTR*, uint32_t*, BSTR*) override { return E_NOTIMPL; }

 private:
  TLIBATTR attributes_{};
};

class ComTypeLibConstants : public testing::Test {
 protected:
  void SetUp() override {
    com_test::InstallTestRegistry();
    library_ = ApplicationComMap().FindCOMLibrary(com_test::TestLibrary(), nullptr);
    // A fatal failure in SetUp keeps the test body from running, so the tests may use library_
    // without checking it.
    ASSERT_TRUE(library_);
  }
  refptr<GComTypeLib> library_;
};

TEST_F(ComTypeLibConstants, OneEntryPerNameInAnyCaseTheLastReadWins) {
  const struct {
    const char* name;
    const char* value;  // "" when absent
  } cases[] = {
      {"clrRed", "11"}, {"CLRRED", "11"}, {"clrgreen", "22"}, {"shpCircle", "5"},
      {"shpHidden", ""}, {"secKey", ""},  {"Answer", ""},     {"nothing", ""},
  };
  for (const auto& row : cases) {
    const refptr<ZenItem> found = library_->FindConstant(row.name);
    // A missing constant becomes an empty string here, which lets one comparison cover rows with
    // and without a value.
    EXPECT_EQ(found ? std::string(found->GetString()) : std::string(), row.value) << row.name;
  }
  ZenItem list;
  library_->ListConstants(list, true);
  EXPECT_EQ(Listed(list), "CLRRED = 11|CLRGREEN = 22|SHPCIRCLE = 5");
  library_->ListConstants(list, false);
  EXPECT_EQ(Listed(list), "CLRRED|CLRGREEN|SHPCIRCLE");
  const std::string line = library_->Display().str();
  // The first three characters of the line are left open; the rest must match exactly.
  EXPECT_EQ(line.substr(3), std::string(" ") + com_test::kLibraryId + " (type library with 3 enums)\n")
      << "the number counts constants";
}

TEST_F(ComTypeLibConstants, LoadsOnceAndReadsEachInterfaceOnce) {
  // Load() builds a second library object from the same text, so the pointers differ and the map
  // has to recognise it by its identifier.
  EXPECT_EQ(ApplicationComMap().FindCOMLibrary(Load(com_test::kLibraryText).get(), nullptr).get(), library_.get())
      << "a library already in the map is not read again";
  const refptr<GComClass> test = ApplicationComMap().FindCOMClass(com_test::kTestIid);
  const refptr<GComClass> peer = ApplicationComMap().FindCOMClass(com_test::kPeerIid);
  ZenItem list;
  test->ListMethods(list, false);
  // Equal first and last positions mean that Add is listed just once.
  EXPECT_EQ(Listed(list).find("Add|"), Listed(list).rfind("Add|")) << Listed(list);
  peer->ListProperties(list, false);
  EXPECT_EQ(Listed(list), "Owner");
  EXPECT_EQ(test->GetTypeLib().get(), library_.get());
  EXPECT_EQ(ApplicationComMap().FindCOMClass(com_test::kLibraryId), nullptr) << "a LIBID is no class";
}

TEST_F(ComTypeLibConstants, LibraryWithoutEnumsAndWithAName) {
  // The name given here becomes a prefix: the interface is then found as library name, two colons
  // and interface name, in any case. SetUp passes null and finds its classes by identifier.
  const refptr<GComTypeLib> second = ApplicationComMap().FindCOMLibrary(Load(com_test::kSecondLibraryText).get(),
                                                                         "KLIB2");
  EXPECT_EQ(second->FindConstant("x"), nullptr);
  ZenItem list;
  second->ListConstants(list, true);
  EXPECT_EQ(list.GetListCount(), 0);
  EXPECT_NE(second->Display().str().find("(type library with 0 enums)"), std::string::npos);
  const refptr<GComClass> thing = ApplicationComMap().FindCOMClass("klib2::ixmlthing");
  ASSERT_TRUE(thing) << "known under the library's name and the interface's";
  EXPECT_EQ(thing->GetName().str(), com_test::kXmlThingIid);
  EXPECT_TRUE(thing->IsMsxml()) << "an interface name beginning with IXML";
  EXPECT_FALSE(ApplicationComMap().FindCOMClass(com_test::kTestIid)->IsMsxml());
}

TEST_F(ComTypeLibConstants, FailedDescriptionRaisesAndKeepsTheLibrary) {
  ComPtr<BrokenLibrary> broken = ComPtr<BrokenLibrary>::Attach(new BrokenLibrary);
  try {
    ApplicationComMap().FindCOMLibrary(broken.get(), nullptr);
    ADD_FAILURE() << "no error";
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> owned(raised);
    const GErrMsg& error = *raised->GetError();
    EXPECT_EQ(error.GetCode().str(), "S017");
    EXPECT_EQ(error.Attributes().Find("winfunc")->text.str(), "ITypeLib::GetTypeInfo");
    // This is E_OUTOFMEMORY, the code GetTypeInfo of the broken library returns, carried unchanged
    // into the error.
    EXPECT_EQ(error.Attributes().Find("resultcode")->text.str(), "0x8007000E");
  }
  // The second lookup finds the entry left by the first and does not read the descriptions again.
  // It stands outside the try block, so another exception would fail the test.
  EXPECT_TRUE(ApplicationComMap().FindCOMLibrary(broken.get(), nullptr)) << "what was read stays in the map";
}

}  // namespace
