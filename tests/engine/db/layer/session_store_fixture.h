// The session store's table on a real database, through the layer's
// statements on an engine thread: the table "session" with or without the
// column "servername", and stores of it for the test's server names.
#pragma once

#include "tests/engine/db/layer/layer_thread_fixture.h"

#include <map>
#include <memory>
#include <string>

#include "engine/db/layer/session_table.h"

class SessionTableTest : public LayerThreadTest {
 protected:
  // `blob_type`: BLOB on SQLite, BYTEA on PostgreSQL.
  void CreateTable(bool with_server, const char* blob_type) {
    Run(std::string("CREATE TABLE session (") + (with_server ? "servername VARCHAR(50), " : "") +
        "session_id CHAR(15) PRIMARY KEY, created TIMESTAMP, last_used TIMESTAMP, identity_id INTEGER, "
        "session_data " + blob_type + ")");
  }
  std::unique_ptr<SessionTable> Store(int mode, const char* server_name = "") {
    return std::make_unique<SessionTable>(
        mode, GStr(server_name), [this](const char* name) { return layered_->DBTable(name, false, false); },
        [this] { return layered_; });
  }
  // Every row the store reads back: id -> data ("<null>" for none).
  static std::map<std::string, std::string> ReadAll(SessionTable& store) {
    std::map<std::string, std::string> rows;
    store.ReadAll([&](const std::string& id, const std::string* data) { rows[id] = data ? *data : "<null>"; });
    return rows;
  }
  // `size` bytes of every value, NULs included.
  static std::string Blob(size_t size, int seed) {
    std::string blob(size, '\0');
    for (size_t i = 0; i < size; ++i) blob[i] = static_cast<char>((i * 131 + seed) % 256);
    return blob;
  }
};
