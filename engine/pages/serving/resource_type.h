// The type of a request path: which kind of resource serves it, decided
// from the path alone (the file system is asked later, for directories).
#pragma once

#include "engine/foundation/text/gstr.h"

// What serves a resource; a directory is known only from its file.
enum class ResourceCode : int {
  kForbidden = 1,
  kDirectory = 2,
  kStaticFile = 3,
  kPage = 4,
  kXmlFile = 5,
  kModule = 6,
  kAutoImage = 7,
};

struct ResourceType {
  const char* extension;  // "" for the rows the resolution picks itself
  const char* content_type;
  ResourceCode code;
};

// A path with its type: pages and modules may change the path ("index.zml"
// appended for a directory, the path info cut off a page, "/" appended to a
// module).
struct ResolvedPath {
  GStr path;
  GStr path_info;
  const ResourceType* type = nullptr;
};

// In order: "/autoimage..." (with case) is an autoimage; the first ".zul" or
// ".zml" (without case) that ends the path or a segment makes a module or a
// page with path info; a path that is empty or ends in "/" gets
// "index.zml"; else the extension of the last segment picks the row (copies
// left beside a file forbidden: ".bak", ".orig", ".old", ".rej", ".swp" and a
// name ending in "~"; ".zml" page, ".xml" and ".xsl" XML files, anything
// else a static file).
ResolvedPath ResolveResourceType(const GStr& path);
