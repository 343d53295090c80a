/*
 * Turns one element of a caller's list into a plain struct for the archive code. MemoryEntryOf and
 * FileEntryOf first require the element to be a list, then fetch its named parts through Member,
 * which checks presence and type. RaiseAttachment throws at the first part that fails, so the
 * order of the Member calls decides which of several wrong parts is reported.
 */
#include "engine/funcs/compression/archive_entries.h"

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/time/gdatetime.h"

namespace archive {
namespace {

[[noreturn]] void RaiseAttachment(int number, const char* name) {
  refptr<GErrMsg> error = new GErrMsg('S', 44);
  error->SetAttrNumber("number", number);
  error->SetAttr("name", name);
  throw new GFuncExc(error);
}

// The element `name` of `element` when it has one of `types`; null when
// missing and optional; S044 otherwise.
refptr<ZenItem> Member(const ZenItem& element, const char* name, int number, bool required, int type,
                       int other_type = -1) {
  refptr<ZenItem> member = element.FindMember(name);
  if (!member) {
    if (required) RaiseAttachment(number, name);
    return nullptr;
  }
  if (member->GetType() != type && member->GetType() != other_type) RaiseAttachment(number, name);
  return member;
}

// A null stamp means the current time. FileEntryOf therefore calls this only when a stamp was
// given.
int64_t SecondsOf(const ZenItem* stamp) {
  if (stamp) return stamp->GetDateTime()->ToTime(true);
  GDateTime now;
  now.SetNow();
  return now.ToTime(true);
}

}  // namespace

MemoryEntry MemoryEntryOf(const ZenItem& element, int number) {
  // The bracketed name marks the element itself as wrong, since no part of it can be looked up
  // yet.
  if (element.GetType() != ZEN_LIST) RaiseAttachment(number, "[sublist]");
  const refptr<ZenItem> name = Member(element, "filename", number, true, ZEN_STRING);
  const refptr<ZenItem> data = Member(element, "data", number, true, ZEN_BINARY, ZEN_STRING);
  const refptr<ZenItem> stamp = Member(element, "tstamp", number, false, ZEN_DATETIME);
  MemoryEntry entry{name->GetString(), {}, SecondsOf(stamp.get())};
  if (data->GetType() == ZEN_BINARY) {
    // The explicit length keeps zero bytes inside the binary data.
    entry.data.assign(reinterpret_cast<const char*>(data->GetBinaryData()), static_cast<size_t>(data->GetBinaryLength()));
  } else {
    entry.data = data->GetString();
  }
  return entry;
}

FileEntry FileEntryOf(const ZenItem& element, int number) {
  if (element.GetType() != ZEN_LIST) RaiseAttachment(number, "[sublist]");
  FileEntry entry;
  entry.file = Member(element, "file", number, true, ZEN_STRING)->GetString();
  if (const refptr<ZenItem> name = Member(element, "name", number, false, ZEN_STRING)) entry.name = name->GetString();
  // Without a stamp has_time stays false. That flag, not mtime, tells a missing stamp from one of
  // 1970-01-01, which also gives 0.
  if (const refptr<ZenItem> stamp = Member(element, "tstamp", number, false, ZEN_DATETIME)) {
    entry.has_time = true;
    entry.mtime = SecondsOf(stamp.get());
  }
  return entry;
}

}  // namespace archive
