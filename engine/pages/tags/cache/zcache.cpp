// zcache: the body's output kept per name and key, sent again until it
// expires.
#include <optional>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/stats/gprofile_timer.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/buffers/output_capture.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/serving/generator_guard.h"
#include "engine/pages/tags/cache/cache_tags.h"
#include "engine/pages/tags/cache/gccontent.h"
#include "engine/pages/tags/monitor/block_name.h"
#include "engine/values/expand/reference_expansion.h"

namespace {

constexpr int kNoQuoting = 0;
constexpr int kErrorLevel = 3;
constexpr int kBlockSize = 4096;
constexpr char kSeparators[] = ", \t\n\r";

// Calls `visit` with each word of `list`.
template <class Visit>
void ForEachWord(const GStr& list, Visit visit) {
  int position = 0;
  // Tokenize moves position forward at each call, and an empty word ends the list.
  for (GStr word = list.Tokenize(kSeparators, position); !word.IsEmpty(); word = list.Tokenize(kSeparators, position)) {
    visit(word);
  }
}

// When the page file changed after the output was made, the output is old.
int64_t PageFileTime(const GPageTree& tree) {
  GCache* cache = CacheEnv().ApplicationCache();
  // A time of 0 is older than any kept output, so a page whose file time is not known never
  // expires it.
  if (!cache) return 0;
  const refptr<GCacheObj> model = cache->GetObj(tree.GetModelName().c_str(), nullptr, nullptr, true);
  const auto* page = dynamic_cast<const CachedObject*>(model.get());
  return page ? page->GetFileTime() : 0;
}

}  // namespace

ZCache::ZCache(GPagePart* parent, const TagSchema& schema) : TagClass(parent, schema) {
  // Set at construction, so a name attribute read later replaces it.
  SetField(kName, DefaultBlockName(*this));
}

ZCache::ZCache(GPageTree& tree, const TagSchema& schema) : TagClass(tree, schema) {
  SetField(kName, DefaultBlockName(*this));
}

void ZCache::SetAttribute(const GStr& name, const GStr& value) {
  if (IsNamed(name, "vars")) {
    SetField(kVarList, value);
  } else if (!SetFieldByName(name, value, kName, kFieldCount)) {
    ZTag::SetAttribute(name, value);
  }
}

GStr ZCache::EvalKey(GHttpRequest& request) const {
  const GStr& key = Field(kKey);
  if (key.view().find('$') != std::string_view::npos) return ExpandText(request, key, kNoQuoting, false);
  const ZenItem value = EvalAttribute(request, key, -1);
  // An undefined value gives the empty key, which is a key like any other: all such requests of
  // the name share one entry.
  return value.GetType() == ZEN_UNDEF ? GStr() : GStr(value.GetString());
}

void ZCache::GenerateOutput(GHttpRequest& request) {
  TraceScope trace("ZCache::GenerateOutput");
  const GStr name = ExpandText(request, Field(kName), kNoQuoting, false);
  if (name.IsEmpty()) ThrowTagError("ZCache cannot have an empty name!");
  const GStr key = EvalKey(request);
  // An empty attribute becomes -1, which the age tests take as no limit.
  const Limits limits{Field(kMaxAge).IsEmpty() ? -1 : EvalTruncated(request, Field(kMaxAge)),
                      Field(kTtl).IsEmpty() ? -1 : EvalTruncated(request, Field(kTtl))};
  const GStr deps = ExpandText(request, Field(kDeps), kNoQuoting, false);
  const GStr varlist = ExpandText(request, Field(kVarList), kNoQuoting, false);

  const refptr<GCContent> content = GCContent::Find(name);
  GThread* thread = request.GetThread();
  // A change of the kept output expires the page or block around it.
  if (thread && thread->IsGeneratingCacheable()) {
    if (auto* enclosing = dynamic_cast<CachedObject*>(thread->GetGenerator())) content->AddUser(enclosing);
  }
  ForEachWord(deps, [&](const GStr& word) { content->Uses(word.c_str(), nullptr, &CachedObject::Create); });

  // Declared before the lock, so that on return the mutex is released before this reference goes.
  const refptr<ContentNode> node = content->GetNode(key);
  std::optional<GMutex::GLock> lock;
  // The waits are 1, 2, 4 and so on up to 1024 ms, where they stay, so a short wait ends quickly
  // and a long one costs little. The request's state is refreshed after each failed try. Once
  // taken, the lock is held until this method returns, through sending or regenerating.
  for (uint32_t wait_ms = 1;;) {
    lock.emplace(node->GetMutex().Handle(), wait_ms);
    if (*lock) break;
    if (wait_ms < 1000) wait_ms *= 2;
    request.UpdateStats();
    if (!request.IsActive()) return;
  }

  // Read after the wait, so that output another request has just stored is judged by the present
  // time.
  const int64_t now = CacheEnv().Now();
  if (node->HasOutput() && HasExpired(*node, limits, now)) {
    TraceLine("Cached content has expired");
    // Dropped before the body runs: if that run fails, the entry stays empty and the next request
    // tries again.
    node->DropOutput();
  }
  if (node->HasOutput()) {
    TraceLine("Found cached content!");
    content->AddCacheHit();
    // Must follow the expiry test, or the ttl could never pass. It also replaces the kept limits
    // with this tag's, which the collection then uses.
    node->Touch(now, limits.maxage, limits.ttl);
    SendKept(request, *content, *node, varlist);
    return;
  }
  Regenerate(request, *content, *node, limits, varlist, now);
}

bool ZCache::HasExpired(const ContentNode& node, const Limits& limits, int64_t now) const {
  // Both the limits kept with the output and those of the present tag must hold, so the stricter
  // one decides. With a maxage of 60, output made at 1000 is still sent at 1060 and made again at
  // 1061.
  if (!node.WithinLimits(now)) return true;
  if (limits.maxage >= 1 && node.GetGenerated() + limits.maxage < now) return true;
  if (limits.ttl >= 1 && node.GetLastUsed() + limits.ttl < now) return true;
  return node.GetGenerated() < PageFileTime(GetTree());
}

void ZCache::SendKept(GHttpRequest& request, GCContent&, ContentNode& node, const GStr& varlist) const {
  node.GetOutput()->SendTo(request.GetOutput());
  const ContentNode::Variables* variables = node.GetVariables();
  if (varlist.IsEmpty() || !variables) return;
  ForEachWord(varlist, [&](const GStr& word) {
    const auto found = variables->find(word);
    // A listed variable that was not kept with this output is left as the page has it.
    if (found == variables->end()) return;
    const refptr<ZenItem>& kept = found->second->GetItem();
    if (!kept) {
      // The variable did not exist after the run that made the output, so a hit removes it too and
      // the page goes on in the same state.
      request.DeleteVariable(word.c_str(), false, 0);
      return;
    }
    // A copy: the page may change its variable, never the kept value.
    ZenItem value;
    value.CopyValue(*kept);
    request.SetVariable(word.c_str(), &value, false);
  });
}

void ZCache::Regenerate(GHttpRequest& request, GCContent& content, ContentNode& node, const Limits& limits,
                        const GStr& varlist, int64_t now) {
  GThread* thread = request.GetThread();
  std::optional<GeneratorGuard> generating;
  // The guard is made only on an engine thread and lasts to the end of this method.
  if (thread) generating.emplace(*thread, &content);
  GProfileTimer timer(&content, nullptr);
  const refptr<GDataBuffer> buffer = new GDataBuffer(0, kBlockSize);
  {
    // The inner scope ends the capture before the buffer is sent; otherwise the output would go
    // back into the buffer. If the body throws, nothing is sent or stored here.
    OutputCapture capture(request.GetOutput(), buffer.get());
    TraceLine("Generating output");
    GPagePart::GenerateOutput(request);
  }
  buffer->SendTo(request.GetOutput());
  request.UpdateStats();
  // The output has already gone to the client by now, so a failed run is shown but not kept. Level
  // 2 is still kept, level 3 is not.
  if (!request.IsActive() || request.GetErrorLevel() >= kErrorLevel) return;
  // The time is the one from before the body ran: with a maxage of 60, a body that took 10 seconds
  // leaves about 50 seconds of life.
  node.Store(buffer, now, limits.maxage, limits.ttl);
  if (varlist.IsEmpty()) return;
  ContentNode::Variables& variables = node.ResetVariables();
  ForEachWord(varlist, [&](const GStr& word) {
    const refptr<ZenItem> current = request.GetVariable(word.c_str(), 0);
    refptr<ZenItem> copy;
    if (current) {
      // Copied, so that later changes to the page's variable do not reach the kept value.
      copy = new ZenItem();
      copy->CopyValue(*current);
    }
    // A missing variable is recorded with a null item, which SendKept turns into a deletion.
    variables[word] = new GVarNode(word, copy.get());
  });
}
