#include "engine/db/layer/layer_context.h"

GDBContext* LayerContext::Of(DBLayerContext* context) {
  LayerContext* ours = dynamic_cast<LayerContext*>(context);
  return ours ? &ours->Get() : nullptr;
}
