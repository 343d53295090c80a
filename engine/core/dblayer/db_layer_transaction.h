// DBLayerTransaction: one database transaction of an engine thread, as the
// thread's stack of transactions holds it.
//
// An outermost transaction holds a connection of its context's pool and an
// error count; a nested one joins an outer transaction and passes commit,
// rollback, errors and the names it collects on to the outermost one. At its
// end a transaction commits when no error was counted and rolls back
// otherwise; deleting it gives its connection back (rolling back what is
// still open). The database layer makes them (DBLayer::BeginTransaction,
// DBLayer::JoinTransaction); the thread owns them. Used by the owning thread
// only; other threads may read the context label.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

class DBLayerTransaction {
 public:
  virtual ~DBLayerTransaction() = default;

  // The transaction this one joins; null for an outermost one.
  virtual DBLayerTransaction* GetOuter() const = 0;
  // Commit and Rollback act on the outermost transaction's connection when
  // it did work; on a nested transaction they do nothing. A failure raises
  // GSQLExc.
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // Commits with no error counted, else rolls back; a GSQLExc goes on with
  // the context named.
  virtual void EndTransaction() = 0;

  // A cached object's name to mark dirty when the outermost transaction
  // commits (dropped by a rollback).
  virtual void AddDirty(const char* name) = 0;
  // A table whose schema changed, re-read when the outermost one commits.
  virtual void AddAlteredTable(const char* name) = 0;
  // Counts an error against the outermost transaction: its end rolls back.
  virtual void AddError() = 0;
  virtual int32_t GetErrorCount() const = 0;

  // Statements asking for the current transaction may join it.
  virtual bool IsJoinable() const = 0;
  virtual void SetJoinable(bool joinable) = 0;
  // Seconds for its statements; -1 when the transaction set none.
  virtual int32_t GetQueryTimeout() const = 0;
  // How messages name the outermost transaction's context.
  virtual GStr GetContextLabel() const = 0;
};
