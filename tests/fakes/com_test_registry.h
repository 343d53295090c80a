// The registry of the COM tests: a store whose admin file names the test
// library's interfaces under HKEY_CLASSES_ROOT\Interface (ITest with its
// name, IPeer without a default value, IBase not at all, IXMLThing of the
// second library) and registers the library file under
// HKEY_CLASSES_ROOT\TypeLib\{LIBID} as versions 1.0 and 1.3.
// InstallTestRegistry installs it for the process, once; the library file
// and the store stay until the process ends.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/registry/registry_store.h"
#include "tests/fakes/com_test_library.h"

namespace com_test {

inline std::string LibraryFilePath() { return testing::TempDir() + "/ktest_" + std::to_string(getpid()) + ".tlb"; }

inline void InstallTestRegistry() {
  static platform::RegistryStore* store = [] {
    const std::string library = LibraryFilePath();
    std::ofstream(library) << kLibraryText;
    const std::string config = testing::TempDir() + "/ktest_" + std::to_string(getpid()) + ".reg";
    std::ofstream(config) << "Windows Registry Editor Version 5.00\n\n"
                          << "[HKEY_CLASSES_ROOT\\Interface\\" << kTestIid << "]\n@=\"ITest\"\n\n"
                          << "[HKEY_CLASSES_ROOT\\Interface\\" << kPeerIid << "]\n\"Other\"=\"x\"\n\n"
                          << "[HKEY_CLASSES_ROOT\\Interface\\" << kXmlThingIid << "]\n@=\"IXMLThing\"\n\n"
                          << "[HKEY_CLASSES_ROOT\\TypeLib\\" << kLibraryId << "\\1.0\\0\\win32]\n@=\"" << library
                          << "\"\n\n"
                          << "[HKEY_CLASSES_ROOT\\TypeLib\\" << kLibraryId << "\\1.3\\0\\win32]\n@=\"" << library
                          << "\"\n";
    platform::RegistryPaths paths;
    paths.config = config;
    auto* made = new platform::RegistryStore(paths);
    platform::RegistryStore::SetDefault(made);
    return made;
  }();
  (void)store;
}

}  // namespace com_test
