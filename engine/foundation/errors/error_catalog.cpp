/*
 * Maps a code letter to its table of error rows through a 256-slot array. The built-in tables are
 * stored on first access, and later registrations overwrite single slots. Rows are kept by
 * pointer, so a registered table must outlive its use.
 */
#include "engine/foundation/errors/error_catalog.h"

#include <initializer_list>

namespace {

struct CatalogSlot {
  const ErrorCatalogRow* rows = nullptr;
  int size = -1;
};

void Store(CatalogSlot* slots, char letter, const ErrorCatalogRow* rows) {
  int size = -1;
  if (rows) {
    size = 0;
    while (rows[size].title) ++size;
  }
  // Plain char may be signed; the cast keeps a value above 127 from becoming a negative index.
  slots[static_cast<unsigned char>(letter)] = {rows, size};
}

void StoreBuiltins(CatalogSlot* slots) {
  for (char letter : {'D', 'S', 'W', 'C', 'R', 'H', 'Z'}) Store(slots, letter, BuiltinErrorCatalog(letter));
}

// One slot per character value, holding the built-in catalogues from first use.
CatalogSlot* Registry() {
  static CatalogSlot* slots = [] {
    static CatalogSlot table[256];
    StoreBuiltins(table);
    return table;
  }();
  return slots;
}

}  // namespace

void RegisterErrorCatalog(char letter, const ErrorCatalogRow* rows) { Store(Registry(), letter, rows); }

void RegisterBuiltinErrorCatalogs() { StoreBuiltins(Registry()); }

int ErrorCatalogSize(char letter) { return Registry()[static_cast<unsigned char>(letter)].size; }

const ErrorCatalogRow* FindErrorCatalogRow(char letter, int number) {
  const CatalogSlot& slot = Registry()[static_cast<unsigned char>(letter)];
  // Valid numbers run from 0 to size - 1, so the closing row with the null title is not returned.
  if (!slot.rows || number < 0 || number >= slot.size) return nullptr;
  return &slot.rows[number];
}
