// LogQueue: rows waiting to be written to a table, oldest first. Any thread
// appends; the one thread that writes them detaches the whole chain under
// the lock (appends go on meanwhile into a fresh chain), writes it without
// the lock, and puts back in front what it did not write.
//
// Invariants: at most kMaxRows rows wait. When the database stays away, the
// oldest rows go to make room and are counted until TakeDropped, so memory
// stays bounded and the loss is told. Rows put back keep their order ahead
// of the rows appended meanwhile.
//
// `Node` derives from LogRow<Node>.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

// A link of a chain of rows: a row owns the rows after it, and destroying
// it frees them without recursion, so long chains cannot exhaust the stack.
template <class Node>
struct LogRow {
  LogRow() = default;
  LogRow(const LogRow&) = delete;
  LogRow& operator=(const LogRow&) = delete;
  ~LogRow() {
    std::unique_ptr<Node> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
  }

  std::unique_ptr<Node> next;
};

template <class Node>
class LogQueue {
 public:
  static constexpr int64_t kMaxRows = 100000;

  LogQueue() = default;
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  void Append(std::unique_ptr<Node> node) {
    std::lock_guard<std::mutex> guard(lock_);
    Node* added = node.get();
    if (tail_) {
      tail_->next = std::move(node);
    } else {
      head_ = std::move(node);
    }
    tail_ = added;
    ++size_;
    DropOverflow();
  }

  // The waiting rows; null when there are none. `count` gets their number.
  std::unique_ptr<Node> Detach(int64_t& count) {
    std::lock_guard<std::mutex> guard(lock_);
    count = size_;
    size_ = 0;
    tail_ = nullptr;
    return std::move(head_);
  }

  // Puts `rest` (`count` rows of an earlier Detach) in front of the rows
  // appended since.
  void PutBack(std::unique_ptr<Node> rest, int64_t count) {
    if (!rest) return;
    Node* last = rest.get();
    while (last->next) last = last->next.get();
    std::lock_guard<std::mutex> guard(lock_);
    last->next = std::move(head_);
    if (!tail_) tail_ = last;
    head_ = std::move(rest);
    size_ += count;
    DropOverflow();
  }

  // The rows dropped for room since the last call.
  int64_t TakeDropped() {
    std::lock_guard<std::mutex> guard(lock_);
    const int64_t dropped = dropped_;
    dropped_ = 0;
    return dropped;
  }

  int64_t GetSize() {
    std::lock_guard<std::mutex> guard(lock_);
    return size_;
  }

 private:
  // The caller holds the lock.
  void DropOverflow() {
    while (size_ > kMaxRows) {
      std::unique_ptr<Node> oldest = std::move(head_);
      head_ = std::move(oldest->next);
      if (!head_) tail_ = nullptr;
      --size_;
      ++dropped_;
    }
  }

  std::mutex lock_;
  std::unique_ptr<Node> head_;
  Node* tail_ = nullptr;
  int64_t size_ = 0;
  int64_t dropped_ = 0;
};
