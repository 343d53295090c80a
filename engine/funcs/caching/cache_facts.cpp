// What the cache holds: an object's facts, its uses and update time, and the
// names of the objects of a class or pattern.
#include <algorithm>
#include <string>
#include <string_view>

#include "engine/funcs/caching/cache_handlers.h"
#include "engine/funcs/requests/current_request.h"
#include "engine/values/model/zen_item_data.h"

namespace caching {
namespace {

// The object being generated for no name or ".", else the named one, made
// current unless `no_validate`; never made. Null when there is none.
refptr<GCacheObj> ObjectOf(const PositionalArguments& arguments, bool no_validate) {
  // A missing argument and "." take the same path, which asks the thread for its generator and
  // never reaches the cache, so `no_validate` has no effect on it.
  const char* name = arguments.Count() > 0 ? arguments[0].GetString() : ".";
  if (std::string_view(name) == ".") {
    GThread* thread = requests::CurrentThread();
    return thread ? thread->GetGenerator() : nullptr;
  }
  GGlobal* global = requests::CurrentGlobal();
  GCache* cache = global ? global->GetCache() : nullptr;
  return cache ? cache->GetObj(name, nullptr, nullptr, no_validate) : nullptr;
}

// The entries of `text` split at `separator`, leading blanks and empty
// entries left out, as a list of strings.
void SetEntries(ZenItem& list, const GStr& text, char separator) {
  list.SetList();
  const std::string_view all = text.view();
  // The bound includes all.size() so that an empty last entry ends the loop cleanly: find and
  // substr both accept that position. For "a, b,,c" split at ',' the starts are 0, 2, 5 and 6,
  // giving "a", "b" and "c"; then start becomes 8, past the size of 7. An empty text takes one
  // pass and leaves the list empty.
  for (size_t start = 0; start <= all.size();) {
    size_t end = all.find(separator, start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view entry = all.substr(start, end - start);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
    // Lines that end in "\r\n" keep the "\r" after a split at '\n'; one is dropped here, and an
    // entry of nothing else is then left out. Other trailing blanks stay.
    if (!entry.empty() && entry.back() == '\r') entry.remove_suffix(1);
    if (!entry.empty()) {
      // The entry is a view into the middle of the text with no zero byte at its end, so it is
      // copied to a std::string before being passed as a C string.
      const ZenItem item(std::string(entry).c_str());
      list.AddToList(&item, nullptr, true);
    }
    start = end + 1;
  }
}

void SetLocalTime(ZenItem& item, int64_t time) {
  auto* date = new GDateTime();
  // A time of 0 or below sets nothing and leaves the date as its constructor made it; CacheUpdated
  // passes 0 when it found no object.
  if (time > 0) date->SetTime(time);
  item.SetDateTime(date);
}

void AddMember(ZenItem& list, const char* name, const ZenItem& value) { list.AddToList(&value, name, true); }

// The later of its change and its file's time.
int64_t UpdatedAt(GCacheObj& object) {
  const CachedObjectFacts facts = object.GetFacts();
  return std::max(facts.modified, facts.file_time);
}

}  // namespace

bool CacheUses(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GCacheObj> object = ObjectOf(arguments, true);
  // The uses are read as they stand, because the object was fetched with `no_validate`. The
  // temporary text lives until the call returns, which SetEntries needs for its views.
  SetEntries(result, object ? object->GetFacts().uses : GStr(), '\n');
  return true;
}

bool CacheInfo(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GCacheObj> object = ObjectOf(arguments, false);
  // Made a list before the check, so a name without an object gives an empty list.
  result.SetList();
  if (!object) return true;
  const CachedObjectFacts facts = object->GetFacts();
  AddMember(result, "name", ZenItem(object->GetName().c_str()));
  AddMember(result, "type", ZenItem(facts.class_name.c_str()));
  AddMember(result, "file", ZenItem(object->GetFilePath().c_str()));
  AddMember(result, "is_valid", ZenItem(facts.valid));
  AddMember(result, "is_dirty", ZenItem(object->IsDirty()));
  AddMember(result, "is_expired", ZenItem(facts.expired));
  ZenItem modified;
  SetLocalTime(modified, facts.modified);
  AddMember(result, "last_modified", modified);
  ZenItem file_modified;
  SetLocalTime(file_modified, facts.file_time);
  AddMember(result, "file_modified", file_modified);
  // The same load state that CacheCacheable returns as its previous value.
  AddMember(result, "cacheable", ZenItem(static_cast<double>(object->GetLoadState()), 0));
  ZenItem uses;
  SetEntries(uses, facts.uses, '\n');
  AddMember(result, "uses", uses);
  ZenItem etags;
  SetEntries(etags, facts.etags, ',');
  AddMember(result, "etags", etags);
  // This member is missing, not undef, when the object has no profiling data.
  if (facts.profiling) AddMember(result, "profiling", *facts.profiling);
  return true;
}

bool CacheUpdated(ZenItem& result, const PositionalArguments& arguments) {
  int64_t latest = 0;
  if (arguments.Count() == 0) {
    if (const refptr<GCacheObj> object = ObjectOf(arguments, false)) latest = UpdatedAt(*object);
  } else {
    const ZenItem& names = arguments[0];
    const bool is_list = names.GetType() == ZEN_LIST;
    // A single name counts as a list of one; an empty list skips the loop and leaves `latest` at
    // 0.
    const int count = is_list ? names.GetListCount() : 1;
    for (int i = 0; i < count; ++i) {
      ZenItem name(is_list ? names.GetListItem(i)->GetString() : names.GetString());
      // ObjectOf reads its name from an argument list, so each name is wrapped in one of its own;
      // "." inside a list therefore still means the object being generated. Names without an
      // object are skipped: times of 100, none and 300 give 300.
      PositionalArguments one(1, 0, 0);
      one.Set(0, name);
      if (const refptr<GCacheObj> object = ObjectOf(one, false)) latest = std::max(latest, UpdatedAt(*object));
    }
  }
  SetLocalTime(result, latest);
  return true;
}

bool CacheObjects(ZenItem& result, const PositionalArguments& arguments) {
  const char* class_name = nullptr;
  const ZenRegexp* match = nullptr;
  // The type, not the position, tells class name from pattern, which lets the table accept both
  // orders. One that is not given stays null.
  for (int i = 0; i < arguments.Count(); ++i) {
    if (arguments[i].GetType() == ZEN_REGEXP) {
      match = arguments[i].GetValue()->GetRegexp();
    } else {
      class_name = arguments[i].GetString();
    }
  }
  GGlobal* global = requests::CurrentGlobal();
  GCache* cache = global ? global->GetCache() : nullptr;
  const refptr<ZenItem> names = cache ? cache->ListObjects(class_name, match) : nullptr;
  if (names) {
    result = *names;
  } else {
    result.SetList();
  }
  return true;
}

}  // namespace caching
