/*
 * Runs Duktape on a private allocator and turns its fatal errors into a return value. Duktape
 * calls back through the hooks, whose user data is the ScriptHeap, so allocations land on one
 * linked list and are counted in used_. The constructor, the destructor and Guarded each arm
 * fatal_jump_ before entering Duktape, and Fatal jumps to whichever armed it last. After a fatal
 * error broken_ keeps Duktape from being entered again, and the list alone is enough to release
 * the memory.
 */
#include "platform/jscript/script_heap.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Each block carries its links and size ahead of the caller's bytes; the
// header keeps the caller's part 16-byte aligned.
struct alignas(16) ScriptHeap::Block {
  Block* previous;
  Block* next;
  // The caller's bytes only; the header is not counted against the cap.
  size_t size;
};

namespace {

ScriptHeap& HeapOf(void* user_data) { return *static_cast<ScriptHeap*>(user_data); }
void* AllocateHook(void* user_data, duk_size_t size) { return HeapOf(user_data).Allocate(size); }
void* ReallocateHook(void* user_data, void* block, duk_size_t size) {
  return HeapOf(user_data).Reallocate(block, size);
}
void FreeHook(void* user_data, void* block) { HeapOf(user_data).Free(block); }
void FatalHook(void* user_data, const char* message) { HeapOf(user_data).Fatal(message); }

}  // namespace

extern "C" duk_bool_t ScriptHeapTimeoutCheck(void* user_data) {
  return user_data && HeapOf(user_data).ShouldStop() ? 1 : 0;
}

// Duktape calls the allocation hooks while this constructor still runs, so the list and counters
// rely on their member initialisers. A fatal error here skips the assignment and leaves context_
// null.
ScriptHeap::ScriptHeap(size_t memory_cap) : cap_(memory_cap) {
  if (setjmp(fatal_jump_) == 0) {
    jump_armed_ = true;
    context_ = duk_create_heap(AllocateHook, ReallocateHook, FreeHook, this, FatalHook);
  }
  jump_armed_ = false;
}

ScriptHeap::~ScriptHeap() {
  if (context_ && !broken_) {
    if (setjmp(fatal_jump_) == 0) {
      jump_armed_ = true;
      duk_destroy_heap(context_);
    }
    jump_armed_ = false;
  }
  // Empties whatever is still listed, which matters when the heap was broken or its destruction
  // was cut short by a jump.
  DropAllBlocks();
}

bool ScriptHeap::Guarded(Work work, void* argument) {
  if (!IsUsable()) return false;
  // Cleared for each run, so a stop asked of one script does not carry over to the next.
  stopped_ = false;
  if (setjmp(fatal_jump_) == 0) {
    jump_armed_ = true;
    work(context_, argument);
    // fatal_jump_ is valid only while this frame lives, so it is disarmed before returning.
    jump_armed_ = false;
    return true;
  }
  jump_armed_ = false;
  broken_ = true;
  return false;
}

bool ScriptHeap::ShouldStop() {
  if (stopped_) return true;
  // An exception must not unwind through Duktape's C frames, so it ends here. With no probe set,
  // the answer is false.
  try {
    stopped_ = stop_probe_ && stop_probe_();
  } catch (...) {
    stopped_ = true;  // a probe that cannot answer stops the script rather than let it run on
  }
  return stopped_;
}

void* ScriptHeap::Allocate(size_t size) {
  // used_ never exceeds cap_, so the subtraction cannot wrap, whereas used_ + size could. With a
  // cap of 100 and 90 used, 10 bytes pass and 11 fail.
  if (size > cap_ - used_) return nullptr;
  auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
  if (!block) return nullptr;
  block->size = size;
  Link(block);
  return block + 1;
}

void* ScriptHeap::Reallocate(void* memory, size_t size) {
  if (!memory) return Allocate(size);
  if (size == 0) {
    Free(memory);
    return nullptr;
  }
  Block* block = static_cast<Block*>(memory) - 1;
  // Only the growth is charged: with 90 of 100 used, a block of 30 may grow to 40 but not to 41.
  // On refusal the old block stays valid and listed.
  if (size > block->size && size - block->size > cap_ - used_) return nullptr;
  // Taken off the list first, because realloc may move the block and leave its neighbours pointing
  // at freed memory. Unlink also needs the old size to correct used_.
  Unlink(block);
  auto* moved = static_cast<Block*>(std::realloc(block, sizeof(Block) + size));
  if (!moved) {
    Link(block);  // realloc failed: the old block is untouched
    return nullptr;
  }
  moved->size = size;
  Link(moved);
  return moved + 1;
}

void ScriptHeap::Free(void* memory) {
  if (!memory) return;
  Block* block = static_cast<Block*>(memory) - 1;
  Unlink(block);
  std::free(block);
}

void ScriptHeap::Fatal(const char* message) {
  fatal_message_ = message ? message : "fatal error";
  broken_ = true;
  if (jump_armed_) {
    // Disarmed before jumping, so the same buffer is not used twice.
    jump_armed_ = false;
    std::longjmp(fatal_jump_, 1);
  }
  // Every call into Duktape goes through a guard; reaching here is a bug of ours.
  std::abort();
}

void ScriptHeap::Link(Block* block) {
  block->previous = nullptr;
  block->next = blocks_;
  if (blocks_) blocks_->previous = block;
  blocks_ = block;
  used_ += block->size;
}

// A null previous marks the head of the list, so blocks_ moves on in that case. The block's own
// links stay stale until Link rewrites them.
void ScriptHeap::Unlink(Block* block) {
  if (block->previous) block->previous->next = block->next;
  else blocks_ = block->next;
  if (block->next) block->next->previous = block->previous;
  used_ -= block->size;
}

void ScriptHeap::DropAllBlocks() {
  while (blocks_) {
    Block* block = blocks_;
    Unlink(block);
    std::free(block);
  }
}
