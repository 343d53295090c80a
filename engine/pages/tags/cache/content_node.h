// ContentNode: one kept output of a zcache block, for one key: the bytes,
// the variables kept with them, when they were made and last sent, and the
// two age limits.
//
// Threads: the entry mutex (recursive for its holder) is held while the
// entry is read, sent or regenerated; output and variables change only under
// it. The times, the limits and whether output is kept are atomics, because
// the cache's collection reads them without the mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "common/refptr.h"
#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/gvar_node.h"

class ContentNode : public RefBase_TS {
 public:
  // Saved variables by name; a node without an item stands for a variable
  // that did not exist when the output was kept.
  using Variables = std::map<GStr, refptr<GVarNode>>;

  explicit ContentNode(const GStr& key) : key_(key) {}

  const GStr& GetKey() const { return key_; }
  GMutex& GetMutex() { return mutex_; }

  // --- Under the entry mutex ---
  const refptr<GDataBuffer>& GetOutput() const { return output_; }
  // Keeps `output` made at `now` with the limits in force.
  void Store(refptr<GDataBuffer> output, int64_t now, int32_t maxage, int32_t ttl) {
    output_ = std::move(output);
    generated_.store(now);
    last_used_.store(now);
    maxage_.store(maxage);
    ttl_.store(ttl);
    has_output_.store(true);
  }
  void DropOutput() {
    has_output_.store(false);
    output_ = nullptr;
  }
  // A hit: last sent now, the tag's current limits.
  void Touch(int64_t now, int32_t maxage, int32_t ttl) {
    last_used_.store(now);
    maxage_.store(maxage);
    ttl_.store(ttl);
  }
  Variables* GetVariables() const { return variables_.get(); }
  // The saved variables, emptied (made when there were none).
  Variables& ResetVariables() {
    if (!variables_) variables_ = std::make_unique<Variables>();
    variables_->clear();
    return *variables_;
  }

  // --- Without the mutex ---
  bool HasOutput() const { return has_output_.load(); }
  int64_t GetGenerated() const { return generated_.load(); }
  int64_t GetLastUsed() const { return last_used_.load(); }
  int32_t GetMaxAge() const { return maxage_.load(); }
  int32_t GetTtl() const { return ttl_.load(); }
  // Whether the kept limits let output made and used as recorded live at
  // `now` (a limit below 1 is none).
  bool WithinLimits(int64_t now) const {
    const int32_t maxage = maxage_.load();
    const int32_t ttl = ttl_.load();
    return !(maxage >= 1 && generated_.load() + maxage < now) && !(ttl >= 1 && last_used_.load() + ttl < now);
  }

 private:
  const GStr key_;
  GMutex mutex_;
  refptr<GDataBuffer> output_;
  std::unique_ptr<Variables> variables_;
  std::atomic<bool> has_output_{false};
  std::atomic<int64_t> generated_{0};
  std::atomic<int64_t> last_used_{0};
  std::atomic<int32_t> maxage_{-1};
  std::atomic<int32_t> ttl_{-1};
};
