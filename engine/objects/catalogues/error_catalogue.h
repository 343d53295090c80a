// ErrorCatalogue: the application's own texts of coded errors, from its
// table "errors" (columns "code", "lang", "error", "info"), kept in memory
// by the key "<code>.<lang>" ("D001.en"). A row replaces the built-in title
// and details template of its code for requests in its language; there is no
// fallback to another language, so a language without rows keeps the
// built-in texts.
//
// A reload empties the catalogue and reads the table again, a later row of
// the same key replacing an earlier one. With an application data file the
// catalogue keeps what the file supplied and never reads the table.
//
// Entries are counted: one handed to an error stays valid across reloads.
// The object lock guards the entries; any request thread may look up.
#pragma once

#include <iosfwd>
#include <map>

#include "engine/core/cache/cached_catalogues.h"
#include "engine/objects/cache/cached_object.h"

class ErrorCatalogue final : public CachedObject, public GCErrors {
 public:
  explicit ErrorCatalogue(const char* name);

  // The catalogue of a record of the application data file.
  static refptr<ErrorCatalogue> ReadNew(std::istream& in);

  refptr<ErrorTextEntry> Find(char letter, int number, const char* language) override;
  void Flush() override;
  GStr Display(GHttpRequest& request) override;
  // The record: the base header, the entry count, '{', per entry its key,
  // title and details each ending in a NUL byte, '}'.
  void Write(std::ostream& out) override;
  void Read(std::istream& in) override;

  size_t GetEntryCount();

 private:
  void LoadTable();

  std::map<GStr, refptr<ErrorTextEntry>> entries_;
};
