// Error catalogues: for each code letter (D, S, W, C, R, H, Z) a table whose
// row n gives the error number n its class, level, title and details template.
//
// The registry starts out holding the built-in catalogues, so errors raised
// before (or without) an application object are catalogued too. Registration
// is a start-up operation: it is not synchronised with lookups.
#pragma once

#include <cstdint>

struct ErrorCatalogRow {
  int32_t error_class;  // 0..3; 0 never counts toward the abuse rates
  int32_t level;        // 1 Info, 2 Warning, 3 Error, 4 Fatal
  const char* title;    // the message template
  const char* details;  // the details template
};

// Stores `rows` (ended by a row whose title is null) as the catalogue of the
// letter, replacing an earlier one; null removes it.
void RegisterErrorCatalog(char letter, const ErrorCatalogRow* rows);

// The number of rows of the letter's catalogue, -1 when it has none.
int ErrorCatalogSize(char letter);

// The row of a code, or null when the letter has no catalogue or the number
// lies outside it (negative numbers included).
const ErrorCatalogRow* FindErrorCatalogRow(char letter, int number);

// (Re-)registers the seven built-in catalogues in the order D, S, W, C, R, H, Z.
void RegisterBuiltinErrorCatalogs();

// The built-in table of a letter, or null.
const ErrorCatalogRow* BuiltinErrorCatalog(char letter);
