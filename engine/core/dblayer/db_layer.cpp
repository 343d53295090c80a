/*
 * Holds the slot through which the core reaches the database layer. With none installed, callers
 * get AbsentDatabase, so they need no test for the layer itself but must handle null results.
 */
#include "engine/core/dblayer/db_layer.h"

#include "common/seam_slot.h"

namespace {

class AbsentDatabase : public DBLayer {
 public:
  std::unique_ptr<DBLayerEnv> MakeEnv() override { return nullptr; }
  refptr<DBLayerContext> MakeContext(DBLayerEnv*, const GStr&, const char*, const char*, bool) override {
    return nullptr;
  }
  std::unique_ptr<DBLayerTransaction> BeginTransaction(GThread&, const char*, const char*, const char*) override {
    return nullptr;
  }
  std::unique_ptr<DBLayerTransaction> JoinTransaction(GThread&, DBLayerTransaction&) override { return nullptr; }
  GStr GetDefaultContextName() override { return GStr(); }
};

// Declared before the slot, which takes a reference to it: within a file, objects are initialised
// in order of declaration.
AbsentDatabase absent_layer;
SeamSlot<DBLayer> slot(absent_layer);

}  // namespace

DBLayer& Database() { return slot.Get(); }

void InstallDatabase(DBLayer* layer) { slot.Install(layer); }
