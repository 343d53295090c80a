// What XML and XSL text may read: nothing outside the process's XML read
// root, never the network, never a file write.
//
// - Parsing a document (load, loadXML) loads no external DTD or entity at
//   all: the process's external-entity loader refuses every one unless the
//   calling thread is inside an XslFileAccess scope.
// - Inside such a scope (compiling a stylesheet, transforming), xsl:include,
//   xsl:import and document() read local files below the read root, resolved
//   against the referring document's URL; URLs with another scheme than
//   "file" are refused.
// - A transformation's security preferences forbid file writes, directory
//   creation and network reads, and check file reads against the root.
#pragma once

#include <string>

#include <libxslt/security.h>

// Installs the entity loader and initialises libxml2 and libxslt (once).
void InitXmlLibraries();
// The directory below which stylesheets may read; empty: none at all.
void SetXmlReadRoot(const std::string& directory);
std::string GetXmlReadRoot();
// True when `url` (a path or a file: URL) names an existing file below the
// read root once links are resolved.
bool IsReadableXmlUrl(const char* url);

// Lets this thread's XSLT work read files below the root while it lives.
class XslFileAccess {
 public:
  XslFileAccess();
  ~XslFileAccess();
  XslFileAccess(const XslFileAccess&) = delete;
  XslFileAccess& operator=(const XslFileAccess&) = delete;

 private:
  bool was_;
};

// The preferences of one transformation (see above).
xsltSecurityPrefsPtr NewXslSecurityPrefs();
