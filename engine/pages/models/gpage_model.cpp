// The page model's life in the cache: found or made, loaded from its file,
// its variants made on demand and run.
#include "engine/pages/models/gpage_model.h"

#include <cerrno>
#include <cstdio>

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/system/system_texts.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/cache/source_file_path.h"
#include "engine/pages/parser/template_parser.h"
#include "platform/base/last_error.h"

GPageModel::GPageModel(const char* name, const char* file) : CachedObject(name, file) {}

GPageModel::~GPageModel() = default;

// A given file is taken as it is; otherwise the name is searched for. When nothing is found the
// model is still made, with a null file, and Reload then stores the failure with it.
GCacheObj* GPageModel::Create(const char* name, const char* file) {
  if (file) return new GPageModel(name, file);
  const GStr found = SourceFileOf(name);
  return new GPageModel(name, found.IsEmpty() ? nullptr : found.c_str());
}

refptr<GPageModel> GPageModel::Find(const GStr& name, const char* physical_file) {
  // A cache name ends at a NUL: such a name would stand for another page.
  if (name.view().find('\0') != std::string_view::npos) throw FileNotFound(name, GStr("the name holds a NUL"));
  GCache* cache = CacheEnv().ApplicationCache();
  G_ASSERT(cache != nullptr, "pmodel");
  refptr<GCacheObj> object = cache->GetObj(name.c_str(), &GPageModel::Create, physical_file);
  auto* model = dynamic_cast<GPageModel*>(object.get());
  if (!model) {
    refptr<GErrMsg> error = new GErrMsg('Z', 4);
    error->SetAttr("file", name.c_str());
    error->SetAttr("type", "ZML");
    throw new GFatalExc(error.get());
  }
  return refptr<GPageModel>(model);
}

void GPageModel::Flush() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  if (IsDirty()) {
    Reload();
  } else {
    CachedObject::Flush();
  }
  // A page without translatable nodes does not depend on the translation table, so its variant
  // survives a newer table.
  if (!master_ || master_->GetTranslatableCount() == 0) return;
  const refptr<GCTranslation> translations = CacheEnv().Translations();
  if (!translations) return;
  const uint64_t stamp = translations->GetModificationStamp();
  // With a stored stamp of 0 and a table stamp of 5 the variants are dropped once; at the next
  // flush 5 > 5 is false and they stay.
  if (stamp > translation_stamp_) {
    translation_stamp_ = stamp;
    variants_.clear();
  }
}

std::shared_ptr<GPageTree> GPageModel::NewTree() const {
  return std::make_shared<GPageTree>(GetName(), GetFilePath());
}

void GPageModel::Reload() {
  const TraceScope trace("GPageModel::Reload", [&] { return GStr::Format("this.name='%s'", GetName().c_str()); });
  std::lock_guard<GCriticalSection> guard(GetLock());
  // Without a path there is nothing to parse again, so a model that still carries a file time
  // keeps the tree it has.
  if (GetFilePath().IsEmpty() && GetFileTime() != 0) {
    CachedObject::Flush();
    return;
  }
  SetException(nullptr);
  std::shared_ptr<GPageTree> tree;
  FILE* file = GetFilePath().IsEmpty() ? nullptr : std::fopen(GetFilePath().c_str(), "rb");
  if (file) {
    tree = NewTree();
    try {
      LoadPageTree(*tree, file, ApplicationTemplateOptions());
    } catch (GFatalExc* raised) {
      // Stored instead of passed on, so that control still reaches fclose and the swap below.
      SetException(raised);
      tree.reset();
    }
    std::fclose(file);
  } else if (GetFilePath().IsEmpty()) {
    SetException(FileNotFound(GetName(), GStr("the name does not lead to a page file")));
  } else {
    SetException(FileNotFound(GetName(), GetErrorText(platform::Win32ErrorFromErrno(errno))));
  }
  CachedObject::Flush();
  // After any failure the tree is null here, so the old page is not served on: master and variants
  // go together, and Run raises the stored exception.
  master_ = std::move(tree);
  variants_.clear();
}

std::shared_ptr<GPageTree> GPageModel::GetVariant(const GStr& language) {
  std::lock_guard<GCriticalSection> guard(GetLock());
  if (!master_) return nullptr;
  // For a page without translatable nodes, "de" and "fr" both become "<default>" and share one
  // clone; with such nodes each language gets its own key.
  const GStr key =
      !language.IsEmpty() && master_->GetTranslatableCount() > 0 ? language : GStr(kDefaultVariant);
  const auto found = variants_.find(key);
  if (found != variants_.end()) return found->second;
  // Translate and Prepare work on a clone, so the master stays as parsed and can serve as the
  // source for the next language.
  std::shared_ptr<GPageTree> variant = master_->Clone();
  if (variant->GetTranslatableCount() > 0) {
    variant->Translate(key, GetGuid(), CacheEnv().Translations().get());
    Uses("translation", nullptr, &CachedObject::Create);
  }
  variant->Prepare();
  // Reached only when translating and preparing succeeded; if either raises, the map has no entry
  // and the next request for this key tries again.
  variants_.emplace(key, variant);
  return variant;
}

void GPageModel::Run(GHttpRequest& request, bool included) {
  const TraceScope trace("GPageModel::Run", [&] { return GStr::Format("this.name='%s'", GetName().c_str()); });
  // Must come before GetVariant: a failed load leaves no master, and the caller should see that
  // load's own error rather than the assertion below.
  RethrowException();
  const GStr language = CacheEnv().TranslationsOn() ? request.GetLanguage() : GStr(kDefaultVariant);
  std::shared_ptr<GPageTree> tree = GetVariant(language);
  if (!tree) ThrowAssertion("tree != NULL", "pmodel", __LINE__);
  // GetVariant has released the object lock by now, so requests can run the same tree at the same
  // time; the local shared pointer keeps it alive if a reload drops the variants meanwhile.
  tree->Run(request, included);
}

std::vector<GStr> GPageModel::GetVariantKeys() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  std::vector<GStr> keys;
  for (const auto& [key, tree] : variants_) keys.push_back(key);
  return keys;
}

std::shared_ptr<GPageTree> GPageModel::GetMaster() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  return master_;
}
