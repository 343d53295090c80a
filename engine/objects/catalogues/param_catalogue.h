// ParamCatalogue: the application's parameters ($param::name, and the
// engine's own ones such as "servername"), merged from the values of the
// instance's registry key "\Param" and the database: the table "param"
// ("name", "value"), or per identity the tables "param_name", "param_value"
// and "param_selection", which give each parameter a default and values
// chosen for single identities (keys "<id>@<name>").
//
// Names are stored lower-case; a table value replaces a registry value of
// the same name. Values handed out stay valid across reloads.
//
// GetValue reloads a dirty or expired catalogue under the object lock. A
// reload that asks for a parameter itself (through the database layer)
// finds none instead of reloading again.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string_view>

#include "engine/core/cache/cached_catalogues.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/objects/catalogues/current_request.h"

class ParamCatalogue final : public CachedObject, public GCParam {
 public:
  // `tables`: the parameters come from the database too; `per_identity`:
  // from the three per-identity tables, else from "param". `registry_key`:
  // the instance key below HKEY_LOCAL_MACHINE whose subkey "Param" is read.
  // `identity`: the id of the identity parameters are read for (tests give
  // their own; by default the current request's).
  using IdentityOfCaller = int32_t (*)();
  ParamCatalogue(const char* name, bool tables, bool per_identity, const GStr& registry_key,
                 IdentityOfCaller identity = &CurrentIdentityId);

  // May raise C004 for a registry value of an unsupported type, and the
  // database's errors.
  void ReadValues() override;
  refptr<ZenItem> GetValue(const char* name) override;
  uint64_t Stamp() const override;
  void Flush() override;
  GStr Display(GHttpRequest& request) override;

 private:
  void ReadRegistry();
  void ReadTable();
  void Enter(const GStr& key, const refptr<ZenItem>& value) { values_[key] = value; }

  const bool tables_;
  const bool per_identity_;
  const GStr registry_key_;
  const IdentityOfCaller identity_;
  // Ordered as the texts' bytes, and found by a name without making a key.
  struct KeyOrder {
    using is_transparent = void;
    bool operator()(const GStr& a, const GStr& b) const { return a.view() < b.view(); }
    bool operator()(const GStr& a, std::string_view b) const { return a.view() < b; }
    bool operator()(std::string_view a, const GStr& b) const { return a < b.view(); }
  };
  std::map<GStr, refptr<ZenItem>, KeyOrder> values_;
  int entered_ = 0;  // GetValue calls running on the thread holding the lock
  // One more as a load starts and as it ends: odd while one runs.
  std::atomic<uint64_t> load_marks_{0};
};
