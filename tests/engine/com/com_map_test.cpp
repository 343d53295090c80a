/*
 * Checks the application's COM map from the outside: the page its cache layer prints, the probe
 * for MSXML classes, lookups and calls from several threads, and what a flush leaves behind. SetUp
 * installs the test registry and then the test classes, so a ProgID or identifier can be looked up
 * and an object created from the class it gives. The two page tests install the cache layer
 * themselves, copy the page into a string and take the layer away again with
 * InstallComCache(nullptr).
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/com/com_map.h"
#include "engine/com/gcom_obj_instance.h"
#include "engine/foundation/codecs/guid.h"
#include "engine/core/comlayer/com_cache_layer.h"
#include "engine/values/model/zen_list.h"
#include "tests/fakes/com_test_class.h"
#include "tests/fakes/com_test_registry.h"

namespace {

class ComMapKeys : public testing::Test {
 protected:
  void SetUp() override {
    com_test::InstallTestRegistry();
    com_test::RegisterTestClasses();
  }
  // A reference, not a copy, so an alias registered through it appears on the page that the cache
  // layer prints.
  ComMap& map_ = ApplicationComMap();
};

TEST_F(ComMapKeys, PageShowsEntitiesAndAliasesEscaped) {
  const refptr<GComObjInstance> object = map_.FindCOMClass("KTest.Object")->CreateInstance(CLSCTX_INPROC_SERVER);
  // Alias keys fold to upper case: the page must show this one as a capital B and X with its
  // brackets escaped. The next line's spelling is therefore the same key, and the entry must still
  // point to kTestIid, not to the peer.
  map_.RegisterCOMAlias("<b>x</b>", &object->GetClass());
  map_.RegisterCOMAlias("<B>X</B>", map_.FindCOMClass(com_test::kPeerIid).get());  // taken: the first stays
  InstallComCacheLayer();
  const std::string page = ComCache()->DisplayCOMCache().str();
  // With position 0, rfind can match only at the very start, so this tests a prefix.
  EXPECT_EQ(page.rfind("Hash has ", 0), 0u) << page;
  EXPECT_NE(page.find("    'KTEST.OBJECT' points to " + std::string(com_test::kTestIid) + "\n"), std::string::npos)
      << page;
  EXPECT_NE(page.find(std::string(" ") + com_test::kTestIid + " (ITest) (idle for "), std::string::npos) << page;
  EXPECT_NE(page.find(std::string(" ") + com_test::kLibraryId + " (type library with 3 enums)\n"), std::string::npos)
      << page;
  EXPECT_NE(page.find("    '&lt;B&gt;X&lt;/B&gt;' points to " + std::string(com_test::kTestIid)), std::string::npos)
      << page;
  EXPECT_EQ(page.find("<b>"), std::string::npos) << "no key becomes markup";
  EXPECT_EQ(page.substr(page.size() - 15), "--END--\n</pre>\n");
  InstallComCache(nullptr);
}

// A class not yet read from its type information has no identifier yet: it
// is shown under the ProgID it was asked by, and its CLSID points there.
TEST_F(ComMapKeys, PageShowsAClassNotYetReadUnderItsProgId) {
  // A fresh CLSID keeps this class apart from the ones SetUp registered.
  GUID clsid{};
  CoCreateGuid(&clsid);
  RegisterComClass({clsid, "KTest.Unread", [](const IID& iid, void** object) {
                      return com_test::MakeObject(nullptr, iid, object);
                    }});
  // Only the lookup is made and no object is created, so the page shows empty parentheses where an
  // interface name would stand.
  const refptr<GComClass> unread = map_.FindCOMClass("KTest.Unread");
  InstallComCacheLayer();
  const std::string page = ComCache()->DisplayCOMCache().str();
  InstallComCache(nullptr);
  EXPECT_NE(page.find(" KTest.Unread () (idle for "), std::string::npos) << page;
  EXPECT_NE(page.find("    '" + ClsidToString(clsid).str() + "' points to KTEST.UNREAD\n"), std::string::npos) << page;
  EXPECT_EQ(page.find("points to \n"), std::string::npos) << page;
}

TEST_F(ComMapKeys, ProbesTheNewestMsxmlVersion) {
  for (const char* prog_id : {"Msxml2.DOMDocument.3.0", "Msxml2.FreeThreadedDOMDocument.3.0"}) {
    GUID clsid{};
    CoCreateGuid(&clsid);
    RegisterComClass({clsid, prog_id, [](const IID& iid, void** object) {
                        return com_test::MakeObject(nullptr, iid, object);
                      }});
  }
  // Both names are registered with the ending .3.0 only, so the short name must come back as the
  // full ProgID of that version, and the map must report 3.
  const refptr<GComClass> document = map_.FindMSXMLClass("FreeThreadedDOMDocument");
  ASSERT_TRUE(document);
  EXPECT_EQ(document->GetProgId().str(), "Msxml2.FreeThreadedDOMDocument.3.0");
  EXPECT_TRUE(document->IsMsxml());
  EXPECT_EQ(map_.GetMSXMLVersion(), 3);
}

// Eight threads create objects and call them while the map fills; run under
// the thread sanitizer (make sanitize SANITIZE=thread) this finds races.
TEST_F(ComMapKeys, ThreadsCreateAndCallAtOnce) {
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized later; each thread writes only its own element,
  // so the sums need no lock.
  std::vector<int> sums(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // The parity of i + t makes neighbouring threads use different classes in the same round.
        // Each thread gets 25 rounds of either kind, and each round adds 2, which makes 100.
        const char* prog_id = (i + t) % 2 == 0 ? "KTest.Object" : "KTest.Bare";
        const refptr<GComObjInstance> object = map_.FindCOMClass(prog_id)->CreateInstance(CLSCTX_INPROC_SERVER);
        ZenItem arguments;
        arguments.SetList();
        ZenItem one(1.0, 0);
        arguments.AddToList(&one, nullptr, true);
        arguments.AddToList(&one, nullptr, true);
        ZenItem result;
        const char* method = (i + t) % 2 == 0 ? "Add" : "Echo";
        const refptr<ZenItem> value = object->CallMethod(result, method, arguments);
        sums[t] += static_cast<int>(value->GetNumber());
        // Property reads fill and read the class's kept readers at once.
        if (refptr<ZenItemData> constant = object->GetProperty("clrred")) sums[t] += 0;
        if (refptr<ZenItemData> size = object->GetProperty("Size")) sums[t] += 0;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int sum : sums) EXPECT_EQ(sum, 100) << "Add(1, 1) and Echo(1, 1) both answer 2";
}

TEST_F(ComMapKeys, FlushForgetsEverythingAndUnloads) {
  // This reference keeps the class alive after the map has dropped it, so its unloaded state can
  // be looked at: no library and an empty method list.
  const refptr<GComClass> test = map_.FindCOMClass(com_test::kTestIid);
  ASSERT_GT(map_.Count(), 0u);
  map_.FlushCOMEntities();
  EXPECT_EQ(map_.Count(), 0u);
  EXPECT_FALSE(test->GetTypeLib()) << "unloaded: the references between entities are gone";
  ZenItem list;
  test->ListMethods(list, false);
  EXPECT_EQ(list.GetListCount(), 0);
}

}  // namespace
