// Init's steps 13 to 23: what the application's default database provides.
// A table "exists" when the default context has it; without a database every
// probe finds nothing, and the engine runs without identities, rights, error
// texts, translations or a session store, with parameters from no table.
#include <cstdlib>
#include <mutex>

#include "engine/core/cache/object_cache_layer.h"
#include "engine/core/global/gglobal.h"

namespace {

constexpr char kIdentities[] = "ident";
constexpr char kParams[] = "param";
constexpr const char* kParamTables[] = {"param_name", "param_value", "param_selection"};

// The catalogue `name` the cache holds (a data file may have brought it),
// else a new one the layer makes and the cache keeps from now on.
template <class Catalogue, class Make>
refptr<Catalogue> TakeOrMake(GCache& cache, const char* name, Make make) {
  refptr<Catalogue> catalogue = dynamic_cast<Catalogue*>(cache.GetObj(name).get());
  if (catalogue) return catalogue;
  catalogue = make(name);
  if (catalogue) cache.InsertObj(catalogue);
  return catalogue;
}

}  // namespace

bool GGlobal::TableExists(const char* table) { return GetDBTable(table, nullptr, true) != nullptr; }

refptr<GCacheObj> GGlobal::InsertPlainObject(GCache& cache, const char* name) {
  refptr<GCacheObj> object = ObjectCache().MakePlainObject(name, nullptr);
  if (object) cache.InsertObj(object);
  return object;
}

void GGlobal::ProbeTables() {
  GCache& cache = *GetCache();
  AppTableFlags flags;

  refptr<GCIdentity> identities = ProbeIdentities(cache);
  flags.identities = identities != nullptr;

  refptr<GCParam> params;
  if (flags.identities && TableExists(kParamTables[0]) && TableExists(kParamTables[1]) &&
      TableExists(kParamTables[2])) {
    // Parameters per identity: reloaded when any of their tables changes.
    flags.param_per_identity = true;
    params = ObjectCache().MakeParam(kParams, true, true);
    if (params) cache.InsertObj(params);
    for (const char* table : kParamTables) InsertPlainObject(cache, table);
    if (params) {
      for (const char* table : kParamTables) params->Uses(table, nullptr, nullptr);
      params->Uses(kIdentities, nullptr, nullptr);
    }
  } else {
    params = ObjectCache().MakeParam(kParams, TableExists(kParams), false);
    if (params) cache.InsertObj(params);
  }
  if (params) params->ReadValues();

  if (flags.identities && TableExists("group_members")) {
    if (refptr<GCacheObj> members = InsertPlainObject(cache, "group_members")) {
      members->Uses(kIdentities, nullptr, nullptr);
      identities->Uses("group_members", nullptr, nullptr);
      flags.group_members = true;
    }
  }

  if (flags.identities && TableExists("rights")) {
    if (refptr<GCRights> rights = ObjectCache().MakeRights("rights")) {
      cache.InsertObj(rights);
      rights->Uses(kIdentities, nullptr, nullptr);
      flags.rights = true;
    }
  }

  // A data file's catalogues (LoadAppData) stay, with or without tables.
  refptr<GCErrors> error_texts = ReadMember(error_texts_);
  refptr<GCTranslation> translation = ReadMember(translation_);
  flags.error_texts = error_texts != nullptr;
  flags.translation = translation != nullptr;

  if (!error_texts && TableExists("errors")) {
    error_texts = TakeOrMake<GCErrors>(cache, "errors", [](const char* name) { return ObjectCache().MakeErrors(name); });
    if (error_texts) error_texts->Validate();
    flags.error_texts = error_texts != nullptr;
  }

  if (TableExists("translation")) {
    translation = TakeOrMake<GCTranslation>(cache, "translation",
                                            [](const char* name) { return ObjectCache().MakeTranslation(name); });
    if (translation) {
      translation->SetDatabase(true);
      translation->SetDirty(true, false);
      if (hosted_) translation->Validate();
    }
    flags.translation = translation != nullptr;
  }

  // The logs in the database are made by their writers, which read these.
  flags.expression_log = TableExists("exprlog");
  if (flags.expression_log && !exprlog_.load()) exprlog_.store(std::make_shared<Exprlog>());
  flags.request_log = TableExists("reqlog_string") && TableExists("reqlog_row");
  if (flags.request_log && !request_log_.load()) {
    request_log_.store(std::make_shared<DBRequestLog>([this] { return BackgroundRunTime(); },
                                                      LogWriterFactory<RequestLogWriter>::MakeWriter()));
  }
  flags.query_log = TableExists("querylog");
  if (flags.query_log && !query_log_.load()) {
    query_log_.store(std::make_shared<DBQueryLog>([this] { return BackgroundRunTime(); },
                                                  LogWriterFactory<QueryLogWriter>::MakeWriter()));
  }

  if (refptr<DBLayerTable> sessions = GetDBTable("session", nullptr, true)) {
    flags.session_store_mode = sessions->FindColumn("servername") ? 2 : 1;
  }

  {
    std::lock_guard<GCriticalSection> guard(members_lock_);
    table_flags_ = flags;
    identities_ = identities;
    params_ = params;
    error_texts_ = error_texts;
    translation_ = translation;
  }
  MakeApplicationScope();
}

// With "zorur ident" the identities come from that external table (when it
// exists), else from the table "ident".
refptr<GCIdentity> GGlobal::ProbeIdentities(GCache& cache) {
  const GStr external = GetSettings().zorur_ident;
  refptr<GCIdentity> identities;
  if (!external.IsEmpty()) {
    if (TableExists(external.c_str())) identities = ObjectCache().MakeIdentity(kIdentities, external.c_str());
  } else if (TableExists(kIdentities)) {
    identities = ObjectCache().MakeIdentity(kIdentities, nullptr);
  }
  if (identities) cache.InsertObj(identities);
  return identities;
}

// Strict when the parameter "strict_varscopes" reads as a number other than 0.
void GGlobal::MakeApplicationScope() {
  if (GetApplicationScope()) return;
  bool strict = false;
  if (refptr<GCParam> params = GetParams()) {
    if (refptr<ZenItem> value = params->GetValue("strict_varscopes")) strict = atoi(value->GetString()) != 0;
  }
  refptr<GTSScope> scope = new GTSScope("application", strict, false, false);
  std::lock_guard<GCriticalSection> guard(members_lock_);
  application_scope_ = scope;
}
