// GDBTable: what the engine knows about one table (or view) of a database
// context: its columns in the catalog's order with types, sizes, defaults,
// nullability and key roles, its foreign keys, the columns the driver
// reports as autoincrement or read-only, the optimistic-locking version
// column "_ver", and the highest numeric primary key handed out so far.
//
// Init loads the metadata once, through a statement in a transaction of its
// own on the table's context: the catalog rows are taken for the exact table
// name only (the catalog compares names as patterns, where "_" matches any
// character) and from the first schema that has it. Key and attribute
// failures only reduce what is known. A table the database lacks loads with
// no columns. Reinit forgets the metadata and asks for it to be loaded
// again.
//
// GetNextID counts on from the highest key in memory after one MAX query on
// the table's context; the counter is per process, so two engines on one
// database may hand out the same value (the insert then fails on the key).
//
// The mutex guards loading, the quoted name and the key counter (30 s, then
// W002). The column vector changes only in Init and Reinit. The watched
// fields are checked by CheckSanity (W012). Counted; shared by threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/display/memory_self_check.h"
#include "engine/db/table/gdbcolumn.h"
#include "engine/foundation/sync/gsync.h"
#include "engine/foundation/text/gstr.h"

class GDBContext;
class GFatalExc;
class GDBStmt;

class GDBTable : public RefBase_TS, public GSync {
 public:
  // A missing or invalid context is D015. The context must outlive the table.
  GDBTable(const GStr& name, GDBContext* context);
  ~GDBTable() override;

  // Loads the metadata unless loaded; a failing column query raises
  // (GSQLExc) and leaves the table to be loaded again.
  void Init();
  // A copy of the error of the last load when it failed; null when it
  // succeeded or none was tried.
  std::unique_ptr<GFatalExc> CopyLoadError();
  // Forgets a loaded table's metadata and highest key; the load request
  // then asks for it to be loaded again.
  void Reinit();
  // Whether the metadata is loaded; when it is not and `request` is set,
  // counts one more pending request and calls the load request (which may
  // load it at once).
  bool IsInitialized(bool request);
  // Called when the table wants loading (by IsInitialized and Reinit);
  // none by default.
  void SetLoadRequest(std::function<void()> load_request) { load_request_ = std::move(load_request); }

  // The name as the catalog spells it once loaded.
  const GStr& GetName() const { return fields_.name; }
  bool HasColumns() const { return fields_.has_columns != 0; }
  int32_t GetPrimaryKeyCount() const { return fields_.primary_key_count; }
  // The name of the "_ver" column (any case); "" without one.
  const GStr& GetVersionColumn() const { return fields_.version_column; }
  // Read without the mutex by the loader that picks the most-wanted table.
  int32_t GetPendingRequests() const { return pending_requests_.load(std::memory_order_relaxed); }
  int GetColumnCount() const { return static_cast<int>(columns_.size()); }
  // By name without regard to case; null when there is none.
  const GDBColumn* FindColumn(const char* name) const;
  // Null outside 0..count-1.
  const GDBColumn* GetColumn(int index) const;
  GDBContext* GetContext() const { return fields_.context; }

  // The name in double quotes, inner double quotes doubled.
  GStr GetQuotedName();
  // The next primary-key value, or -1 without a single numeric key or when
  // the highest one cannot be read (logged). The type's largest value
  // reached is D038.
  double GetNextID();
  // Forgets the highest key handed out, so that the next GetNextID reads it
  // from the table again (a key was taken behind the engine's back).
  void ForgetHighestID();
  // Marks the table's cached name dirty through the thread (at the commit
  // of its transaction, else at once).
  void SetDirty();
  // The table's rows of the system-information page (HTML).
  GStr Display();

  // W012 (after reporting an unrecoverable error) when the watched fields
  // changed behind the table's back.
  void CheckSanity() const;
  void SetSanityBackup();

 private:
  // The watched fields: one block without padding.
  struct Fields {
    GStr name;
    GStr quoted_name;
    GStr version_column;
    GDBContext* context = nullptr;
    int32_t loaded = 0;
    int32_t has_columns = 0;
    int32_t primary_key_count = 0;
    int32_t column_count = 0;
  };
  static_assert(sizeof(Fields) == 3 * sizeof(GStr) + sizeof(GDBContext*) + 4 * sizeof(int32_t),
                "the watched block has no padding");

  // Init's steps, under the mutex; the keys of the catalog's `schema`.
  void Load();
  void ReadKeys(GDBStmt& stmt, const GStr& schema);
  void ReadForeignKeys(GDBStmt& stmt, const GStr& schema);
  void ReadColumnAttributes(GDBStmt& stmt);
  uint16_t TextChecksum() const;
  // The largest value of the key column's type; 0 for a type without one.
  static double IdLimit(int sql_type);
  // The highest key in the table: 0 when it is empty, -1 when it cannot be read.
  double ReadHighestID(const GDBColumn& key);

  Fields fields_;
  std::vector<GDBColumn> columns_;
  MemorySelfCheck self_check_{&fields_, sizeof fields_};
  std::atomic<int32_t> pending_requests_{0};
  double highest_id_ = -1;
  double id_limit_ = 0;
  std::function<void()> load_request_;
  std::unique_ptr<GFatalExc> load_error_;
};
