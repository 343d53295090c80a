/*
 * Runs whole-tree operations under the tree's mutex and leaves the recursion to the root XMLNode.
 * Expansion and translation raise a timeout error when the lock is not obtained, and do nothing
 * without a root. The base class takes its name and file path from the owning CachedObject, and
 * both are empty without one. The internal tree has no owner and builds its root from a text.
 */
#include "engine/objects/xml/xml_tree.h"

#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/objects/xml/xml_environment.h"
#include "engine/values/scopes/scope_errors.h"

namespace {

// The source name W002 gives for the tree mutex, with the line of each wait.
constexpr char kMutexSource[] = "xmlmodel";
constexpr int kExpandWaitLine = 202;
constexpr int kTranslateWaitLine = 189;

}  // namespace

XMLTree::XMLTree(CachedObject* owner) : owner_(owner) {}

XMLTree::~XMLTree() = default;

GStr XMLTree::GetName() const { return owner_ ? owner_->GetName() : GStr(); }

GStr XMLTree::GetFileName() const { return owner_ ? owner_->GetFilePath() : GStr(); }

XMLNode* XMLTree::FindNode(const char* path) { return root_ ? root_->FindPath(path) : nullptr; }

void XMLTree::ExpandInstances(int32_t identity) {
  TraceScope trace("XMLTree::ExpandInstances", [identity] { return GStr::Format("identity=%ld", static_cast<long>(identity)); });
  GMutex::GLock lock(GetMutex(), mutex_wait_ms_.load());
  if (!lock) RaiseMutexTimeout(kMutexSource, kExpandWaitLine);
  if (!root_) return;
  // Without a rights table the identity becomes 0, which also rules out the InheritAccess step
  // below.
  const int32_t used = XmlEnv().HasRightsTable() ? identity : 0;
  if (root_->ExpandInstances(used, nullptr) && used != 0) root_->InheritAccess();
  // Expansion may change any node, so the whole subtree's checksums are renewed while the lock is
  // still held.
  root_->UpdateSanity();
}

void XMLTree::Translate(const char* language) {
  TraceScope trace("XMLTree::Translate",
                   [language] { return GStr::Format("language='%s'", language ? language : "(null)"); });
  // Parsing counts each non-empty "uid" attribute; with none there is nothing to look up and no
  // need to lock.
  if (translatable_ == 0) return;
  GMutex::GLock lock(GetMutex(), mutex_wait_ms_.load());
  if (!lock) RaiseMutexTimeout(kMutexSource, kTranslateWaitLine);
  const refptr<GCTranslation> table = XmlEnv().Translations();
  if (!root_ || !table) return;
  root_->Translate(owner_ ? owner_->GetGuid() : GStr(), language, *table);
}

XMLInternalTree::XMLInternalTree() : XMLTree(nullptr), description_("[a string]"), first_line_(1) {}

XMLInternalTree::XMLInternalTree(const char* page_file, int32_t line)
    : XMLTree(nullptr), description_(page_file ? page_file : "???"), first_line_(line) {}

void XMLInternalTree::Load(const char* text) {
  TraceScope trace("XMLInternalTree::Load");
  SetRoot(nullptr);
  SetRoot(std::make_unique<XMLNode>(this));
  // Must precede LoadText, since parsing stamps nodes and errors with this counter.
  SetLineCount(first_line_);
  GetRoot()->LoadText(text ? text : "(null)");
  GetRoot()->UpdateSanity();
}
