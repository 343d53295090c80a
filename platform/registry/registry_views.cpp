/*
 * Builds a tree of registry keys from the host's own data: its MIME table, host name, release name
 * and fonts. BuildSystemViews creates the root and passes it to one helper per source. The helpers
 * here add keys through PresentKey and strings through SetText, and one that cannot read its
 * source leaves the others unaffected.
 */
#include "platform/registry/registry_views.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/registry/font_view.h"
#include "platform/text/codepage.h"

namespace platform {
namespace {

// Marks each key along the path present, not just the last, because a view holds no key that is
// not present.
RegNode& PresentKey(RegNode& root, std::initializer_list<const char*> path) {
  RegNode* node = &root;
  for (const char* name : path) {
    node = &node->Child(name);
    node->set_present(true);
  }
  return *node;
}

// The stored data includes the terminating NUL, so "abc" takes 4 bytes and an empty text 1.
void SetText(RegNode& key, const char* name, std::string_view utf8) {
  std::string data = Utf8ToCp1252(utf8);
  data.push_back('\0');
  key.SetValue({name, kRegSz, std::move(data)});
}

void AddContentTypes(RegNode& root, const std::string& path) {
  std::ifstream in(path);
  RegNode& classes = PresentKey(root, {"HKEY_CLASSES_ROOT"});
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string type, ext;
    if (!(words >> type)) continue;
    // The line "text/html html htm" sets the type on both .html and .htm; a type without
    // extensions adds nothing.
    while (words >> ext) {
      RegNode& key = classes.Child("." + Utf8ToCp1252(ext));
      key.set_present(true);
      if (!key.FindValue("Content Type")) SetText(key, "Content Type", type);
    }
  }
}

void AddHostName(RegNode& root) {
  char host[256] = {};
  // The last byte of the zeroed buffer is held back, so the name is terminated even when it is cut
  // short.
  if (gethostname(host, sizeof host - 1) != 0) return;
  std::string_view name(host);
  size_t dot = name.find('.');
  RegNode& key = PresentKey(root, {"HKEY_LOCAL_MACHINE", "SYSTEM", "CurrentControlSet", "Services", "Tcpip", "Parameters"});
  SetText(key, "Hostname", name.substr(0, dot));
  // "box.example.org" has its dot at 3 and gives "box" and "example.org"; "box" alone gives an
  // empty domain.
  SetText(key, "Domain", dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
}

// PRETTY_NAME="Debian GNU/Linux 12 (bookworm)": the value, unquoted.
void AddProductName(RegNode& root, const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("PRETTY_NAME=")) continue;
    std::string value = line.substr(12);
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    RegNode& key = PresentKey(root, {"HKEY_LOCAL_MACHINE", "SOFTWARE", "Microsoft", "Windows NT", "CurrentVersion"});
    SetText(key, "ProductName", value);
    SetText(key, "CSDVersion", "");
    return;
  }
}

}  // namespace

std::unique_ptr<RegNode> BuildSystemViews(const std::string& mime_types_path, const std::string& os_release_path,
                                          const std::string& font_dir) {
  auto root = std::make_unique<RegNode>();
  PresentKey(*root, {"HKEY_LOCAL_MACHINE"});
  AddContentTypes(*root, mime_types_path);
  AddHostName(*root);
  AddProductName(*root, os_release_path);
  AddFontTable(*root, font_dir);
  return root;
}

}  // namespace platform
