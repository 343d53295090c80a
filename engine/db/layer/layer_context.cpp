/*
 * Maps the engine core's context calls onto a GDBContext and a table directory. Init chooses
 * between the context's own directory and a partner's; lookups and display then go through
 * Tables(), which follows that choice.
 */
#include "engine/db/layer/layer_context.h"

#include "engine/foundation/hooks/trace_hooks.h"

namespace {

// Whether two contexts reach one database, so that they may share tables.
bool SameDatabase(const GDBContext& one, const GDBContext& other) {
  // If the first context has a source, that alone decides, whatever the connection strings say.
  // Two contexts without a source need equal, non-empty connection strings, so two blank ones do
  // not match.
  if (!one.GetSource().IsEmpty()) return one.GetSource().CompareNoCase(other.GetSource().c_str()) == 0;
  return other.GetSource().IsEmpty() && !one.GetConnectionString().IsEmpty() &&
         one.GetConnectionString() == other.GetConnectionString();
}

}  // namespace

GDBContext* LayerContext::Of(DBLayerContext* context) {
  LayerContext* ours = dynamic_cast<LayerContext*>(context);
  return ours ? &ours->Get() : nullptr;
}

void LayerContext::Init(DBLayerContext* partner) {
  LayerContext* ours = dynamic_cast<LayerContext*>(partner);
  if (ours && ours != this && SameDatabase(*context_, ours->Get())) {
    context_->Init(&ours->Get());
    // Takes over the partner's donor if it has one: a third context joining the second points
    // straight at the first.
    donor_ = ours->donor_ ? ours->donor_ : refptr<LayerContext>(ours);
    return;
  }
  context_->Init(nullptr);
}

refptr<DBLayerTable> LayerContext::DBTable(const char* table, bool must_exist, bool reread) {
  refptr<GDBTable> found = Tables().DBTable(table, must_exist, reread);
  if (!found) return nullptr;
  // Each lookup makes a new wrapper, so two lookups of one table give different LayerTable
  // objects.
  return new LayerTable(found);
}

void LayerContext::InitAllTables(bool details) {
  if (donor_) return;
  TraceScope scope("GDBContext::InitAllTables", [&] {
    return GStr::Format("context='%.128s', details=%s", context_->GetLabel().c_str(), details ? "true" : "false");
  });
  if (details) {
    tables_.LoadPending();
  } else {
    tables_.ListTables();
  }
}

GStr LayerContext::Display(int index, const GStr& details, const GStr& page_url) {
  GStr html = context_->Display(index);
  const GStr& name = context_->GetLabel();
  return html + Tables().Display(details.CompareNoCase(name.c_str()) == 0, page_url, name);
}
