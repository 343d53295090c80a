// The application's COM map: every type library and class the engine has
// met, under upper-cased keys (the text a class was asked by, then its CLSID
// text, its interface identifier and its ProgID where free, "LIB::INTERFACE"
// aliases, a library's LIBID; the first entity under a key keeps it). One map serves the process; its global mutex (30000 ms,
// W002 after) guards the keys, and is released before a new entity reads its
// type information. The core reaches the map through its COM cache layer
// (engine/core/global/com_cache_layer.h), which the hosts install.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/com/gcom_class.h"
#include "engine/com/gcom_type_lib.h"
#include "engine/foundation/sync/gmutex.h"

class ComMap {
 public:
  // The class asked by `text` (ProgID, CLSID text or interface identifier),
  // made and cached when new (S009 for an unknown ProgID, which leaves
  // nothing cached); with type information, a new class reads its members
  // from it. Null when the key holds a library.
  refptr<GComClass> FindCOMClass(const char* text, ITypeInfo* info = nullptr, TYPEATTR* attributes = nullptr);
  // The library of that LIBID, read once when new.
  refptr<GComTypeLib> FindCOMLibrary(ITypeLib* library, const char* library_name);
  // Stores the entity under the upper-cased name unless the key is taken.
  void RegisterCOMAlias(const char* name, GComEntity* entity);
  // Unloads every entity, then forgets them all (the application's end).
  void FlushCOMEntities();
  // The class "Msxml2.<object_name>.<version>" of the newest MSXML version
  // registered (6.0 down to 3.0, probed once by "Msxml2.DOMDocument.<v>.0");
  // the error log is warned below 4.0, and below 3.0 the name cannot
  // resolve (S009).
  refptr<GComClass> FindMSXMLClass(const char* object_name);
  // The probed major version (2 without MSXML 3.0), 0 before the first probe.
  int GetMSXMLVersion();
  // The COM page's body: "Hash has %d entries in %d buckets.", then one line
  // per key, all HTML-escaped.
  GStr DisplayCOMCache();
  size_t Count();

 private:
  class Lock {
   public:
    explicit Lock(ComMap& map);

   private:
    GMutex::GLock lock_;
  };
  GComEntity* Lookup(const std::string& key);
  void StoreIfFree(const std::string& key, GComEntity* entity);

  GMutex mutex_;
  GStr msxml_version_;  // "6.0", or the warning text without MSXML 3.0
  int msxml_major_ = 0;
  std::unordered_map<std::string, refptr<GComEntity>> entities_;
  std::vector<std::string> order_;  // keys in the order stored, for the page
};

// The map of this process's application.
ComMap& ApplicationComMap();
// The key of a text: upper-cased.
std::string ComKey(const char* text);
// Installs this map as the core's COM cache (engine/core/comlayer).
void InstallComCacheLayer();
