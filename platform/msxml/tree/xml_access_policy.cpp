/*
 * Decides which files libxml2 and libxslt may open. The entity loader and the transformation
 * preferences both ask the same path test, which compares the resolved path with one process-wide
 * root. The loader also needs a per-thread flag, which XslFileAccess raises for its lifetime.
 */
#include "platform/msxml/tree/xml_access_policy.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxslt/xslt.h>

namespace {

thread_local bool files_allowed = false;
xmlExternalEntityLoader default_loader = nullptr;

std::mutex& RootLock() {
  static std::mutex lock;
  return lock;
}
std::string& Root() {
  static std::string root;
  return root;
}

// The local path of a URL: a plain path or "file://" / "file:" + path;
// empty for any other scheme.
std::string LocalPath(const char* url) {
  if (!url) return {};
  if (std::strncmp(url, "file://", 7) == 0) return url + 7;
  if (std::strncmp(url, "file:", 5) == 0) return url + 5;
  for (const char* p = url; *p && *p != '/'; ++p) {
    if (*p == ':') return {};  // another scheme
  }
  return url;
}

xmlParserInputPtr GuardedLoader(const char* url, const char* id, xmlParserCtxtPtr context) {
  if (files_allowed && IsReadableXmlUrl(url)) return default_loader(url, id, context);
  return nullptr;  // the caller reports the entity or document it could not load
}

int Refuse(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char*) { return 0; }
int CheckRead(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* url) { return IsReadableXmlUrl(url) ? 1 : 0; }

}  // namespace

void InitXmlLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // Must be read before the next line replaces it, or GuardedLoader would call itself without
    // end.
    default_loader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(GuardedLoader);
    exsltRegisterAll();
  });
}

void SetXmlReadRoot(const std::string& directory) {
  char resolved[PATH_MAX];
  std::lock_guard hold(RootLock());
  // Stored with links resolved, to match the resolved paths compared later. An empty or
  // unresolvable directory gives an empty root, which refuses every file.
  Root() = !directory.empty() && realpath(directory.c_str(), resolved) ? resolved : "";
}

std::string GetXmlReadRoot() {
  std::lock_guard hold(RootLock());
  return Root();
}

bool IsReadableXmlUrl(const char* url) {
  const std::string root = GetXmlReadRoot();
  const std::string path = LocalPath(url);
  if (root.empty() || path.empty()) return false;
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return false;
  const size_t length = root.size();
  // The separator test keeps root "/srv/xml" from matching "/srv/xmlold/a.xsl". Root "/" is its
  // own case, since it already ends in the separator.
  return std::strncmp(resolved, root.c_str(), length) == 0 && (root == "/" || resolved[length] == '/');
}

// Remembers the earlier value, so leaving an inner scope does not close an outer one.
XslFileAccess::XslFileAccess() : was_(files_allowed) { files_allowed = true; }
XslFileAccess::~XslFileAccess() { files_allowed = was_; }

xsltSecurityPrefsPtr NewXslSecurityPrefs() {
  xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
  if (!prefs) return nullptr;
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_FILE, CheckRead);
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, Refuse);
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, Refuse);
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, Refuse);
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, Refuse);
  return prefs;
}
