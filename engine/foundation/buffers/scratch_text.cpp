#include "engine/foundation/buffers/scratch_text.h"

#include <memory>
#include <vector>

namespace {

// Room a buffer may keep between uses; more is given back.
constexpr int kLargestKept = 64 * 1024;

// The thread's buffers, one per nesting depth, and how many are lent.
struct Lent {
  std::vector<std::unique_ptr<GStr>> buffers;
  size_t depth = 0;
};

thread_local Lent lent;

}  // namespace

ScratchText::ScratchText() {
  if (lent.depth == lent.buffers.size()) lent.buffers.push_back(std::make_unique<GStr>());
  text_ = lent.buffers[lent.depth++].get();
  text_->EmptyKeepingBuffer();
}

ScratchText::~ScratchText() {
  --lent.depth;
  if (text_->GetLength() > kLargestKept) *text_ = GStr();
}
