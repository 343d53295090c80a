// GDBColumn: one column of a table's metadata, as the record functions bind
// it: the catalog's description (name, SQL type, size, digits, nullability)
// and what the keys, the defaults and the driver's column attributes add.
#pragma once

#include "engine/db/statement/column_description.h"
#include "engine/foundation/text/gstr.h"

struct GDBColumn : DBColumnDescription {
  // The name between double quotes, inner double quotes doubled: safe to
  // write into SQL.
  GStr quoted_name;
  bool primary_key = false;
  bool identity = false;
  bool foreign_key = false;
  // False when the driver reports the column read-only.
  bool updatable = true;
  // "REFERENCES parent ( id ) ON DELETE CASCADE" for a foreign key.
  GStr reference;
  // The catalog's default, unless it is none or the text "NULL".
  GStr default_value;
};

// `name` between double quotes with every inner double quote doubled.
GStr QuoteIdentifier(const GStr& name);
