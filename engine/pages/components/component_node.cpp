/*
 * Keeps a resolved component in step with its page and, for a procedure component, with the
 * procedure in that page's tree. Refresh takes the current tree, looks the procedure up again when
 * the tree has changed and sets the time of the next check. Definition then fills the caller's
 * structure from these fields, so Refresh has to come first.
 */
#include "engine/pages/components/component_node.h"

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/pages/procedures/gproc_class.h"

namespace {

// Indexed by kind in KindName, so the order must match the ComponentDefinition constants.
constexpr const char* kKindNames[] = {"unknown", "template", "include", "procedure", "method"};

[[noreturn]] void RaiseProcedureError(int number, const ComponentNode& entry, const GProcedure* found) {
  refptr<GErrMsg> error = new GErrMsg('C', number);
  error->SetAttr("proc", entry.procedure_name.c_str());
  error->SetAttr("source", entry.source ? entry.source->GetName().c_str() : "");
  if (found) error->SetAttr("line", GStr::Format("%d", found->GetLine()).c_str());
  throw new GFatalExc(error.get());
}

}  // namespace

const char* ComponentNode::KindName(int32_t kind) {
  return kind >= 0 && kind <= ComponentDefinition::kMethod ? kKindNames[kind] : kKindNames[0];
}

void ComponentNode::Refresh() {
  if (source) {
    source->Validate();
    // A page that broke since gives its error, not an entry without a tree.
    source->RethrowException();
    std::shared_ptr<GPageTree> current = source->GetVariant(language);
    // A different tree object means the page has changed; the procedure belongs to the old tree,
    // and clearing it makes the block below search again.
    if (current != tree) {
      procedure = nullptr;
      tree = std::move(current);
    }
  }
  if (kind == ComponentDefinition::kProcedure && !procedure) {
    const refptr<PageProcedures> procedures = tree ? tree->FindProcClass(GStr()) : nullptr;
    refptr<GProcedure> found = procedures ? GProcClass::Of(procedures.get())->FindProc(procedure_name) : nullptr;
    if (!found) RaiseProcedureError(14, *this, nullptr);
    if (!found->GetArgs().empty()) RaiseProcedureError(15, *this, found.get());
    // Set after both checks, so a raise leaves it null and the next Refresh repeats the search.
    procedure = found;
  }
  CacheEnvironment& environment = CacheEnv();
  // Set last: if a step above raises, the old time stays and the next lookup tries again. A
  // refresh at 100 sets 110.
  next_check = environment.RunsFromDataFile() ? kNeverAgain : environment.Now() + kRefreshSeconds;
}

ComponentDefinition ComponentNode::Definition() const {
  ComponentDefinition definition;
  definition.kind = kind;
  definition.language = language;
  definition.auth = auth.CompareNoCase("false") != 0;  // only "false" lets a client in without login
  definition.object = source.get();
  definition.tree = tree;
  definition.procedure = procedure.get();
  return definition;
}
