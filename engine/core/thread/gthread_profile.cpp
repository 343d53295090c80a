/*
 * Accumulates measured intervals per name and prints them as a table with each entry's share of a
 * reference total. AddProfileTime fills a list that owns the nodes and an index by name into it;
 * GetProfileText only reads them, so the text must be taken before FlushProfile empties both. No
 * lock is taken, as only the owning thread may call these.
 */
#include <algorithm>
#include <string>

#include "engine/core/thread/gthread.h"
#include "engine/core/thread/profile_entries.h"
#include "platform/time/clock.h"

namespace {

constexpr double kHiddenBelowMs = 0.1;
constexpr int kRuleWidth = 93;
const std::string kDoubleRule(kRuleWidth, '=');
const std::string kSingleRule(kRuleWidth, '-');

// The ticks that 100% stands for: those of the first entry of the smallest
// depth (an entry without start stamp starts the search again).
int64_t ReferenceTotal(const std::vector<refptr<GProfNode>>& nodes) {
  int32_t depth = 999;
  GStr name;
  int64_t total = 0;
  for (const refptr<GProfNode>& node : nodes) {
    // With nonzero starts, depth 2 with 30 ticks followed by depth 0 with 100 resets the total and
    // returns 100.
    if (node->depth < depth || node->start == 0) {
      depth = node->depth;
      if (!(node->name == name)) {
        total = 0;
        name = node->name;
      }
    }
    if (node->depth == depth && node->name == name) total += node->ticks;
  }
  return total;
}

}  // namespace

void GThread::AddProfileTime(int64_t start, const GStr& name, int64_t ticks) {
  // A new name yields a null slot, filled below; later calls for that name ignore `start`, so the
  // node keeps its first one.
  GProfNode*& node = profile_index_[name];
  if (!node) {
    profile_.push_back(new GProfNode(start, name));
    node = profile_.back().get();
  }
  ++node->count;
  node->ticks += ticks;
}

GStr GThread::GetProfileText() {
  if (profile_.empty()) return GStr();
  const int64_t total = ReferenceTotal(profile_);
  int width = 0;
  for (const refptr<GProfNode>& node : profile_) width = std::max(width, node->name.GetLength());
  if (width == 0) return GStr();

  std::vector<const GProfNode*> ordered;
  for (const refptr<GProfNode>& node : profile_) ordered.push_back(node.get());
  // Stable, so entries with equal starts stay in the order first measured; unknown starts (0) come
  // first.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const GProfNode* a, const GProfNode* b) { return a->start < b->start; });

  GStr text = GStr::Format("%*s        Total time     Count    Per count\n%.*s==========================================\n",
                           width, "", width, kDoubleRule.c_str());
  for (const GProfNode* node : ordered) {
    // Ticks are nanoseconds: 50,000 give 0.05 ms, below the limit, so that row is skipped.
    const double ms = static_cast<double>(node->ticks) * 1000.0 / platform::kNanosPerSecond;
    if (ms < kHiddenBelowMs) continue;
    const double percent = total ? static_cast<double>(node->ticks) * 100.0 / static_cast<double>(total) : 0.0;
    text.AppendFormat("%-*s %5.1lf%% %10.1lfms %6lu  %10.1lfms\n", width, node->name.c_str(), percent, ms,
                      static_cast<unsigned long>(node->count), ms / node->count);
  }
  text.AppendFormat("%.*s------------------------------------------\n", width, kSingleRule.c_str());
  text += "\n\n";
  return text;
}

void GThread::FlushProfile(const GStr& text) {
  // The index holds bare pointers into the nodes the list owns, so it goes first.
  profile_index_.clear();
  profile_.clear();
  ProfileCounter = 0;
  ForgetProfileEntries();
  if (!text.IsEmpty()) tracer_->AppendText("Profiling data for current request:\n\n" + text);
}
