// The cache-object record header: the first part of every object's record
// in the packaged application data file.
#include <istream>
#include <ostream>
#include <string>

#include "engine/objects/cache/cached_object.h"
#include "engine/values/serial/invalid_data.h"
#include "engine/values/serial/serial_reader.h"

namespace {

constexpr char kContext[] = "GCacheObj::Read";
constexpr char kLetters[] = {'F', 'T', 'M'};  // by cacheable state

// The extra byte is the text's terminating NUL, at which Read's ReadText stops; an empty text is
// thus a single NUL.
void WriteText(std::ostream& out, const GStr& text) { out.write(text.c_str(), text.GetLength() + 1); }

}  // namespace

void CachedObject::Write(std::ostream& out) {
  WriteText(out, name_);
  const int cacheable = cacheable_.load();
  // The cacheable letter is a single character, so the guid follows it without a separator.
  out << std::to_string(changed_.load()) << ':' << kLetters[cacheable >= 0 && cacheable <= 2 ? cacheable : kCacheable];
  WriteText(out, GetGuid());
  WriteText(out, GetExpiresText());
}

void CachedObject::Read(std::istream& in) {
  SerialReader reader(in);
  name_ = reader.ReadText('\0', kContext);
  int64_t changed = 0;
  int marker = 0;
  if (!reader.NextInteger(changed) || !reader.NextMarker(marker) || marker != ':') {
    // The name is already stored at this point, so that the message can tell which record is
    // broken.
    RaiseInvalidData(GStr::Format("GCacheObj::Read: Unable to read the CacheObject '%.128s'", name_.c_str()));
  }
  const int letter = reader.ReadMarker(kContext);
  const GStr guid = reader.ReadText('\0', kContext);
  const GStr expiry = reader.ReadText('\0', kContext);

  key_ = name_;
  key_.MakeLower();
  changed_.store(changed);
  // A file time other than 0 lets CheckFile notice that a file has gone.
  file_time_.store(changed);
  cacheable_.store(letter == 'F' ? kNotCacheable : letter == 'M' ? kManual : kCacheable);
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    guid_ = guid;
    if (!expiry.IsEmpty()) {
      GDateTime date;
      date.Parse(expiry.c_str());
      expiry_ = date;
      has_expiry_.store(true);
    }
  }
  dirty_.store(false);
  // Being expired makes the first Validate call Flush, while the cleared dirty flag lets a
  // subclass keep the data it has just read.
  expired_.store(true);
}

refptr<CachedObject> CachedObject::ReadNew(std::istream& in) {
  // The reference is taken before Read runs, so an object whose record raises is released.
  refptr<CachedObject> made = new CachedObject(nullptr, nullptr);
  made->Read(in);
  return made;
}
