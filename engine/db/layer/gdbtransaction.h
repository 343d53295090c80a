// GDBTransaction: one database transaction of an engine thread.
//
// An outermost transaction takes a connection of its context's pool (its
// trans_init and conn_init hooks run) and gives it back when deleted, after
// rolling back what is still open (trans_exit and conn_exit run). A joined
// one has neither context nor connection: it passes everything on to the
// outermost transaction. Errors counted against the outermost transaction
// make its end a rollback. The names of cached objects to mark dirty go to
// the object cache only when the outermost transaction commits; a rollback
// drops them. Tables whose schema changed are collected with them; the
// commit has their metadata re-read by the context's tables.
//
// Belongs to the thread that made it; not thread-safe.
#pragma once

#include <cstdint>
#include <set>

#include "common/refptr.h"
#include "engine/core/dblayer/db_layer.h"
#include "engine/core/dblayer/db_layer_transaction.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/statement/db_stmt_transaction.h"

class GCache;
class GDBConn;
class GThread;

class GDBTransaction final : public DBLayerTransaction, public DBStmtTransaction {
 public:
  // Outermost on `context`, its connection at the level of `isolation`
  // (null: the context's default); pool and connection errors raise.
  // `cache` takes the dirty names at commit (null: none).
  GDBTransaction(GThread* thread, GDBContext& context, const char* isolation, GCache* cache);
  // Joining `outer`.
  GDBTransaction(GThread* thread, GDBTransaction& outer);
  // Rolls back what is open and gives the connection back; never throws.
  ~GDBTransaction() override;
  GDBTransaction(const GDBTransaction&) = delete;
  GDBTransaction& operator=(const GDBTransaction&) = delete;

  DBLayerTransaction* GetOuter() const override { return outer_; }
  void Commit() override;
  void Rollback() override;
  void EndTransaction() override;
  void AddDirty(const char* name) override;
  void AddAlteredTable(const char* name) override;
  void AddError() override { Outermost().error_count_++; }
  int32_t GetErrorCount() const override { return Outermost().error_count_; }
  bool IsJoinable() const override { return joinable_; }
  void SetJoinable(bool joinable) override { joinable_ = joinable; }
  int32_t GetQueryTimeout() const override { return query_timeout_; }
  GStr GetContextLabel() const override { return GetDBContext().GetLabel(); }

  // The outermost transaction's connection and context.
  GDBConn* GetConnection() const override { return Outermost().conn_; }
  GDBContext& GetDBContext() const { return *Outermost().context_; }
  // The names waiting for the commit, and the altered tables.
  const std::set<GStr>& GetDirtyNames() const { return Outermost().dirty_; }
  const std::set<GStr>& GetAlteredTables() const { return Outermost().altered_; }
  // Set by the transaction tag: seconds (-1: the context's), pooling of the
  // connection (GDBContext::kPool*), deadlock mode (-1: the parameter's).
  void SetQueryTimeout(int32_t seconds) { query_timeout_ = seconds; }
  void SetPooling(int pooling) { pooling_ = pooling; }
  int32_t GetDeadlockMode() const override { return deadlock_mode_; }
  void SetDeadlockMode(int32_t mode) { deadlock_mode_ = mode; }
  // On the outermost connection; the priority is set back to NORMAL when
  // the transaction ends.
  void SetDeadlockPriority(const GStr& priority);
  void SetIsolation(const char* name);
  GThread* GetThread() const { return thread_; }
  // When the outermost transaction began: seconds since 1970, engine clock.
  int64_t GetStartTime() const { return Outermost().start_time_; }
  // The context as the engine core sees it, whose tables an altered table
  // is re-read from at commit (null: none is re-read).
  void SetTables(refptr<DBLayerContext> tables) { tables_ = std::move(tables); }

 private:
  GDBTransaction& Outermost();
  const GDBTransaction& Outermost() const;
  // Whether this transaction holds a connection with work to end.
  bool HasWork() const;
  // Re-reads an altered table's metadata; a failure only goes to the error
  // log, the commit stands.
  void RereadTable(const GStr& table);

  GThread* thread_;
  GDBTransaction* outer_ = nullptr;
  refptr<GDBContext> context_;
  refptr<DBLayerContext> tables_;
  GDBConn* conn_ = nullptr;
  GCache* cache_ = nullptr;
  int32_t error_count_ = 0;
  int32_t query_timeout_ = -1;
  int pooling_ = GDBContext::kPoolByDefault;
  int32_t deadlock_mode_ = -1;
  bool deadlock_priority_changed_ = false;
  int64_t start_time_ = 0;
  std::set<GStr> dirty_;
  std::set<GStr> altered_;
  bool joinable_ = true;
};
