// Tables of a real database, loaded the way the engine loads them: on an
// engine thread, in transactions the database layer makes.
#pragma once

// First: the thread fixture orders the engine's and the ODBC headers.
#include "tests/engine/db/layer/layer_thread_fixture.h"

#include <string>

#include "engine/db/table/gdbtable.h"

class TableTest : public LayerThreadTest {
 protected:
  refptr<GDBTable> Loaded(const char* name) {
    refptr<GDBTable> table = new GDBTable(GStr(name), context_.get());
    table->Init();
    return table;
  }

  // "name type flags" per column: P primary key, I identity, F foreign key,
  // R read-only, N nullable.
  static std::string Shape(GDBTable& table) {
    std::string shape;
    for (int i = 0; i < table.GetColumnCount(); ++i) {
      const GDBColumn& column = *table.GetColumn(i);
      if (!shape.empty()) shape += ", ";
      shape += column.name.str() + " " + std::to_string(column.sql_type) + " ";
      if (column.primary_key) shape += 'P';
      if (column.identity) shape += 'I';
      if (column.foreign_key) shape += 'F';
      if (!column.updatable) shape += 'R';
      if (column.nullable == SQL_NULLABLE) shape += 'N';
    }
    return shape;
  }
};
