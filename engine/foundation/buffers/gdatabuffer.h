// GDataBuffer: the engine's growable byte buffer, a chain of blocks appended
// at the end and consumed at the front, shared by reference count.
//
// Invariants: the buffer always has at least one block record (its storage
// may still be missing); only the last block has free space that writes fill;
// the total equals the sum of the blocks' held counts and never exceeds
// 2^31-1 bytes (a write that would pass it throws std::bad_alloc and changes
// nothing). Neither appending nor consuming moves bytes already held: a block
// is sized for the write that opens it (a multiple of the block size, at most
// MAX_BLOCKSIZE).
//
// Failed checks raise W001 at "dbuffer"; allocation failures throw
// std::bad_alloc. Used by one thread at a time; the count lets a buffer be
// handed between threads.
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/foundation/hooks/response_writer.h"

class GDataBuffer : public RefBase_TS {
 public:
  static constexpr int32_t MAX_BLOCKSIZE = 0x100000;
  static constexpr int32_t kDefaultBlockSize = 4096;

  // `block_size` is rounded up to a multiple of 1024 (4096 when below 1, at
  // most MAX_BLOCKSIZE). An `initial_size` above 0 gives the first block
  // storage of that size rounded up to the block size (at most MAX_BLOCKSIZE).
  explicit GDataBuffer(int initial_size = 0, int block_size = kDefaultBlockSize);
  ~GDataBuffer() override;
  GDataBuffer(const GDataBuffer&) = delete;
  GDataBuffer& operator=(const GDataBuffer&) = delete;

  // Appends `length` bytes; nothing when `data` is null or `length` below 1.
  // The plain buffer ignores `flush`; a compressing one passes it to zlib.
  virtual void Write(const void* data, int length, int flush = 0);

  // Free space of at least `size` bytes at the end, to be written in place
  // and then committed; `size` is set to all the free space there. Blocks of
  // more than MAX_BLOCKSIZE raise W001 "node->bufsize <= MAX_BLOCKSIZE".
  char* GetWriteSpace(int& size);
  // Adds `size` bytes written into the space GetWriteSpace gave. W001
  // "node->data!=NULL" without such space, "space >= size" beyond it.
  void CommitWrite(int size);

  // Removes `count` bytes from the front (all of them when count is at least
  // the total); the last remaining block keeps its storage. The bytes left
  // in the first block stay where they are: a large response sent in pieces
  // would otherwise be moved once per piece.
  void Consume(int count);
  // Copies up to `length` bytes from `offset` on into `destination`; returns
  // the count copied (0 when offset is outside the held bytes).
  int CopyOut(int offset, void* destination, int length) const;

  // Writes the held bytes, block by block, to the request's output, leading
  // blanks included (the bytes are data, not page text).
  void SendTo(ResponseWriter& request) const;

  // The number of bytes held.
  int GetLength() const { return total_; }
  int GetBlockSize() const { return block_size_; }

  // Calls visit(data, used, capacity) for every block record, first to last:
  // its first held byte, how many it holds and its room from that byte on
  // (data is null for a block without storage yet).
  template <class Visitor>
  void ForEachBlock(Visitor&& visit) const {
    for (const Block* node = head_; node != nullptr; node = node->next) {
      visit(node->data == nullptr ? nullptr : node->data + node->begin, node->Held(), node->bufsize - node->begin);
    }
  }

 protected:
  // The held bytes are data[begin, used): only the first block has bytes
  // consumed before `begin`; writes go on at `used`.
  struct Block {
    int32_t bufsize = 0;  // capacity, 0 until storage is allocated
    int32_t used = 0;
    int32_t begin = 0;
    char* data = nullptr;
    Block* next = nullptr;

    int32_t Held() const { return used - begin; }
  };

  Block* Last() const { return tail_; }
  // Gives the last block storage of `capacity` bytes when it has none.
  void Allocate(Block* node, int64_t capacity);
  // Appends an empty block record and returns it.
  Block* AppendBlock();
  // Counts `count` bytes written into the last block's free space.
  void AddUsed(Block* node, int count);
  // How many more bytes the total may take before it passes 2^31-1.
  int64_t RoomLeft() const;
  // Throws std::bad_alloc when `count` more bytes would pass 2^31-1.
  void CheckRoom(int64_t count) const;
  // `size` rounded up to a multiple of the block size, at most MAX_BLOCKSIZE.
  int32_t BlockCapacityFor(int64_t size) const;

 private:
  Block* head_;
  Block* tail_;
  int32_t block_size_;
  int32_t total_ = 0;
};
