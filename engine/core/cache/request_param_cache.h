// RequestParamCache: the application parameters one request has read, kept
// for the rest of the request. Some are read again and again (every
// procedure call reads "strict_varscopes"), and the parameter catalogue
// answers each read under the application's lock and its own.
//
// A kept value is read again once the catalogue's stamp moved (the values
// were reloaded, or are stale and will be on the next read) and after
// Clear, which the request calls when its identity changes (parameters may
// be kept per identity). Belongs to the request's own thread.
#pragma once

#include <cstdint>
#include <vector>

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

class RequestParamCache {
 public:
  // Whether the cache reads from a catalogue yet.
  bool HasCatalogue() const { return params_ != nullptr; }
  // The catalogue read from here on; the cache keeps a reference to it.
  void UseCatalogue(refptr<GCParam> params);

  // The value of `name` (null when there is none), kept or read now. May
  // raise as GCParam::GetValue does. Needs a catalogue.
  refptr<ZenItem> Get(const char* name);

  // Forgets every kept value.
  void Clear() { entries_.clear(); }

 private:
  struct Entry {
    GStr name;
    refptr<ZenItem> value;
  };

  refptr<GCParam> params_;
  uint64_t stamp_ = 0;
  std::vector<Entry> entries_;
};
