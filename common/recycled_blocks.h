// Blocks of one size that a thread freed, kept on a shelf of that thread for
// its next allocation of the size.
//
// Values, their holders and hash nodes are made and freed by the thousand
// per request. Through the general heap each costs a few hundred
// instructions (the heap's small-block bins are off, see
// platform/machine/heap_tuning.h); from the shelf it is a pointer swap.
//
// Invariants:
// - A block on a shelf is free memory of exactly kBytes that only its
//   shelf's thread takes again; a block freed on another thread goes onto
//   that thread's shelf, so no shelf is ever shared and none takes a lock.
// - A shelf keeps at most kMostKept blocks (kShelfBytes in all); beyond that
//   a freed block goes back to the heap, and so does any other size. Blocks
//   of one Heap never meet another's: each pair of size and heap has its
//   own shelves.
// - When the thread ends, its shelf's blocks go back to the heap; a block
//   freed after that (by a later thread-exit destructor) goes there at once.
// - Under AddressSanitizer every block goes straight to the heap, so that a
//   use after free is still caught.
//
// A class routes its allocations here by declaring
//   static void* operator new(size_t bytes);
//   static void operator delete(void* block, size_t bytes) noexcept;
// and defining them after the class, where its size is known:
//   inline void* T::operator new(size_t bytes) { return RecycledBlocks<sizeof(T)>::Take(bytes); }
//   inline void T::operator delete(void* block, size_t bytes) noexcept { RecycledBlocks<sizeof(T)>::Give(block, bytes); }
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform/base/thread_local_address.h"

inline constexpr size_t kShelfBytes = 1 << 20;

// Where blocks come from and go back to: operator new and delete (which
// raise on failure), or malloc and free (null on failure) for a caller
// that must never meet the new handler.
struct NewDeleteHeap {
  static void* Allocate(size_t bytes) { return ::operator new(bytes); }
  static void Free(void* block, size_t bytes) noexcept { ::operator delete(block, bytes); }
};
struct MallocHeap {
  static void* Allocate(size_t bytes) noexcept { return std::malloc(bytes); }
  static void Free(void* block, size_t) noexcept { std::free(block); }
};

template <size_t kBytes, class Heap = NewDeleteHeap>
class RecycledBlocks {
 public:
  static_assert(kBytes >= sizeof(void*), "a shelved block holds the link to the next");
  static constexpr size_t kMostKept = kShelfBytes / kBytes;

  static void* Take(size_t bytes) {
#if !defined(__SANITIZE_ADDRESS__)
    Shelf& shelf = platform::LookedUpOnce(shelf_);
    if (bytes == kBytes && shelf.top != nullptr) {
      Block* block = shelf.top;
      shelf.top = block->next;
      --shelf.count;
      return block;
    }
#endif
    return Heap::Allocate(bytes);
  }

  static void Give(void* block, size_t bytes) noexcept {
#if !defined(__SANITIZE_ADDRESS__)
    Shelf& shelf = platform::LookedUpOnce(shelf_);
    if (bytes == kBytes && shelf.count < kMostKept && !shelf.closed) {
      if (!shelf.opened) Open(shelf);
      shelf.top = new (block) Block{shelf.top};
      ++shelf.count;
      return;
    }
#endif
    Heap::Free(block, bytes);
  }

  // How many blocks the calling thread's shelf holds.
  static size_t KeptCount() noexcept { return shelf_.count; }

 private:
  struct Block {
    Block* next;
  };
  // Trivially destructible, so that it can be read until the thread is gone,
  // also by destructors that run after the Closer.
  struct Shelf {
    Block* top;
    size_t count;
    bool opened;
    bool closed;
  };
  // Made when the thread shelves its first block; its destructor runs at
  // the thread's end.
  struct Closer {
    ~Closer() {
      Shelf& shelf = platform::LookedUpOnce(shelf_);
      shelf.closed = true;
      while (shelf.top != nullptr) {
        Block* block = shelf.top;
        shelf.top = block->next;
        Heap::Free(block, kBytes);
      }
      shelf.count = 0;
    }
  };

  static void Open(Shelf& shelf) noexcept {
    static thread_local Closer closer;
    shelf.opened = true;
  }

  static inline thread_local Shelf shelf_{};
};
