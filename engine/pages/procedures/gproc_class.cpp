/*
 * Keeps a page's procedures in a hash table keyed by their exact names, each held by a reference.
 * AddProc refuses a second procedure of the same name, so an entry is never replaced, and FindProc
 * hands out a further reference. FindByFile reaches another page's table through its model and
 * prepared tree, and returns that tree with it. Listing and Display turn the table into HTML.
 */
#include "engine/pages/procedures/gproc_class.h"

#include "engine/core/request/ghttp_request.h"
#include "engine/core/sysinfo/lists/profile_display.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/models/gpage_model.h"

namespace {

constexpr char kSource[] = "procclass";
constexpr size_t kInitialBuckets = 8;

}  // namespace

// "ab" gives 97 * 31 + 98 = 3105. A byte above 127 counts as negative and wraps around in size_t,
// the same on platforms where plain char is unsigned.
size_t GProcClass::NameHash::operator()(const GStr& name) const {
  size_t hash = 0;
  for (const char c : name.view()) hash = hash * 31 + static_cast<size_t>(static_cast<signed char>(c));
  return hash;
}

GProcClass::GProcClass(const GStr& owner_name) : owner_name_(owner_name), procedures_(kInitialBuckets) {
  const TraceScope trace("GProcClass::GProcClass");
  procedures_.max_load_factor(1.0f);
}

GProcClass::~GProcClass() {
  const TraceScope trace("GProcClass::~GProcClass");
  procedures_.clear();
}

refptr<PageProcedures> GProcClass::Make(const char* model_name) { return new GProcClass(GStr(model_name)); }

void GProcClass::AddProc(GProcedure* procedure) {
  G_ASSERT(procedure != nullptr, kSource);
  // Held before the duplicate test, so that the throw below also gives the reference back.
  const refptr<GProcedure> held(procedure);
  const TraceScope trace("GProcClass::AddProc",
                         [&] { return GStr::Format("name='%s'", procedure->GetName().c_str()); });
  if (procedures_.count(procedure->GetName()) != 0) {
    refptr<GErrMsg> error = new GErrMsg('W', 9);
    error->SetAttr("proc", procedure->GetName().c_str());
    error->SetAttr("file", procedure->GetModelName().c_str());
    error->SetAttrNumber("line", procedure->GetLine());
    throw new GFatalExc(error.get());
  }
  procedures_.emplace(procedure->GetName(), held);
}

refptr<GProcedure> GProcClass::FindProc(const GStr& name) const {
  const auto found = procedures_.find(name);
  return found == procedures_.end() ? nullptr : found->second;
}

// The order matters: a stored load error is raised before a tree is asked for, and `caller` is
// recorded only once the tree exists, so a failed lookup leaves no user behind.
GProcClass::FileProcedures GProcClass::FindByFile(const GStr& file, CachedObject* caller, const GStr& language) {
  refptr<GPageModel> model = GPageModel::Find(file, nullptr);
  if (!model) ThrowAssertion("cobj!=NULL", kSource, __LINE__);
  model->RethrowException();
  FileProcedures found;
  found.tree = model->GetVariant(language);
  if (!found.tree) ThrowAssertion("imptree!=NULL", kSource, __LINE__);
  if (caller) model->AddUser(caller);
  found.procedures = Of(found.tree->FindProcClass(GStr()).get());
  return found;
}

// Closes a <pre> block first and opens one again at the end, so the result belongs inside
// preformatted output. Rows come in the hash table's order, not sorted.
GStr GProcClass::Listing() {
  GStr html("</pre>\n<table cellspacing=\"0\" cellpadding=\"2\">\n<tr><th>Procname</th>");
  html += FormatProfileHeader(false, false);
  html += "</tr>\n";
  for (const auto& [name, procedure] : procedures_) {
    procedure->CheckSanity();
    html.AppendFormat("<tr><td>%s</td>", name.c_str());
    html += FormatProfile(*procedure, false, false);  // ends the row
  }
  html += "</table>\n<br><pre>\n";
  return html;
}

void GProcClass::Display(GHttpRequest& request) {
  const TraceScope trace("GProcClass::Display");
  request.WriteString(Listing());
}
