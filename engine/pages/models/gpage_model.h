// GPageModel: a page file in the object cache. It parses the file into a
// master tree when it loads and whenever the file changes, and keeps one
// prepared copy of that tree per language (its variants): cloned from the
// master, translated and prepared once, then shared by every request in
// that language. A page without translatable tags has the one variant
// "<default>".
//
// A load failure stays with the model until the next reload (the base's
// stored exception): H015 for a file that does not open, or the parse
// error. A model name with a ".." segment (with "\" read as "/") is refused
// the same way, so that no page reads outside the source directory.
//
// Threads: Flush, GetVariant and Display run under the object lock
// (recursive: a reload may look up other objects), so one thread prepares a
// new variant while others asking for it wait. Trees are shared pointers:
// a request finishes on the tree it got even when a reload replaces it.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>

#include "common/refptr.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/pages/parts/gpage_tree.h"

class GHttpRequest;

class GPageModel : public CachedObject {
 public:
  // The variant key of requests without a language, or of pages without
  // translatable tags.
  static constexpr char kDefaultVariant[] = "<default>";

  // `file`: the physical file (null: none).
  GPageModel(const char* name, const char* file);
  ~GPageModel() override;

  // The model of `name` from the application's object cache, made with
  // `physical_file`, else (null) the source directory, "/" and the name;
  // when that path does not exist, its components are matched without case
  // (an exact name first). Z004 (file, type "ZML") when the cache holds
  // another kind of object under the name; H015 at once for a name holding
  // a NUL. The model's stored load failure is not raised here.
  static refptr<GPageModel> Find(const GStr& name, const char* physical_file);
  // The cache's factory (GCacheObj::Factory).
  static GCacheObj* Create(const char* name, const char* file);
  // A model read from an application data file.
  static refptr<GPageModel> ReadNew(std::istream& in);

  // The prepared tree for `language` (empty: none); null without a master
  // tree. Errors of translating or preparing raise and nothing is kept.
  std::shared_ptr<GPageTree> GetVariant(const GStr& language);
  // Raises the stored load failure, else runs the variant of the request's
  // language (when translations are on; else "<default>").
  void Run(GHttpRequest& request, bool included);

  // Reloads when dirty (else the base flush); a newer translation table
  // drops the variants.
  void Flush() override;
  // Parses the file into a new master tree (a model read from a data file
  // only flushes); the variants are dropped.
  void Reload();

  GStr Display(GHttpRequest& request) override;
  // The base record, then the master tree: lines "/" translatable "#" root
  // "."; reading takes the "/" part as optional. C005 on malformed data.
  void Write(std::ostream& out) override;
  void Read(std::istream& in) override;

  // The variant keys, in order; for tests and the display.
  std::vector<GStr> GetVariantKeys();
  std::shared_ptr<GPageTree> GetMaster();

 private:
  std::shared_ptr<GPageTree> NewTree() const;

  std::shared_ptr<GPageTree> master_;
  std::map<GStr, std::shared_ptr<GPageTree>> variants_;
  // The translation table's stamp when the variants were last dropped for it.
  uint64_t translation_stamp_ = 0;
};
