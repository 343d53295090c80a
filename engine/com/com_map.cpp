/*
 * Keeps the process's COM classes and type libraries in one table, where an entity can stand under
 * several upper-case keys. On a miss, a finder builds an entity, locks it, checks the table again,
 * publishes it and then reads its type information. An entity's lock therefore comes before the
 * table's: code holding the table's lock must not wait for an entity's.
 */
#include "engine/com/com_map.h"

#include <algorithm>
#include <cctype>

#include "engine/com/gcom_entity.h"
#include "engine/foundation/codecs/guid.h"
#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "platform/com/class_table.h"

namespace {

GStr Escaped(GStr text) {
  HtmlEscape(text);
  return text;
}

// A new entity's own mutex is held while its key is published and it reads
// its type information, so that no other thread reads it half-built.
void CheckHeld(const GMutex::GLock& hold) {
  if (!hold.IsLocked()) ThrowComMutexTimeout("GComEntity");
}

}  // namespace

std::string ComKey(const char* text) {
  std::string key = text ? text : "";
  // The cast is needed because toupper is undefined for negative char values.
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

ComMap& ApplicationComMap() {
  static ComMap* map = new ComMap;  // lives as long as the process; flushed at the application's end
  return *map;
}

ComMap::Lock::Lock(ComMap& map) : lock_(map.mutex_.Handle(), GComEntity::kLockTimeoutMs) {
  if (!lock_.IsLocked()) ThrowComMutexTimeout("global");
}

GComEntity* ComMap::Lookup(const std::string& key) {
  const auto found = entities_.find(key);
  return found == entities_.end() ? nullptr : found->second.get();
}

// The first entity stored under a key keeps it; later ones are silently ignored. Both containers
// change together, so the caller must hold the map's lock.
void ComMap::StoreIfFree(const std::string& key, GComEntity* entity) {
  if (key.empty() || entities_.count(key) != 0) return;
  entities_.emplace(key, entity);
  order_.push_back(key);
}

refptr<GComClass> ComMap::FindCOMClass(const char* text, ITypeInfo* info, TYPEATTR* attributes) {
  const std::string key = ComKey(text);
  refptr<GComClass> klass;
  {
    Lock lock(*this);
    if (GComEntity* cached = Lookup(key)) klass = dynamic_cast<GComClass*>(cached);
  }
  if (!klass) {
    refptr<GComClass> made = new GComClass(text);
    made->ResolveCLSID();  // S009 leaves nothing cached
    GMutex::GLock hold(made->GetMutex(), GComEntity::kLockTimeoutMs);
    CheckHeld(hold);
    {
      Lock lock(*this);
      // Another thread may have stored the key since the first look-up, as the map was unlocked
      // meanwhile; its entity is then returned and this one dropped.
      if (GComEntity* raced = Lookup(key)) {
        return dynamic_cast<GComClass*>(raced);
      }
      StoreIfFree(key, made.get());
    }
    if (info && attributes) made->InitMethods(info, attributes, nullptr);
    {
      Lock lock(*this);
      // Further keys let later look-ups by CLSID, name or program id find this entity, unless
      // another entity already holds that key.
      if (made->GetClsid() != GUID_NULL) StoreIfFree(ComKey(ClsidToString(made->GetClsid()).c_str()), made.get());
      const std::string name = ComKey(made->GetName().c_str());
      if (name != key) StoreIfFree(name, made.get());
      const std::string prog_id = ComKey(made->GetProgId().c_str());
      if (prog_id != key) StoreIfFree(prog_id, made.get());
    }
    klass = made;
  }
  if (klass) klass->CheckSanity();
  return klass;
}

// The key is the library's GUID alone, without version or locale. Null comes back when the
// attributes cannot be read.
refptr<GComTypeLib> ComMap::FindCOMLibrary(ITypeLib* library, const char* library_name) {
  TraceScope trace("GGlobal::FindCOMLibrary");
  TLIBATTR* attributes = nullptr;
  if (FAILED(library->GetLibAttr(&attributes))) return nullptr;
  const std::string key = ComKey(ClsidToString(attributes->guid).c_str());
  library->ReleaseTLibAttr(attributes);
  refptr<GComTypeLib> made;
  {
    Lock lock(*this);
    if (GComEntity* cached = Lookup(key)) return dynamic_cast<GComTypeLib*>(cached);
    made = new GComTypeLib(GStr(key.c_str()));
  }
  // Taken only after the map's lock is released, to keep the lock order; that gap is why the key
  // is checked again.
  GMutex::GLock hold(made->GetMutex(), GComEntity::kLockTimeoutMs);
    CheckHeld(hold);
  {
    Lock lock(*this);
    if (GComEntity* raced = Lookup(key)) return dynamic_cast<GComTypeLib*>(raced);
    StoreIfFree(key, made.get());
  }
  made->Init(library, library_name);
  return made;
}

void ComMap::RegisterCOMAlias(const char* name, GComEntity* entity) {
  Lock lock(*this);
  StoreIfFree(ComKey(name), entity);
}

void ComMap::FlushCOMEntities() {
  std::unordered_map<std::string, refptr<GComEntity>> flushed;
  {
    Lock lock(*this);
    // The local map holds the references until the loop ends. An entity with several keys is
    // unloaded once per key, so Unload must bear repeated calls.
    flushed.swap(entities_);
    order_.clear();
  }
  // Unloading takes each entity's own lock: outside the map's, which comes after it.
  for (auto& [key, entity] : flushed) entity->Unload();
}

size_t ComMap::Count() {
  Lock lock(*this);
  return entities_.size();
}

int ComMap::GetMSXMLVersion() {
  Lock lock(*this);
  return msxml_major_;
}

refptr<GComClass> ComMap::FindMSXMLClass(const char* object_name) {
  GStr version;
  {
    Lock lock(*this);
    // Probed once; a flush does not reset it. If 6.0 and 5.0 are not registered but 4.0 is, the
    // loop stops at v = 4 and "XSLTemplate" becomes Msxml2.XSLTemplate.4.0.
    if (msxml_version_.IsEmpty()) {
      msxml_major_ = 2;
      for (int v = 6; v >= 3; --v) {
        const std::string prog_id = "Msxml2.DOMDocument." + std::to_string(v) + ".0";
        const std::u16string wide(prog_id.begin(), prog_id.end());
        CLSID clsid;
        if (CLSIDFromProgID(wide.c_str(), &clsid) == S_OK) {
          msxml_major_ = v;
          msxml_version_ = GStr::Format("%d.0", v);
          break;
        }
      }
      if (msxml_major_ < 4) GLog::AppendError("Warning: MSXML version 4.0 or higher is recommended!");
      if (msxml_major_ < 3) {
        GLog::AppendError("Warning: MSXML version 3.0 or higher is required!");
        // Being non-empty, this text stops further probes; it also becomes part of the program id
        // that is looked up below.
        msxml_version_ = "? MSXML version 3.0 or higher is required!";
      }
    }
    version = msxml_version_;
  }
  return FindCOMClass(GStr::Format("Msxml2.%s.%s", object_name, version.c_str()));
}

GStr ComMap::DisplayCOMCache() {
  std::vector<std::pair<std::string, refptr<GComEntity>>> entries;
  GStr page;
  {
    Lock lock(*this);
    page = GStr::Format("Hash has %d entries in %d buckets.<p>\n\n<pre>\n", static_cast<int>(entities_.size()),
                        static_cast<int>(entities_.bucket_count()));
    // StoreIfFree and the flush keep order_ and entities_ in step, so at() finds each key. The
    // copied references keep the entities alive once the lock is released.
    for (const std::string& key : order_) entries.emplace_back(key, entities_.at(key));
  }
  // The entities are read under their own locks, which come before the map's.
  // An entity that has no name yet (a class not yet read from its type
  // information) is shown under the first key it was stored under, which
  // its other keys point to.
  std::unordered_map<const GComEntity*, std::string> first_keys;
  for (const auto& [key, entity] : entries) first_keys.emplace(entity.get(), key);
  for (const auto& [key, entity] : entries) {
    GStr name = entity->ReadName();
    if (name.IsEmpty()) name = GStr(first_keys.at(entity.get()).c_str());
    // An entity is shown in full only under the key that matches its name; its other keys get a
    // "points to" line.
    if (ComKey(name.c_str()) == key) {
      GStr line = entity->Display();
      const bool ends_line = line.view().ends_with('\n');
      page += Escaped(ends_line ? GStr(line.view().substr(0, line.GetLength() - 1)) : line);
      if (ends_line) page += "\n";
    } else {
      page += GStr::Format("    '%s' points to %s\n", Escaped(GStr(key.c_str())).c_str(), Escaped(name).c_str());
    }
  }
  page += "--END--\n</pre>\n";
  return page;
}
