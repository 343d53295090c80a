// SecretMask: the secrets of a database context, blotted out of any text
// before it can reach a trace, a log, an error or a page.
//
// Drivers may quote what they were given in their messages, and a completed
// connection string echoes the password. The mask holds the connection
// string itself, the values of its PWD and PASSWORD keywords and the
// context's password; Apply replaces each occurrence (longest secret first)
// with kMaskedSecret. Matching is exact and case-sensitive, as passwords are.
#pragma once

#include <vector>

#include "engine/foundation/text/gstr.h"

inline constexpr char kMaskedSecret[] = "********";

class SecretMask {
 public:
  void Add(const GStr& secret);
  // The whole connection string and the values of its password keywords.
  void AddConnectionString(const GStr& text);
  // The values of the password keywords of a text that may be a connection
  // string (a "database source" written as one).
  void AddPasswordsOf(const GStr& text);
  GStr Apply(const GStr& text) const;

 private:
  std::vector<GStr> secrets_;  // longest first
};

// The values of the PWD and PASSWORD keywords (any case) of an ODBC
// connection string ("KEY=value;..."; a value in braces may hold ';' and
// "}}" stands for '}').
std::vector<GStr> ConnectionStringPasswords(const GStr& text);
