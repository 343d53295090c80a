/*
 * Answers component lookups by id and language from a table that is filled on demand from the
 * registry's XML tree. FindComponent calls FindNode, which returns a kept entry, refreshed when
 * due, or has Resolve build one from the element. The object lock guards the table and the entries
 * in it, and Flush empties the table together with reloading the file.
 */
#include "engine/pages/components/component_registry.h"

#include <algorithm>
#include <vector>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/sysinfo/lists/sysinfo_table_page.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/catalogues/current_request.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/pages/procedures/gproc_class.h"

namespace {

// The buckets the table starts with after every flush.
constexpr size_t kInitialBuckets = 8;

// C0nn naming the registry's file, the element's line, the component id and
// the attribute.
refptr<GErrMsg> AttributeError(int number, const XMLNode& element, const char* id, const char* attribute) {
  refptr<GErrMsg> error = new GErrMsg('C', number);
  error->SetAttr("file", element.GetTree()->GetName().c_str());
  error->SetAttr("line", GStr::Format("%d", element.GetLine()).c_str());
  error->SetAttr("node", id);
  error->SetAttr("attr", attribute);
  return error;
}

GStr RequestLanguage() {
  GHttpRequest* request = CurrentHttpRequest();
  // Without a request the language is empty, and the key for "menu" becomes "@menu".
  return request ? request->GetLanguage(nullptr) : GStr();
}

}  // namespace

ComponentRegistry::ComponentRegistry(const char* name, const char* file)
    : XMLModel(name, file), entries_(kInitialBuckets) {}

ComponentRegistry::~ComponentRegistry() = default;

refptr<GCComponents> ComponentRegistry::Make(const char* name, const char* file) {
  return new ComponentRegistry(name, file);
}

refptr<ComponentRegistry> ComponentRegistry::ReadNew(std::istream& in) {
  refptr<ComponentRegistry> registry(new ComponentRegistry(nullptr, nullptr));
  registry->Read(in);
  return registry;
}

refptr<ComponentNode> ComponentRegistry::FindNode(const char* id, const char* language) {
  TraceScope trace("GCComponents::FindComponent", [id] { return GStr::Format("id='%s'", id ? id : "(null)"); });
  // The language is settled before the key is built, so a given "en" and a request in "en" share
  // the entry "en@menu".
  const GStr used = language && *language ? GStr(language) : RequestLanguage();
  const GStr key = GStr::Format("%s@%s", used.c_str(), id ? id : "");
  // Held through Resolve as well, so two threads missing the same key do not both build an entry.
  std::lock_guard<GCriticalSection> guard(GetLock());
  const auto cached = entries_.find(key);
  if (cached != entries_.end()) {
    const refptr<ComponentNode>& entry = cached->second;
    // A null entry is a remembered miss; it is returned without a new search until Flush drops it.
    if (entry && CacheEnv().Now() >= entry->next_check) entry->Refresh();
    return entry;
  }
  TraceLine("Entry not cached - doing lookup");
  refptr<ComponentNode> entry;
  const refptr<XMLTree> tree = GetTree();
  // A null id or a registry without a tree leaves the entry null and counts as not found.
  if (XMLNode* element = tree && id ? tree->FindNode(id) : nullptr) entry = Resolve(*element, id, used);
  if (entry) {
    // Reached after Resolve has returned, so an entry whose resolving raised is not stored.
    entries_[key] = entry;
  } else if (not_found_ < kMaxNotFound) {
    entries_[key] = nullptr;
    ++not_found_;
  }
  return entry;
}

refptr<ComponentNode> ComponentRegistry::Resolve(XMLNode& element, const char* id, const GStr& language) {
  // An element with a tag that no branch below handles still gives an entry, of kind kUnknown and
  // without a source, rather than null.
  refptr<ComponentNode> entry = new ComponentNode();
  entry->language = language;
  const GStr& tag = element.GetTag();
  if (tag == "template" || tag == "include") {
    entry->kind = tag == "template" ? ComponentDefinition::kTemplate : ComponentDefinition::kInclude;
    entry->source = GPageModel::Find(Required(element, id, "src"), nullptr);
  } else if (tag == "procedure") {
    entry->kind = ComponentDefinition::kProcedure;
    GStr file;
    // "src" is tried before "file"; when both are missing the error names "src".
    if (!element.GetAttributeText("src", file) && !element.GetAttributeText("file", file)) {
      ThrowMissingAttribute(element, id, "src");
    }
    entry->procedure_name = Required(element, id, "name");
    GProcClass::FindByFile(file, nullptr, language);
    entry->source = GPageModel::Find(file, nullptr);
  } else if (tag == "method") {
    entry->kind = ComponentDefinition::kMethod;
    GStr file;
    // A method may do without a page; source then stays null and Refresh skips the page steps.
    if (element.GetAttributeText("src", file)) entry->source = GPageModel::Find(file, nullptr);
    entry->auth = "true";
    // Definition treats whatever is not "false" as needing a login, so a misspelt value would pass
    // unnoticed if it were not refused here.
    if (element.GetAttributeText("auth", entry->auth) && entry->auth.CompareNoCase("true") != 0 &&
        entry->auth.CompareNoCase("false") != 0) {
      ThrowInvalidValue(element, id, "auth", entry->auth);
    }
  }
  if (entry->source) entry->source->RethrowException();
  // The first Refresh fills in the tree, the procedure and the next check time, so FindNode stores
  // a complete entry.
  entry->Refresh();
  return entry;
}

GStr ComponentRegistry::Required(const XMLNode& element, const char* id, const char* attribute) {
  GStr value;
  if (!element.GetAttributeText(attribute, value)) ThrowMissingAttribute(element, id, attribute);
  return value;
}

void ComponentRegistry::ThrowMissingAttribute(const XMLNode& element, const char* id, const char* attribute) {
  throw new GFatalExc(AttributeError(13, element, id, attribute).get());
}

void ComponentRegistry::ThrowInvalidValue(const XMLNode& element, const char* id, const char* attribute,
                                          const GStr& value) {
  // AttributeError returns the message instead of throwing it, which lets "value" be added first.
  refptr<GErrMsg> error = AttributeError(20, element, id, attribute);
  error->SetAttr("value", value.c_str());
  throw new GFatalExc(error.get());
}

bool ComponentRegistry::FindComponent(const char* id, const char* language, ComponentDefinition& found) {
  const refptr<ComponentNode> entry = FindNode(id, language);
  if (!entry) return false;
  // FindNode has released the lock by now, and another thread could refresh the entry while its
  // fields are copied. The reference held here keeps the entry alive even if a flush has dropped
  // it from the table meanwhile.
  std::lock_guard<GCriticalSection> guard(GetLock());
  found = entry->Definition();
  return true;
}

void ComponentRegistry::RethrowLoadError() {
  if (!IsNotFound()) RethrowException();
}

void ComponentRegistry::Flush() {
  TraceScope trace("GCComponents::Flush");
  std::lock_guard<GCriticalSection> guard(GetLock());
  // The reload and the emptying share one hold of the lock, so no lookup can slip in between and
  // meet entries from the old file.
  XMLModel::Flush();
  // A new map gives the small bucket count back, which clear() would usually leave at its grown
  // size.
  entries_ = std::unordered_map<GStr, refptr<ComponentNode>>(kInitialBuckets);
  // Must be reset along with the null entries it counts, or the limit would be reached too early
  // after a flush.
  not_found_ = 0;
}

size_t ComponentRegistry::GetEntryCount() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  return entries_.size();
}

GStr ComponentRegistry::Display(GHttpRequest& request) {
  // The base class builds its part of the page before the lock is taken here.
  GStr page = XMLModel::Display(request);
  std::lock_guard<GCriticalSection> guard(GetLock());
  page += "\nGCComponents data:\n";
  page.AppendFormat("  Hash has %d entries in %d buckets.\n", static_cast<int>(entries_.size()),
                    static_cast<int>(entries_.bucket_count()));
  page += "    Type      ID                   File\n";
  std::vector<GStr> keys;
  keys.reserve(entries_.size());
  // The hash order is arbitrary, so the keys are copied and sorted to give a stable listing.
  for (const auto& entry : entries_) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  // Keys hold what clients sent (their method and language): escaped.
  for (const GStr& key : keys) {
    // The lock is still held and the key came from this table, so operator[] finds it and inserts
    // nothing.
    const refptr<ComponentNode>& entry = entries_[key];
    if (!entry) {
      page.AppendFormat("    %-9s %s\n", "(null)", EscapedHtml(key).c_str());
      continue;
    }
    const GStr file = entry->source ? EscapedHtml(entry->source->GetName()) : GStr("-");
    page.AppendFormat("    %-9s %-20s %s\n", ComponentNode::KindName(entry->kind), EscapedHtml(key).c_str(),
                      file.c_str());
  }
  page += "--END--\n";
  return page;
}
