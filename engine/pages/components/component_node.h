// ComponentNode: one component of the registry "/_components.xml" resolved
// for one language: its kind, the page model of its file with that page's
// tree for the language, and for a procedure component the procedure.
//
// An entry is brought up to date (Refresh) at most every 10 seconds, so a
// changed page or procedure reaches the component's users within that
// time; running from a packaged application data file, never again.
//
// Threads: the registry changes its entries under its object lock; callers
// get copies of what an entry holds (ComponentDefinition).
#pragma once

#include <cstdint>
#include <memory>

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/foundation/text/gstr.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/pages/procedures/gprocedure.h"

class ComponentNode : public RefBase_TS {
 public:
  static constexpr int64_t kRefreshSeconds = 10;
  // The next check of an entry of a data file: in effect never.
  static constexpr int64_t kNeverAgain = 2147483647;

  // "unknown", "template", "include", "procedure", "method".
  static const char* KindName(int32_t kind);

  // The page model is brought up to date (its load failure raised again)
  // and its tree for the language taken; a new tree drops the procedure. A
  // procedure component without a procedure finds it in the tree's own
  // procedures: C014 ("proc", "source") when it is not there, C015 (with
  // "line") when it declares arguments. Then the next check is set.
  void Refresh();
  // What callers get.
  ComponentDefinition Definition() const;

  int32_t kind = ComponentDefinition::kUnknown;
  GStr language;
  int64_t next_check = 0;
  refptr<GPageModel> source;
  std::shared_ptr<GPageTree> tree;
  GStr procedure_name;
  refptr<GProcedure> procedure;
  GStr auth;  // a method's "auth" value as written ("true" when missing)
};
