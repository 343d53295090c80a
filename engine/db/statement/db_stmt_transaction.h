// DBStmtTransaction: what a statement of the transaction form needs of the
// transaction it runs in. The database layer's transactions implement it
// next to the engine core's view of them.
#pragma once

#include <cstdint>

class GDBConn;

class DBStmtTransaction {
 public:
  // The outermost transaction's connection: statements of nested
  // transactions run on it too.
  virtual GDBConn* GetConnection() const = 0;
  // The deadlock mode of its statements; -1: the application parameter's.
  virtual int32_t GetDeadlockMode() const = 0;

 protected:
  ~DBStmtTransaction() = default;
};
