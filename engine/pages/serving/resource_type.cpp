/*
 * Decides from the text of a path which kind of resource serves it, without touching the file
 * system. ResolveResourceType tries the autoimage prefix, then a module or page suffix at the end
 * of a segment, and leaves what remains to TypeOfExtension. The answer points at constant rows
 * that live as long as the program, so callers may keep the pointer and must not free it.
 */
#include "engine/pages/serving/resource_type.h"

#include <strings.h>

#include <string_view>

namespace {

// Copies that editors, patch tools and people leave beside a file (".bak",
// ".orig", ".old", ".rej", ".swp", and names ending in "~"): served raw they
// would show a page's source to any client.
constexpr ResourceType kExtensionTable[] = {
    {".bak", "", ResourceCode::kForbidden},
    {".orig", "", ResourceCode::kForbidden},
    {".old", "", ResourceCode::kForbidden},
    {".rej", "", ResourceCode::kForbidden},
    {".swp", "", ResourceCode::kForbidden},
    {".zml", "text/html", ResourceCode::kPage},
    {".xml", "text/xml", ResourceCode::kXmlFile},
    {".xsl", "text/xml", ResourceCode::kXmlFile},
};
// Also the answer for a name with no extension at all.
constexpr ResourceType kDefaultType = {"", "text/plain", ResourceCode::kStaticFile};
constexpr ResourceType kEditorCopyType = {"~", "", ResourceCode::kForbidden};
constexpr ResourceType kModuleType = {"", "", ResourceCode::kModule};
constexpr ResourceType kPageWithInfoType = {".zml", "text/html", ResourceCode::kPage};
constexpr ResourceType kAutoImageType = {"", "image/png", ResourceCode::kAutoImage};

constexpr std::string_view kAutoImagePrefix = "/autoimage";

bool EqualsNoCase(std::string_view text, std::string_view expected) {
  return text.size() == expected.size() && strncasecmp(text.data(), expected.data(), text.size()) == 0;
}

// The ".zul" or ".zml" at `dot`, when it ends the path or a segment.
bool IsSuffixAt(std::string_view path, size_t dot, std::string_view suffix) {
  // In "/a.zul/b" the dot is at 2 and the end at 6, where "/" stands, so it matches; "/a.zulx" has
  // "x" there and does not.
  const size_t end = dot + suffix.size();
  return end <= path.size() && EqualsNoCase(path.substr(dot, suffix.size()), suffix) &&
         (end == path.size() || path[end] == '/');
}

const ResourceType* TypeOfExtension(std::string_view path) {
  // Tested before the table, because "/p.zml~" has the extension ".zml~", which matches no row and
  // would make the page's source a static file.
  if (!path.empty() && path.back() == '~') return &kEditorCopyType;
  const size_t segment = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot in a directory name is no extension: in "/v1.2/readme" the last dot (3) lies before the
  // last slash (5).
  if (dot == std::string_view::npos || (segment != std::string_view::npos && dot < segment)) return &kDefaultType;
  const std::string_view extension = path.substr(dot);
  for (const ResourceType& row : kExtensionTable) {
    if (EqualsNoCase(extension, row.extension)) return &row;
  }
  return &kDefaultType;
}

}  // namespace

ResolvedPath ResolveResourceType(const GStr& path) {
  ResolvedPath resolved;
  resolved.path = path;
  const std::string_view text = path.view();
  // Comes before the suffix search, so "/autoimage/x.zml" stays an autoimage with its path
  // unchanged.
  if (text.substr(0, kAutoImagePrefix.size()) == kAutoImagePrefix) {
    resolved.type = &kAutoImageType;
    return resolved;
  }
  // Searches from the left and stops at the first match: "/a.zml/b.zul" is the page "/a.zml" with
  // path info "/b.zul", not a module.
  for (size_t dot = text.find('.'); dot != std::string_view::npos; dot = text.find('.', dot + 1)) {
    if (IsSuffixAt(text, dot, ".zul")) {
      // "/m.zul" becomes "/m.zul/", while "/m.zul/x" already has its slash and stays as it is.
      if (dot + 4 == text.size()) resolved.path += "/";
      resolved.type = &kModuleType;
      return resolved;
    }
    if (IsSuffixAt(text, dot, ".zml")) {
      // "/a/p.zml/x" splits into the page "/a/p.zml" and the path info "/x"; for "/a/p.zml" the
      // path info is empty. The view refers to the caller's path, so replacing resolved.path does
      // not disturb it.
      resolved.path_info = GStr(text.substr(dot + 4));
      resolved.path = GStr(text.substr(0, dot + 4));
      resolved.type = &kPageWithInfoType;
      return resolved;
    }
  }
  // Must precede the extension lookup, which then sees ".zml": "/docs/" is typed as the page
  // "/docs/index.zml".
  if (text.empty() || text.back() == '/') resolved.path += "index.zml";
  resolved.type = TypeOfExtension(resolved.path.view());
  return resolved;
}
