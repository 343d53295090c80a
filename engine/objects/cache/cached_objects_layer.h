// The object-cache seam of the core (engine/core/cache) filled: the
// engine's object cache and plain cached objects. The catalogues come with
// their own libraries; until then the layer makes none.
#pragma once

// Installs the layer; hosts call it before they make an application object.
void InstallObjectCacheLayer();
