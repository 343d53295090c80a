// SessionStore: the copy of the sessions in the default database's table
// "session", as the session manager uses it, so that sessions survive a
// restart of the engine and can be shared by engine processes. The database
// layer, above the sessions, implements it and installs its factory at
// start-up; without one (or without the table) sessions live in memory only.
//
// Rows are found by the session's id. Times are engine clock seconds, which
// the store writes as local time; a session's data is its serial form
// (GSession::Write). Every failure of the database raises (GSQLExc).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/text/gstr.h"

// The updates of one collection pass, committed together.
class SessionUpdates {
 public:
  virtual ~SessionUpdates() = default;
  // Rewrites the last use and the data of the row of `id`; false when the
  // table has no such row (another process deleted it).
  virtual bool Update(const std::string& id, int64_t last_used, const std::string& data) = 0;
  virtual void Commit() = 0;
};

class SessionStore {
 public:
  virtual ~SessionStore() = default;

  // The row of a new session; its last use is its creation.
  virtual void Insert(const std::string& id, int64_t created, int32_t identity_id, const std::string& data) = 0;
  // Deletes the rows of `ids` and commits; the rows deleted.
  virtual int32_t Delete(const std::vector<std::string>& ids) = 0;
  virtual std::unique_ptr<SessionUpdates> BeginUpdates() = 0;
  // Deletes the rows last used (or, never used, created) before `cut_off`
  // and commits; the rows deleted.
  virtual int32_t DeleteUnusedSince(int64_t cut_off) = 0;
  // Calls `row` with the id and the data (null for none) of every row this
  // process reloads: all of them, or with a server name those of that
  // server and those of none.
  virtual void ReadAll(const std::function<void(const std::string& id, const std::string* data)>& row) = 0;
  // The default context's connections in use, and its limit.
  virtual int32_t GetActiveConnections() = 0;
  virtual int32_t GetConnectionsLimit() = 0;
};

// `mode` 1: the table has no column "servername"; 2: it has, and this
// process's rows carry `server_name` (the application parameter
// "servername").
using SessionStoreFactory = std::unique_ptr<SessionStore> (*)(int mode, const GStr& server_name);

// Installs the factory (null: none).
void InstallSessionStore(SessionStoreFactory factory);
// A store of the installed factory; null without one.
std::unique_ptr<SessionStore> MakeSessionStore(int mode, const GStr& server_name);
