/*
 * A byte queue kept as a linked list of blocks: writes fill the tail, Consume frees from the head,
 * and CopyOut and SendTo read without removing anything. There is at least one block at all times,
 * though its memory may not be allocated yet. `total_` follows every change and stays within the
 * int32_t range. Direct writing takes two steps, GetWriteSpace and then CommitWrite, with no other
 * change to the buffer between them.
 */
#include "engine/foundation/buffers/gdatabuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "engine/foundation/errors/assertion.h"

namespace {

constexpr int64_t kMaxTotal = std::numeric_limits<int32_t>::max();

// For positive sizes: 1500 with a multiple of 1024 gives 2523 / 1024 * 1024 = 2048.
int64_t RoundUp(int64_t size, int64_t multiple) { return (size + multiple - 1) / multiple * multiple; }

}  // namespace

GDataBuffer::GDataBuffer(int initial_size, int block_size) : head_(new Block), tail_(head_) {
  block_size_ = block_size < 1 ? kDefaultBlockSize : static_cast<int32_t>(std::min<int64_t>(RoundUp(block_size, 1024), MAX_BLOCKSIZE));
  if (initial_size > 0) {
    // The destructor does not run when a constructor throws, so the first block is freed by hand.
    try {
      Allocate(head_, BlockCapacityFor(initial_size));
    } catch (...) {
      delete head_;
      throw;
    }
  }
}

GDataBuffer::~GDataBuffer() {
  while (head_ != nullptr) {
    Block* next = head_->next;
    delete[] head_->data;
    delete head_;
    head_ = next;
  }
}

int32_t GDataBuffer::BlockCapacityFor(int64_t size) const {
  return static_cast<int32_t>(std::min<int64_t>(RoundUp(std::max<int64_t>(size, 1), block_size_), MAX_BLOCKSIZE));
}

void GDataBuffer::Allocate(Block* node, int64_t capacity) {
  node->data = new char[capacity];
  node->bufsize = static_cast<int32_t>(capacity);
}

GDataBuffer::Block* GDataBuffer::AppendBlock() {
  tail_->next = new Block;
  tail_ = tail_->next;
  return tail_;
}

int64_t GDataBuffer::RoomLeft() const { return kMaxTotal - total_; }

void GDataBuffer::CheckRoom(int64_t count) const {
  if (count > RoomLeft()) throw std::bad_alloc();
}

void GDataBuffer::AddUsed(Block* node, int count) {
  node->used += count;
  total_ += count;
}

void GDataBuffer::Write(const void* data, int length, int /*flush*/) {
  if (data == nullptr || length < 1) return;
  // Checked for the whole length up front, so a write that exceeds the limit adds nothing.
  CheckRoom(length);
  const char* in = static_cast<const char*>(data);
  Block* node = Last();
  for (;;) {
    // Sized for what remains, so a long write gets a large block; beyond MAX_BLOCKSIZE the loop
    // continues in further blocks.
    if (node->data == nullptr) Allocate(node, BlockCapacityFor(length));
    const int free = node->bufsize - node->used;
    const int count = std::min(free, length);
    memcpy(node->data + node->used, in, count);
    AddUsed(node, count);
    in += count;
    length -= count;
    if (length == 0) return;
    node = AppendBlock();
  }
}

char* GDataBuffer::GetWriteSpace(int& size) {
  const int64_t wanted = std::max(size, 1);
  Block* node = Last();
  for (;;) {
    if (node->data == nullptr) {
      // Not clamped as in BlockCapacityFor: the caller needs one contiguous piece, so a request
      // that is too large must fail.
      const int64_t capacity = RoundUp(wanted, block_size_);
      if (capacity > MAX_BLOCKSIZE) ThrowAssertion("node->bufsize <= MAX_BLOCKSIZE", "dbuffer", __LINE__);
      Allocate(node, capacity);
    }
    if (node->bufsize - node->used >= wanted) {
      // Reports all the free space, which may exceed the request. Nothing counts as written until
      // CommitWrite.
      size = node->bufsize - node->used;
      return node->data + node->used;
    }
    node = AppendBlock();
  }
}

void GDataBuffer::CommitWrite(int size) {
  Block* node = Last();
  G_ASSERT(node->data!=NULL, "dbuffer");
  const int space = node->bufsize - node->used;
  G_ASSERT(size >= 0, "dbuffer");
  G_ASSERT(space >= size, "dbuffer");
  CheckRoom(size);
  AddUsed(node, size);
}

void GDataBuffer::Consume(int count) {
  if (count < 1) return;
  // With blocks holding 100 and 50 bytes, Consume(120) frees the first and skips 20 bytes of the
  // second, leaving 30. A count beyond the total just empties the buffer.
  for (int held = head_->Held(); count >= held; held = head_->Held()) {
    total_ -= held;
    if (head_->next == nullptr) {
      // The last block keeps its memory for later writes, and `tail_` stays valid.
      head_->used = 0;
      head_->begin = 0;
      return;
    }
    count -= held;
    Block* next = head_->next;
    delete[] head_->data;
    delete head_;
    head_ = next;
  }
  head_->begin += count;
  total_ -= count;
}

int GDataBuffer::CopyOut(int offset, void* destination, int length) const {
  if (offset < 0 || length < 1) return 0;
  char* out = static_cast<char*>(destination);
  int copied = 0;
  for (const Block* node = head_; node != nullptr && copied < length; node = node->next) {
    const int held = node->Held();
    // `offset` counts from the first unconsumed byte; whole blocks before it are skipped, and
    // later blocks are copied from their start.
    if (offset >= held) {
      offset -= held;
      continue;
    }
    const int count = std::min(held - offset, length - copied);
    memcpy(out + copied, node->data + node->begin + offset, count);
    copied += count;
    offset = 0;
  }
  return copied;
}

void GDataBuffer::SendTo(ResponseWriter& request) const {
  ForEachBlock([&](const char* data, int32_t used, int32_t) {
    if (used > 0) request.Write(data, used, false, false, true);
  });
}
