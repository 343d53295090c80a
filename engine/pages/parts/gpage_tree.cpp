/*
 * Takes one page's part tree through its life: cloned while unprepared, translated, prepared, then
 * run for requests. Each step passes the work to the root part, while the tree keeps what the
 * parts share, such as counts, options, imports and the procedure holder. Clone has to come before
 * Prepare makes that holder, and AddLocalProc needs it to exist. The import map has its own lock,
 * which the methods using it take.
 */
#include "engine/pages/parts/gpage_tree.h"

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/cp1252_chars.h"

namespace {

constexpr char kSource[] = "pmodel";

}  // namespace

GPageTree::GPageTree(const GStr& model_name, const GStr& physical_file)
    : model_name_(model_name), physical_file_(physical_file) {}

GPageTree::~GPageTree() = default;

// The highest uid starts at 0 and only rises, so uids 3, 7 and 5 leave a count of 3 and a highest
// of 7, and NextUid then answers 8.
void GPageTree::CountUid(int32_t uid) {
  ++translatable_count_;
  if (uid > highest_uid_) highest_uid_ = uid;
}

std::unique_ptr<GPageTree> GPageTree::Clone() const {
  const TraceScope trace("GPageTree::Clone");
  if (local_procedures_) ThrowAssertion("_localprocs==NULL", kSource, __LINE__);
  // The copy starts with no language, no imports and no procedure holder; Translate and Prepare
  // supply them for the copy itself.
  auto copy = std::make_unique<GPageTree>(model_name_, physical_file_);
  copy->line_count_ = line_count_;
  copy->translatable_count_ = translatable_count_;
  copy->strict_scopes = strict_scopes;
  copy->strict_input = strict_input;
  copy->async_post_data = async_post_data;
  copy->etags = etags;
  if (root_) copy->root_ = root_->Clone(nullptr, *copy);
  return copy;
}

void GPageTree::Translate(const GStr& language, const GStr& guid, GCTranslation* catalogue) {
  const TraceScope trace("GPageTree::Translate", [&] { return GStr::Format("language='%s'", language.c_str()); });
  // Leaves before the language is recorded, so GetLanguage keeps its earlier value for such a
  // tree. With a null catalogue, by contrast, the language is recorded and the texts stay.
  if (translatable_count_ == 0) return;
  language_ = language;
  if (catalogue && root_) root_->ApplyTranslation(guid, language, *catalogue);
}

void GPageTree::Prepare() {
  const TraceScope trace("GPageTree::Prepare");
  if (prepared_) return;
  // Set before the root prepares, so that a call for this same tree from within its own
  // preparation returns at once instead of recursing.
  prepared_ = true;
  local_procedures_ = MakePageProcedures(model_name_.c_str());
  try {
    if (root_) root_->Prepare();
  } catch (GFatalExc*) {
    // Undoes both steps, so that a later Prepare starts again with a new holder and meets no
    // procedures left by the failed attempt.
    prepared_ = false;
    local_procedures_ = nullptr;
    throw;
  }
  // Has to follow the whole preparation: the backup covers labels and markers, which Prepare still
  // changes, and an earlier one would fail the next CheckSanity.
  if (root_) root_->TakeTreeSanityBackup();
}

void GPageTree::Run(GHttpRequest& request, bool included) {
  const TraceScope trace("GPageTree::Run");
  if (!root_) return;
  try {
    TraceLine("Preprocessing");
    root_->CheckSanity(nullptr);
    root_->Preprocess(request);
    if (request.IsActive()) {
      TraceLine("Generating output");
      root_->CheckSanity(nullptr);
      // Only the page a request names decides on entity tags, not the pages it includes.
      if (!included && etags) request.GetOutput().SwitchETagOn();
      root_->GenerateOutput(request);
    }
  } catch (GFatalExc*) {
    root_->CheckSanity(nullptr);
    root_->CheckTreeSanity();
    throw;
  }
  // CheckTreeSanity visits only the parts below the one it is called on, so the root needs its own
  // check.
  root_->CheckSanity(nullptr);
  root_->CheckTreeSanity();
}

void GPageTree::RegisterImportFile(const GStr& file, const GStr& prefix) {
  const TraceScope trace("GPageTree::RegisterImportFile",
                         [&] { return GStr::Format("srcfile='%s', prefix='%s'", file.c_str(), prefix.c_str()); });
  std::lock_guard<std::mutex> guard(imports_lock_);
  // emplace leaves an existing entry alone, so the first file stays: after "Lib.inc", "lib.inc"
  // under the same prefix passes without replacing it, and "other.inc" raises.
  const auto [entry, added] = imports_.emplace(prefix, file);
  if (added || cp1252::EqualNoCase(entry->second.view(), file.view())) return;
  refptr<GErrMsg> error = new GErrMsg('W', 8);
  error->SetAttr("prefix", prefix.c_str());
  error->SetAttr("file", file.c_str());
  error->SetAttr("prevfile", entry->second.c_str());
  throw new GFatalExc(error.get());
}

std::map<GStr, GStr> GPageTree::GetImports() const {
  std::lock_guard<std::mutex> guard(imports_lock_);
  // The copy is made while the lock is held, so the caller can walk it without the lock.
  return imports_;
}

bool GPageTree::FindImport(const GStr& prefix, GStr& file) const {
  std::lock_guard<std::mutex> guard(imports_lock_);
  const auto found = imports_.find(prefix);
  if (found == imports_.end()) return false;
  file = found->second;
  return true;
}

refptr<PageProcedures> GPageTree::FindProcClass(const GStr& prefix) const {
  return prefix.IsEmpty() ? local_procedures_ : nullptr;
}

void GPageTree::AddLocalProc(GProcedure* procedure) {
  const TraceScope trace("GPageTree::AddLocalProc");
  if (!local_procedures_) ThrowAssertion("_localprocs!=NULL", kSource, __LINE__);
  local_procedures_->AddProc(procedure);
}
