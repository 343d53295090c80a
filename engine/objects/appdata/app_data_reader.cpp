/*
 * Reads a packaged data file from a descriptor into an engine cache. ReadAppData keys the stream
 * buffer and wraps it in an istream; ReadFile then takes header, version, information, objects and
 * end marker in file order, and ReadObjects finds each object's class in the table given to
 * InstallDataFileClasses. The buffer is switched to deciphering and inflating between two reads,
 * so the sequence of reads and switches must follow the file's layout exactly.
 */
#include "engine/objects/appdata/app_data_reader.h"

#include <istream>
#include <memory>
#include <string>

#include "engine/foundation/buffers/cstreambuf.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/serial/data_file_version.h"
#include "engine/values/serial/invalid_data.h"
#include "engine/values/serial/serial_reader.h"

namespace {

constexpr int32_t kOldestVersion = 20;
constexpr int32_t kNewestVersion = kNewestDataFileVersion;
constexpr char kEndMarker[] = "--WAD::END--";

std::span<const DataFileClass> installed_classes;

const DataFileClass* FindClass(const std::string& name) {
  for (const DataFileClass& entry : installed_classes) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

std::string ReadLine(std::istream& in) {
  std::string line;
  std::getline(in, line);
  return line;
}

// The decimal number and the "@" after it; `message` when either is missing.
int64_t ReadCounted(std::istream& in, const char* message) {
  SerialReader reader(in);
  int64_t value = 0;
  int marker = 0;
  // "31@" gives 31. Taking the "@" here leaves the stream right behind it, which is where ReadFile
  // switches the buffer over after the version.
  if (!reader.NextInteger(value) || !reader.NextMarker(marker) || marker != '@') RaiseInvalidData(message);
  return value;
}

void AddText(ZenItem& list, const char* name, const std::string& text) {
  const ZenItem item(text.c_str(), static_cast<int>(text.size()));
  list.AddToList(&item, name, false);
}

// The calls to ReadLine follow the order of the lines in the file and cannot be rearranged. The
// version is no line of its own here: it comes from the caller.
refptr<ZenItem> ReadInformation(std::istream& in, int32_t version) {
  refptr<ZenItem> info = new ZenItem();
  info->SetList();
  AddText(*info, "appname", ReadLine(in));
  GDateTime built;
  built.Parse(ReadLine(in).c_str());
  const ZenItem timestamp(built);
  info->AddToList(&timestamp, "timestamp", false);
  AddText(*info, "build_host", ReadLine(in));
  AddText(*info, "build_user", ReadLine(in));
  const ZenItem number(static_cast<double>(version), 0);
  info->AddToList(&number, "wad_version", false);
  AddText(*info, "strovane_version", ReadLine(in));
  return info;
}

void KeepCatalogue(AppDataContents& contents, const DataFileClass& entry, const refptr<CachedObject>& object) {
  switch (entry.role) {
    case DataFileClass::kErrors:
      // An object that is not of the class its role promises gives null here, and when a role
      // occurs twice the later object replaces the earlier.
      contents.errors = dynamic_cast<GCErrors*>(object.get());
      break;
    case DataFileClass::kTranslations:
      contents.translations = dynamic_cast<GCTranslation*>(object.get());
      break;
    case DataFileClass::kComponents:
      contents.components = dynamic_cast<GCComponents*>(object.get());
      break;
    case DataFileClass::kObject:
    case DataFileClass::kDropped:
      break;
  }
}

void ReadObjects(EngineCache& cache, std::istream& in, int64_t count, AppDataContents& contents) {
  for (int64_t index = 0; index < count; ++index) {
    std::string class_name;
    // This fails only when nothing at all is left. A remnant without a colon is taken as a class
    // name and looked up like one.
    if (!std::getline(in, class_name, ':')) {
      RaiseInvalidData(GStr::Format("GCache::Read: The file ends before object %lld of %lld",
                                    static_cast<long long>(index + 1), static_cast<long long>(count)));
    }
    TraceLine("Read %s object", class_name.c_str());
    const DataFileClass* entry = FindClass(class_name);
    if (!entry) RaiseInvalidData(GStr::Format("GCache::Read: Not a CacheObject: '%.128s'", class_name.c_str()));
    const refptr<CachedObject> object = entry->read(in);
    // Checked before the object goes into the cache, so that a record cut short is not entered.
    if (in.fail()) {
      RaiseInvalidData(GStr::Format("Stream failure after reading object '%.128s'", class_name.c_str()));
    }
    // A dropped object has been read all the same, because the stream must move past its record to
    // reach the next one.
    if (entry->role != DataFileClass::kDropped) {
      KeepCatalogue(contents, *entry, object);
      cache.InsertObj(object.get());
    }
    in.get();  // the separator
  }
}

AppDataContents ReadFile(EngineCache& cache, cstreambuf& buffer, std::istream& in) {
  AppDataContents contents;
  for (int line = 0; line < 3; ++line) {
    // ReadLine strips the line end, which is part of the key, so it is put back. The key is the
    // caller's key material followed by the three lines in order; a change to either makes the
    // rest unreadable.
    const std::string text = ReadLine(in) + "\n";
    TraceLine("%s", text.c_str());
    contents.text += text.c_str();
    buffer.AddKey(text.c_str(), static_cast<int>(text.size()));
  }
  GLog::AppendError(contents.text);

  const int64_t version = ReadCounted(in, "Cannot read version info in WAD-file!");
  // The range is checked before the narrowing to 32 bits below and before the buffer is switched,
  // since the version decides how the rest is read.
  if (version > kNewestVersion) RaiseInvalidData("Too new WAD-version found! Please update to use a newer DLL.");
  if (version < kOldestVersion) RaiseInvalidData("Obsolete WAD-version found! Please create a newer WAD-file.");
  contents.version = static_cast<int32_t>(version);
  // The page trees' form changed from version to version.
  SetDataFileVersion(in, contents.version);
  buffer.StartDecipher();
  if (version > kOldestVersion) buffer.StartInflate();
  ReadLine(in);
  contents.info = version > kOldestVersion ? ReadInformation(in, contents.version) : refptr<ZenItem>(new ZenItem());

  const int64_t count = ReadCounted(in, "Cannot read object-count in WAD-file!");
  if (count < 0) RaiseInvalidData(GStr::Format("GCache::Read: Negative object count: %lld", static_cast<long long>(count)));
  TraceLine("About to read %lld objects", static_cast<long long>(count));
  ReadObjects(cache, in, count, contents);

  // Has to come after the last separator and before the next byte is taken, as the ending of a
  // version 20 file is not scrambled.
  if (version == kOldestVersion) buffer.Close();
  in.get();
  const std::string end = ReadLine(in);
  if (end != kEndMarker) RaiseInvalidData(GStr::Format("GCache::Read: Expected '%s' got '%.512s'", kEndMarker, end.c_str()));
  return contents;
}

}  // namespace

void InstallDataFileClasses(std::span<const DataFileClass> classes) {
  installed_classes = classes;
  InstallAppDataReader(&ReadAppData);
}

AppDataContents ReadAppData(EngineCache& cache, int fd, const GStr& key_material) {
  const TraceScope trace("GCache::Read");
  cstreambuf buffer(fd);
  buffer.AddKey(key_material.c_str(), key_material.GetLength());
  std::istream in(&buffer);
  // An istream swallows exceptions thrown by its buffer and merely sets badbit, unless badbit is
  // in this mask. With it they are rethrown, and the handler below gets to see them.
  in.exceptions(std::ios::badbit);
  try {
    return ReadFile(cache, buffer, in);
  } catch (GFatalExc* raised) {
    // A damaged zlib stream surfaces from the buffer as a failed assertion:
    // it is damage to the file like any other.
    if (buffer.GetInflateError() == Z_OK) throw;
    // Owns the caught exception from here on, so it is deleted when RaiseInvalidData leaves this
    // block by throwing its replacement.
    std::unique_ptr<GFatalExc> assertion(raised);
    assertion->Uncount();
    RaiseInvalidData(GStr::Format("GCache::Read: Damaged compressed data: zlib error %d (%s)",
                                  buffer.GetInflateError(), buffer.GetInflateMessage().c_str()));
  }
}
