// What a thread's SQL statements mean to the object cache: written tables
// are dirtied (at the commit of the transaction they ran in), read tables
// become dependencies of the cacheable object being generated, and tables
// whose schema changed have their metadata re-read at commit.
#include <mutex>

#include "engine/core/cache/object_cache_layer.h"
#include "engine/core/thread/gthread.h"
#include "engine/core/trace/gtrace_module.h"

refptr<ZenItem> GThread::AnalyzeSQLStatement(const GStr& sql) {
  GTraceModule trace(tracer_, "GThread::AnalyzeSQLStatement");
  return SqlAnalysis::ToList(Analysis().Analyze(sql));
}

const SqlAnalysis& GThread::Analysis() {
  if (!sql_analysis_) sql_analysis_ = std::make_unique<SqlAnalysis>();
  return *sql_analysis_;
}

void GThread::HandleSQLDependencies(const GStr& sql, int32_t rows) {
  GTraceModule trace(tracer_, "GThread::HandleSQLDependencies");
  const SqlTables tables = Analysis().Analyze(sql);
  if (IsGeneratingCacheable()) {
    for (const GStr& name : tables.reads) DependOnTable(name);
  }
  if (rows > 0) {
    for (const GStr& name : tables.writes) {
      trace.Printf("Dirtifying table '%s'", name.c_str());
      SetDirty(name.c_str());
    }
  }
  for (const GStr& name : tables.alters) {
    trace.Printf("Found schema change for table '%s'", name.c_str());
    AlterTable(name.c_str());
  }
}

bool GThread::IsGeneratingCacheable() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return generator_ != nullptr && generator_->GetLoadState() != GCacheObj::kNotCacheable;
}

void GThread::DependOnTable(const GStr& name) {
  KeepPlainObject(name);
  AddDependency(name.c_str(), nullptr, nullptr);
}

// A table no cached object has named yet gets a plain object in the cache,
// so that the dependency on it holds and its writes reach the dependants.
void GThread::KeepPlainObject(const GStr& name) {
  GCache* cache = application_.GetCache();
  if (cache == nullptr || cache->GetObj(name.c_str())) return;
  if (refptr<GCacheObj> made = ObjectCache().MakePlainObject(name.c_str(), nullptr)) cache->InsertObj(made.get());
}
