// SessionTable: the session store on the table "session" of the default
// database context (SessionStore).
//
// Columns: "session_id", "created" and "last_used" (local time, whole
// seconds, in the engine's default text form), "identity_id" (0 without an
// identity), "session_data" (the serial form, binary) and, in mode 2,
// "servername". Every value is bound as a parameter: the id, the times, the
// server name and the cut-off as much as the data. The data is sent at
// execution in pieces of kPieceBytes; it is read back in pieces of
// kReadPieceBytes when the driver cannot tell its length or it is 32767
// bytes or more, else at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/refptr.h"
#include "engine/core/dblayer/db_layer.h"
#include "engine/core/session/session_store.h"
#include "engine/db/statement/column_description.h"

class SessionTable final : public SessionStore {
 public:
  static constexpr size_t kPieceBytes = 4096;
  static constexpr size_t kReadPieceBytes = 16384;
  // The table `name` of the default context (null when there is none).
  using TableLookup = std::function<refptr<DBLayerTable>(const char* name)>;
  // The default context (null when there is none).
  using ContextLookup = std::function<refptr<DBLayerContext>()>;

  SessionTable(int mode, GStr server_name, TableLookup tables, ContextLookup context);

  void Insert(const std::string& id, int64_t created, int32_t identity_id, const std::string& data) override;
  int32_t Delete(const std::vector<std::string>& ids) override;
  std::unique_ptr<SessionUpdates> BeginUpdates() override;
  int32_t DeleteUnusedSince(int64_t cut_off) override;
  void ReadAll(const std::function<void(const std::string& id, const std::string* data)>& row) override;
  int32_t GetActiveConnections() override;
  int32_t GetConnectionsLimit() override;

  // The text of a time in the rows: local time, whole seconds.
  static GStr TimeText(int64_t time);

 private:
  class Updates;
  // The description of a column of "session" (a plain one when the
  // metadata has none), for binding its parameter.
  DBColumnDescription Column(const char* name);

  int mode_;
  GStr server_name_;
  TableLookup tables_;
  ContextLookup context_;
};
