/*
 * Checks that classes and type libraries registered in the process appear beneath
 * HKEY_CLASSES_ROOT next to keys read from a registry file. The first test writes a file, reads
 * the store once, registers a class and a library, and then reads the same store again, so both
 * freshness and precedence are visible. It next makes that store the default and loads the library
 * by its identifier and version. The second test loads a library by the bare file name it was
 * registered under.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/com/class_table.h"
#include "platform/com/guid_text.h"
#include "platform/com/type_library.h"
#include "platform/com/type_library_registry.h"
#include "platform/registry/registry_store.h"

namespace {

constexpr const char* kLibrary = R"(library View {5A1E0000-0000-4000-8000-0000000000D0} 2.10
interface IShown {5A1E0000-0000-4000-8000-0000000000D1} dispatch
  method 1 long Ping()
end
interface IOverridden {5A1E0000-0000-4000-8000-0000000000D2} dispatch
  method 1 long Ping()
end
)";

const CLSID kClass{0x5A1E0000, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0xD3}};

// The default value's text at `path` below HKEY_CLASSES_ROOT, "(none)" without one.
std::string DefaultAt(platform::RegistryStore& store, std::vector<std::string> path) {
  path.insert(path.begin(), "HKEY_CLASSES_ROOT");
  const platform::RegNode* key = store.Snapshot()->Find(path);
  const platform::RegValue* value = key ? key->FindValue("") : nullptr;
  if (!value) return "(none)";
  // Trailing NULs are stripped so that values compare equal whether or not their data carries a
  // terminator.
  std::string text = value->data;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

TEST(ComClassesRootView, ShowsRegistrationsBeneathTheFiles) {
  const std::string admin = testing::TempDir() + "/classes_root_view.reg";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the store reads it.
  std::ofstream(admin) << "Windows Registry Editor Version 5.00\n\n"
                       << "[HKEY_CLASSES_ROOT\\Interface\\{5A1E0000-0000-4000-8000-0000000000D2}]\n@=\"FromFile\"\n";
  platform::RegistryPaths paths;
  paths.config = admin;
  platform::RegistryStore store(paths);
  // This read comes before the registrations on purpose: a store that kept its first answer would
  // fail the checks below.
  EXPECT_EQ(DefaultAt(store, {"KTest.View", "CLSID"}), "(none)");

  ASSERT_TRUE(RegisterComClass({kClass, "KTest.View", nullptr}));
  ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadTypeLibFromText(kLibrary, library.Receive()), S_OK);
  ASSERT_EQ(RegisterTypeLib(library.get(), nullptr, nullptr), S_OK);

  const std::string clsid = GuidToText(kClass);
  EXPECT_EQ(DefaultAt(store, {"KTest.View", "CLSID"}), clsid) << "a registration after the first read is seen";
  EXPECT_EQ(DefaultAt(store, {"CLSID", clsid, "ProgID"}), "KTest.View");
  EXPECT_EQ(DefaultAt(store, {"Interface", "{5A1E0000-0000-4000-8000-0000000000D1}"}), "IShown");
  EXPECT_EQ(DefaultAt(store, {"Interface", "{5A1E0000-0000-4000-8000-0000000000D2}"}), "FromFile")
      << "the files win over the view";
  // The version key is written in hexadecimal, so the library's version 2.10 is found under "2.a".
  EXPECT_EQ(DefaultAt(store, {"TypeLib", "{5A1E0000-0000-4000-8000-0000000000D0}", "2.a", "0", "win32"}), "");

  GUID libid{};
  ParseGuidText("{5A1E0000-0000-4000-8000-0000000000D0}", libid);
  ComPtr<ITypeLib> found;
  // The store lives on this test's stack, so the default must be reset to null before the test
  // ends.
  platform::RegistryStore::SetDefault(&store);
  EXPECT_EQ(LoadRegTypeLib(libid, 2, 10, 0, found.Receive()), S_OK) << "a compiled-in library needs no file";
  EXPECT_EQ(found.get(), library.get());
  // Asking for minor version 9 is not satisfied by the registered 10.
  EXPECT_EQ(LoadRegTypeLib(libid, 2, 9, 0, found.Receive()), TYPE_E_LIBNOTREGISTERED);
  platform::RegistryStore::SetDefault(nullptr);
}

// A library the program carries, registered under a bare file name, is found
// by that name as Windows finds one in its system directory; a path with a
// directory still names a file.
TEST(ComClassesRootView, ABareFileNameFindsTheLibraryRegisteredUnderIt) {
  ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadTypeLibFromText(R"(library Carried {5A1E0000-0000-4000-8000-0000000000E0} 1.0
interface ICarried {5A1E0000-0000-4000-8000-0000000000E1} dispatch
  method 1 long Ping()
end
)",
                                library.Receive()),
            S_OK);
  ComPtr<ITypeLib> found;
  EXPECT_EQ(LoadTypeLib(u"carried.tlb", found.Receive()), TYPE_E_CANTLOADLIBRARY) << "not registered yet";
  ASSERT_EQ(RegisterTypeLib(library.get(), u"carried.tlb", nullptr), S_OK);
  EXPECT_EQ(LoadTypeLib(u"carried.tlb", found.Receive()), S_OK);
  EXPECT_EQ(found.get(), library.get());
  // The same name with a directory in front bypasses the registered name, and no such file exists
  // on disk.
  EXPECT_EQ(LoadTypeLib(u"./carried.tlb", found.Receive()), TYPE_E_CANTLOADLIBRARY);
}

}  // namespace
