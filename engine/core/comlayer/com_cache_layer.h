// The COM cache seam: what the application object asks of the COM bridge,
// which is built above the core (engine/com keeps the map of type libraries
// and classes).
//
// The bridge implements ComCacheLayer and the hosts install it at start-up
// (InstallEngineHostLayers). Until then there is none: the COM page says so
// and the application's end has nothing to flush.
#pragma once

#include "engine/foundation/text/gstr.h"

class ComCacheLayer {
 public:
  virtual ~ComCacheLayer() = default;
  // The body of the COM page, "Hash has %d entries in %d buckets.<p>" to
  // "--END--\n</pre>\n", every key and name HTML-escaped.
  virtual GStr DisplayCOMCache() = 0;
  // Unloads every entity and forgets them all: the application ends.
  virtual void FlushCOMEntities() = 0;
  // Start-up: the MSXML classes read stylesheet files only below
  // `source_directory`, and the classes of "FreeThreadedDOMDocument" and
  // "XSLTemplate" of the newest MSXML version are probed (S009 when none
  // resolves).
  virtual void ProbeMSXML(const GStr& source_directory) = 0;
};

// The installed layer, or null.
ComCacheLayer* ComCache();
// Installs the layer (null: none); it must outlive its use.
void InstallComCache(ComCacheLayer* layer);
