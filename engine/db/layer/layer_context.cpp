#include "engine/db/layer/layer_context.h"

GDBContext* LayerContext::Of(DBLayerContext* context) {
  LayerContext* ours = dynamic_cast<LayerContext*>(context);
  return ours ? &ours->Get() : nullptr;
}

refptr<DBLayerTable> LayerContext::DBTable(const char* table, bool must_exist, bool reread) {
  refptr<GDBTable> found = tables_.Find(table, must_exist, reread);
  if (!found) return nullptr;
  return new LayerTable(found);
}
