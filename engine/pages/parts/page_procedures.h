// The procedures a prepared page defines, as its tree holds them. The
// procedure classes, a library above the page parts, implement the holder
// and install its maker at start-up; until then a tree holds none and a
// page that defines a procedure fails its preparation.
#pragma once

#include <cstddef>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"

class GProcedure;

class PageProcedures : public RefBase_TS {
 public:
  // Adds `procedure` (not null); raises W009 when the page already has one
  // of its name.
  virtual void AddProc(GProcedure* procedure) = 0;
  virtual size_t Count() const = 0;
  // The HTML table of the procedures and their statistics, for the page's
  // system-information display.
  virtual GStr Listing() = 0;
};

// A new, empty holder for the page `model_name`.
using PageProceduresMaker = refptr<PageProcedures> (*)(const char* model_name);

// Installs `maker` for every thread (null: none). Call at start-up.
void InstallPageProceduresMaker(PageProceduresMaker maker);
// A new holder from the installed maker; null without one.
refptr<PageProcedures> MakePageProcedures(const char* model_name);
