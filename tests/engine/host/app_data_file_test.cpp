// Packaged application data files made by the test writer, read into an
// object cache with the engine's table of classes: the versions, the
// information record, the dispatch by class name, what is kept, and the
// damaged files, each refused with C005 and a detail that says why.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "engine/foundation/settings/gsettings.h"
#include "engine/host/host_layers.h"
#include "engine/objects/translation/translation_table.h"
#include "engine/objects/xmlmodels/xml_model.h"
#include "engine/pages/components/component_registry.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/pages/rawfiles/graw_file.h"
#include "engine/pages/xmlfiles/gxml_file.h"
#include "platform/msxml/msxml_classes.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"
#include "tests/fakes/app_data_file.h"
#include "tests/fakes/raised_error.h"

namespace {

// Builds data files in memory, writes them to disk and reads them into an object cache, then looks
// at the cache and at what the read handed back. A test fills a ::AppDataFile, turns it into bytes
// with a key and passes them to Read, which returns a refusal as an object instead of letting it
// escape. The writer needs its leading :: because the fixture has the same name. Tests that first
// load objects from sources read the file into a second cache, so that what they find there can
// only come from the file.
class AppDataFile : public ObjectCacheTestBase {
 protected:
  // Runs anew for each test, so both registrations have to bear being repeated in one process. The
  // last assignment makes cache_ the application cache until a test puts another in its place.
  AppDataFile() {
    InstallEngineHostLayers();
    RegisterMsxmlClasses();
    environment_.application_cache = &cache_;
  }

  // Reads `bytes` as the data file; the failure, null when it read.
  std::unique_ptr<GFatalExc> Read(const std::string& bytes, const std::string& key = kDefaultDataFileKey) {
    const std::string path = dir_.Write("app.wad", bytes);
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    // contents_ is assigned only when the read returns, so after a refusal it still holds the
    // result of the read before. The descriptor stays with the caller and is closed on both paths,
    // since CatchRaised returns either way.
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { contents_ = cache_.Read(fd, GStr(key.c_str())); });
    close(fd);
    return raised;
  }
  // The record of an object made from nothing but a name. The cacheable value serves to tell two
  // records of one name apart, as the test with "dup" does.
  static std::string Plain(const char* name, int cacheable = 1) {
    const refptr<CachedObject> object = new CachedObject(name, nullptr);
    object->SetCacheable(cacheable);
    return RecordOf(*object);
  }
  // Null when the name is not in the cache or its object is not a CachedObject, so a caller must
  // check before using it.
  refptr<CachedObject> Cached(const char* name) {
    return refptr<CachedObject>(dynamic_cast<CachedObject*>(cache_.GetObj(name, nullptr, nullptr, true).get()));
  }

  AppDataContents contents_;
};

TEST_F(AppDataFile, TheOldestAndNewestVersionsLoadWithTheirInformation) {
  // The two ends of the accepted range; 19 and 35 are refused in the next test. Both rounds fill
  // the same cache_, hence a name for each, or the second lookup could be met by the object of the
  // first.
  for (const int version : {20, 34}) {
    SCOPED_TRACE(version);
    ::AppDataFile file;
    file.version = version;
    file.Add("GCacheObj", Plain(version == 20 ? "old_table" : "new_table"));
    ASSERT_EQ(Read(file.Bytes(kDefaultDataFileKey)), nullptr);
    EXPECT_EQ(contents_.version, version);
    EXPECT_EQ(contents_.text.str(), file.header);
    const refptr<CachedObject> object = Cached(version == 20 ? "old_table" : "new_table");
    ASSERT_TRUE(object);
    EXPECT_FALSE(object->IsDirty()) << "read objects never load a source";
    EXPECT_TRUE(object->IsExpired());
  }
  // contents_ is now that of the last round, version 34, which the expected "34" below relies on.
  // Changing the order of the versions breaks this.
  ASSERT_TRUE(contents_.info);
  const struct {
    const char* name;
    const char* text;
  } members[] = {{"appname", "shop"}, {"build_host", "buildhost"}, {"build_user", "builder"},
                 {"wad_version", "34"}, {"strovane_version", "3.4.5"}};
  for (const auto& member : members) {
    const refptr<ZenItem> item = contents_.info->FindMember(member.name);
    ASSERT_TRUE(item) << member.name;
    EXPECT_STREQ(item->GetString(), member.text) << member.name;
  }
  const refptr<ZenItem> timestamp = contents_.info->FindMember("timestamp");
  ASSERT_TRUE(timestamp);
  EXPECT_EQ(timestamp->GetType(), ZEN_DATETIME);
  // The loop above compared this member as text, which would also pass for a string "34", so its
  // type is checked on its own.
  EXPECT_EQ(contents_.info->FindMember("wad_version")->GetType(), ZEN_NUMBER);

  ::AppDataFile old;
  old.version = 20;
  ASSERT_EQ(Read(old.Bytes(kDefaultDataFileKey)), nullptr);
  // The record is there but undefined: a user of it has to test its type, not just the pointer.
  ASSERT_TRUE(contents_.info);
  EXPECT_EQ(contents_.info->GetType(), ZEN_UNDEF) << "a version-20 file has no information record";
}

TEST_F(AppDataFile, DamagedFilesAreRefusedWithC005AndWhy) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; a case
    // changes only the writer it is given.
    void (*damage)(::AppDataFile&);
    const char* detail;  // the beginning of the detail text
    // The key for reading only. The file itself is written with the default key in every case.
    std::string key = kDefaultDataFileKey;
  };
  // A case spoils one thing and leaves the rest to the writer. An "x" after the header lands right
  // before the version, giving "x34@", which no longer reads as a number. A count of "2" with one
  // record and no tail runs out at object 2 of 2.
  const Case cases[] = {
      {"version 19", [](::AppDataFile& f) { f.version = 19; }, "Obsolete WAD-version found! Please create a newer WAD-file."},
      {"version 35", [](::AppDataFile& f) { f.version = 35; }, "Too new WAD-version found! Please update to use a newer DLL."},
      {"no version", [](::AppDataFile& f) { f.header += "x"; }, "Cannot read version info in WAD-file!"},
      {"no count", [](::AppDataFile& f) { f.count = "x"; }, "Cannot read object-count in WAD-file!"},
      {"negative count", [](::AppDataFile& f) { f.count = "-1"; }, "GCache::Read: Negative object count: -1"},
      {"count 0 without the end marker", [](::AppDataFile& f) { f.count = "0"; f.tail = "\n--WAD::END\n"; },
       "GCache::Read: Expected '--WAD::END--' got '--WAD::END'"},
      {"a class name in lower case", [](::AppDataFile& f) { f.Add("gcacheobj", Plain("t")); },
       "GCache::Read: Not a CacheObject: 'gcacheobj'"},
      {"a record cut short", [](::AppDataFile& f) { f.records = "GCacheObj:cut"; f.count = "1"; f.tail = ""; },
       "GCacheObj::Read: unexpected end of data"},
      {"more objects counted than written", [](::AppDataFile& f) { f.count = "2"; f.Add("GCacheObj", Plain("t")); f.tail = ""; },
       "GCache::Read: The file ends before object 2 of 2"},
      {"another key", [](::AppDataFile& f) { f.Add("GCacheObj", Plain("t")); },
       "GCache::Read: Damaged compressed data: zlib error", "another key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::AppDataFile file;
    c.damage(file);
    const std::unique_ptr<GFatalExc> raised = Read(file.Bytes(kDefaultDataFileKey), c.key);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetError()->GetCode().str(), "C005");
    // rfind from position 0 yields 0 only when the text starts with the detail, so a case may
    // leave out a varying end such as the zlib error number.
    EXPECT_EQ(raised->GetError()->GetDebugInfo().str().rfind(c.detail, 0), 0u) << raised->GetError()->GetDebugInfo().str();
  }
}

TEST_F(AppDataFile, ADamagedZlibStreamIsInvalidDataNamingTheZlibError) {
  ::AppDataFile file;
  for (int i = 0; i < 20; ++i) file.Add("GCacheObj", Plain(("t" + std::to_string(i)).c_str()));
  std::string bytes = file.Bytes(kDefaultDataFileKey);
  const size_t body = file.header.size() + 3;  // after "34@"
  // Changes one byte halfway through the body, leaving header and version intact so that the
  // reader gets as far as the compressed data. XOR with a nonzero value is sure to alter the byte.
  // The offset above counts on a version of two digits.
  bytes[body + (bytes.size() - body) / 2] ^= 0x5A;
  const std::unique_ptr<GFatalExc> raised = Read(bytes);
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode().str(), "C005") << "not a failed assertion";
  const std::string detail = raised->GetError()->GetDebugInfo().str();
  // -3 is zlib's Z_DATA_ERROR.
  EXPECT_EQ(detail.rfind("GCache::Read: Damaged compressed data: zlib error -3 (", 0), 0u) << detail;
}

TEST_F(AppDataFile, CountZeroDroppedClassesAndTheLastOfOneName) {
  ::AppDataFile empty;
  empty.count = "0";
  EXPECT_EQ(Read(empty.Bytes(kDefaultDataFileKey)), nullptr) << "no object, and the end marker";

  ::AppDataFile file;
  // Objects of these two classes are dropped, yet their records must be consumed to the end, or
  // the "dup" records after them could not be found.
  file.Add("GCParam", Plain("param"));
  file.Add("GCZulNode", Plain("/m.zul/a"));
  file.Add("GCacheObj", Plain("dup", 1));
  file.Add("GCacheObj", Plain("dup", 0));
  ASSERT_EQ(Read(file.Bytes(kDefaultDataFileKey)), nullptr);
  EXPECT_FALSE(Cached("param")) << "rebuilt at run time, never taken from the file";
  EXPECT_FALSE(Cached("/m.zul/a"));
  const refptr<CachedObject> dup = Cached("dup");
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->GetLoadState(), 0) << "the second record replaced the first";
}

TEST_F(AppDataFile, EveryClassOfTheTableRoundTripsAndCataloguesAreHandedBack) {
  WriteSource("style.css", "body { color: red }", kStart);
  WriteSource("data.xml", "<data><row id='1'/></data>", kStart);
  WriteSource("index.zml", "<zif cond=\"true\">yes</zif> $x", kStart);
  WriteSource("menu.xml", "<menu><item id='a' label='A'/></menu>", kStart);
  WriteSource("_components.xml", "<components><include id='foot' src='/index.zml'/></components>", kStart);

  static constexpr char kEntries[] = "1{H015.en\0Gone\0Nothing at $url\0}";
  // The length is passed because the entries contain zero bytes: built from the pointer alone, the
  // string would stop after "1{H015.en". The 1 subtracted is the literal's own closing zero.
  const std::string errors_record = Plain("errors") + std::string(kEntries, sizeof kEntries - 1);
  const refptr<CachedObject> translation = new cached::GCTranslation("translation");
  const refptr<ComponentRegistry> registry =
      new ComponentRegistry("/_components.xml", (dir_ / "src/_components.xml").c_str());
  registry->Flush();
  // The records are taken here, while cache_ is still the application cache. They serve twice, as
  // content of the file and as the expected text after reading.
  const struct {
    const char* class_name;
    const char* name;
    std::string record;
  } objects[] = {
      {"GRawFile", "/style.css", RecordOf(*GRawFile::Find(GStr("/style.css"), nullptr))},
      {"GXMLFile", "/data.xml", RecordOf(*GXMLFile::Find(GStr("/data.xml"), nullptr, nullptr))},
      {"GPageModel", "/index.zml", RecordOf(*GPageModel::Find(GStr("/index.zml"), nullptr))},
      {"XMLModel", "/menu.xml", RecordOf(*XMLModel::Find("/menu.xml", nullptr))},
      {"GCacheObj", "orders", Plain("orders")},
      {"GCErrors", "errors", errors_record},
      {"GCTranslation", "translation", RecordOf(*translation)},
      {"GCComponents", "/_components.xml", RecordOf(*registry)},
  };
  ::AppDataFile file;
  for (const auto& object : objects) file.Add(object.class_name, object.record);
  EngineCache fresh;
  environment_.application_cache = &fresh;
  const std::string path = dir_.Write("app.wad", file.Bytes(kDefaultDataFileKey));
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::unique_ptr<GFatalExc> raised = CatchRaised([&] { contents_ = fresh.Read(fd, GStr(kDefaultDataFileKey)); });
  close(fd);
  // The message is evaluated only when the assertion fails, so raised is not dereferenced while it
  // is null.
  ASSERT_EQ(raised, nullptr) << raised->GetError()->GetDebugInfo().str();

  for (const auto& object : objects) {
    SCOPED_TRACE(object.class_name);
    const refptr<GCacheObj> found = fresh.GetObj(object.name, nullptr, nullptr, true);
    auto* read = dynamic_cast<CachedObject*>(found.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(RecordOf(*read), object.record) << "written again, the record is the same";
  }
  // Compares addresses: the catalogue handed back is the very object in the cache, not a copy.
  EXPECT_EQ(dynamic_cast<GCacheObj*>(contents_.errors.get()), fresh.GetObj("errors", nullptr, nullptr, true).get());
  EXPECT_TRUE(contents_.translations);
  EXPECT_TRUE(contents_.components);
  ASSERT_TRUE(contents_.errors);
  const refptr<ErrorTextEntry> entry = contents_.errors->Find('H', 15, "en");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->title.str(), "Gone");
}

TEST_F(AppDataFile, PagesAreReadInTheFormOfTheFilesVersion) {
  WriteSource("old.zml", "<ztag uid=\"7\">x</ztag>", kStart);
  const std::string current = RecordOf(*GPageModel::Find(GStr("/old.zml"), nullptr));
  // Version 21 wrote a tag's uid alone, without the two fields that came later.
  const std::string fields(std::string("7") + '\0' + '\0' + '\0');
  const size_t at = current.find(fields);
  ASSERT_NE(at, std::string::npos);
  // The pattern must occur exactly once, or the cut below might hit some other part of the record.
  ASSERT_EQ(current.find(fields, at + 1), std::string::npos);
  // Replaces the four bytes "7", zero, zero, zero by "7" and one zero, so the old record is two
  // bytes shorter.
  const std::string old = current.substr(0, at) + std::string("7") + '\0' + current.substr(at + fields.size());

  ::AppDataFile file;
  file.version = 21;
  file.Add("GPageModel", old);
  // cache_ already holds /old.zml, loaded from its source by Find above; finding that object would
  // prove nothing about the file.
  EngineCache fresh;
  environment_.application_cache = &fresh;
  const std::string path = dir_.Write("old.wad", file.Bytes(kDefaultDataFileKey));
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::unique_ptr<GFatalExc> raised = CatchRaised([&] { fresh.Read(fd, GStr(kDefaultDataFileKey)); });
  close(fd);
  ASSERT_EQ(raised, nullptr) << raised->GetError()->GetDebugInfo().str();
  auto* read = dynamic_cast<CachedObject*>(fresh.GetObj("/old.zml", nullptr, nullptr, true).get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(RecordOf(*read), current) << "the fields version 21 lacked are empty";
}

}  // namespace
