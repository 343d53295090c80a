// GProcClass: the procedures one prepared page defines, by name. Every
// prepared page tree holds one (its local procedures, page_procedures.h);
// another file's procedures are reached through that file's own tree
// (FindByFile).
//
// Threads: filled while its tree is prepared (under the page model's
// lock), then shared and only read.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/pages/parts/page_procedures.h"
#include "engine/pages/procedures/gprocedure.h"

class CachedObject;
class GHttpRequest;
class GPageTree;

class GProcClass : public PageProcedures {
 public:
  explicit GProcClass(const GStr& owner_name);
  ~GProcClass() override;

  // The maker the page trees use (PageProceduresMaker).
  static refptr<PageProcedures> Make(const char* model_name);
  // The class behind a tree's holder (only GProcClass implements it).
  static GProcClass* Of(PageProcedures* procedures) { return static_cast<GProcClass*>(procedures); }

  // W009 "Redefinition of procedure" ("proc", "file", "line" of `procedure`)
  // when the name is taken; W001 for a null procedure.
  void AddProc(GProcedure* procedure) override;
  size_t Count() const override { return procedures_.size(); }
  // The procedure of exactly `name`, or null.
  refptr<GProcedure> FindProc(const GStr& name) const;

  // Another file's procedures and the prepared tree that holds them: the
  // procedures' bodies belong to it, so whoever keeps a procedure keeps
  // the tree.
  struct FileProcedures {
    refptr<GProcClass> procedures;
    std::shared_ptr<GPageTree> tree;
  };
  // The page model of `file` (a name below the source directory) from the
  // object cache, its stored load error raised, its tree for `language`
  // (parsed, translated and prepared when needed); `caller` (may be null)
  // is recorded as a user of the file's model, so that a change of the
  // file expires it too. The file's own errors pass unchanged.
  static FileProcedures FindByFile(const GStr& file, CachedObject* caller, const GStr& language);

  // The HTML table of the procedures and their statistics (each procedure
  // checked first); Display appends it to the request's output.
  GStr Listing() override;
  void Display(GHttpRequest& request);

 private:
  // h = h * 31 + c over the name's bytes as signed characters.
  struct NameHash {
    size_t operator()(const GStr& name) const;
  };

  GStr owner_name_;
  std::unordered_map<GStr, refptr<GProcedure>, NameHash> procedures_;
};
