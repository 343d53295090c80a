/*
 * Checks a byte buffer that is written at the end, read from an offset and consumed from the
 * front, its bytes held in a chain of blocks. Tables of cases build a buffer, change it, then
 * compare the bytes read back and the block capacities with values worked out beforehand. Other
 * tests reserve room in place, which has to come before the commit that counts it as written. The
 * last ones push the total length to INT_MAX and expect a failed call to change nothing.
 */
#include "engine/foundation/buffers/gdatabuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/fakes/raised_error.h"

namespace {

std::vector<int> Capacities(const GDataBuffer& buffer) {
  std::vector<int> capacities;
  buffer.ForEachBlock([&](const char*, int, int capacity) { capacities.push_back(capacity); });
  return capacities;
}

// Also checks the count CopyOut returns against GetLength, so a test that only compares contents
// still notices a short copy.
std::string Contents(const GDataBuffer& buffer) {
  std::string out(buffer.GetLength(), '\0');
  EXPECT_EQ(buffer.CopyOut(0, out.data(), static_cast<int>(out.size())), buffer.GetLength());
  return out;
}

// The i * 31 part repeats every 256 bytes, so i / 251 is added to make the repeats differ: with
// seed 0, byte 0 is 0, byte 256 is 1 and byte 1024 is 4. A 1024-byte block put in the wrong place
// therefore shows.
std::string Pattern(size_t length, int seed = 0) {
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>((i * 31 + i / 251 + seed) & 0xFF);
  return text;
}

void WriteString(GDataBuffer& buffer, const std::string& text) {
  buffer.Write(text.data(), static_cast<int>(text.size()));
}

using Capacity = std::vector<int>;

class GDataBufferTest : public ErrorTestFixture {};

// Sizes round up to a multiple of 1024, zero and negative ones give 4096, and larger ones stop at
// 0x100000. INT_MAX is the case where rounding up first would overflow an int.
TEST_F(GDataBufferTest, BlockSizeIsRoundedToKilobytesWithinLimits) {
  const struct {
    int given;
    int expected;
  } cases[] = {{1, 1024}, {1024, 1024}, {1025, 2048}, {0, 4096}, {-7, 4096}, {4096, 4096},
               {0x100000, 0x100000}, {0x100001, 0x100000}, {5000000, 0x100000}, {INT_MAX, 0x100000}};
  for (const auto& c : cases) EXPECT_EQ(GDataBuffer(0, c.given).GetBlockSize(), c.expected) << c.given;
}

// The block size is rounded first, then the initial size to a multiple of it: 5000 with block 1000
// means 1024, then 5 * 1024 = 5120. Without an initial size there is still one block, of capacity
// 0.
TEST_F(GDataBufferTest, InitialSizeGivesTheFirstBlockItsStorage) {
  const struct {
    int initial;
    int block;
    Capacity expected;
  } cases[] = {{0, 4096, {0}},       {-1, 4096, {0}},       {1, 4096, {4096}},
               {5000, 4096, {8192}}, {5000, 1000, {5120}},  {3000000, 4096, {0x100000}}};
  for (const auto& c : cases) {
    GDataBuffer buffer(c.initial, c.block);
    EXPECT_EQ(Capacities(buffer), c.expected) << c.initial << " / " << c.block;
    EXPECT_EQ(buffer.GetLength(), 0);
  }
}

// A new block is sized for the bytes that remain once the last block is full. For 3000000 bytes,
// two blocks of 1048576 leave 902848, which rounds up to 221 * 4096 = 905216. After 1000 bytes in
// a block of 1024, a write of 5000 puts 24 there and the other 4976 into 5 * 1024 = 5120.
TEST_F(GDataBufferTest, WritesFillTheLastBlockAndOpenBlocksSizedForTheRest) {
  const struct {
    int initial;
    int block;
    std::vector<int> writes;
    Capacity expected;
  } cases[] = {
      {0, 4096, {10000}, {12288}},
      {0, 4096, {3000000}, {0x100000, 0x100000, 905216}},
      {0, 4096, {3000, 3000, 3000}, {4096, 4096, 4096}},
      {0, 4096, {4096, 1}, {4096, 4096}},
      {100, 1024, {1000, 5000}, {1024, 5120}},
      {0, 0x100000, {1}, {0x100000}},
  };
  for (const auto& c : cases) {
    GDataBuffer buffer(c.initial, c.block);
    std::string written;
    for (size_t i = 0; i < c.writes.size(); ++i) {
      const std::string piece = Pattern(c.writes[i], static_cast<int>(i));
      WriteString(buffer, piece);
      written += piece;
    }
    EXPECT_EQ(Capacities(buffer), c.expected) << c.writes.size() << " writes, first " << c.writes[0];
    EXPECT_EQ(buffer.GetLength(), static_cast<int>(written.size()));
    EXPECT_EQ(Contents(buffer), written);
  }
}

TEST_F(GDataBufferTest, NullOrEmptyWritesAddNothing) {
  GDataBuffer buffer;
  buffer.Write(nullptr, 10);
  buffer.Write("abc", 0);
  buffer.Write("abc", -3);
  EXPECT_EQ(buffer.GetLength(), 0);
  // Capacity{0} is a list with the one element 0, not an empty list: the first block exists
  // without storage.
  EXPECT_EQ(Capacities(buffer), Capacity{0});
}

TEST_F(GDataBufferTest, ConsumeRemovesFromTheFront) {
  // Three blocks of 1024 holding 1024, 1024 and 452 bytes.
  const std::string data = Pattern(2500);
  const struct {
    int count;
    int blocks_left;
  } cases[] = {{-1, 3}, {0, 3}, {1, 3}, {1000, 3}, {1024, 2}, {1500, 2}, {2048, 1}, {2499, 1}, {2500, 1}, {9999, 1}};
  for (const auto& c : cases) {
    GDataBuffer buffer(0, 1024);
    // Writing 1024 bytes at a time gives the three blocks; one write of 2500 would get a single
    // block of 3072.
    for (size_t at = 0; at < data.size(); at += 1024) WriteString(buffer, data.substr(at, 1024));
    buffer.Consume(c.count);
    // Negative counts remove nothing and counts past the end remove everything. The clamp also
    // keeps substr from throwing on a start beyond the size.
    const size_t removed = std::min<size_t>(std::max(c.count, 0), data.size());
    EXPECT_EQ(Contents(buffer), data.substr(removed)) << c.count;
    EXPECT_EQ(Capacities(buffer).size(), static_cast<size_t>(c.blocks_left)) << c.count;
  }
}

TEST_F(GDataBufferTest, AnEmptiedBufferKeepsItsLastBlockAndTakesWritesAgain) {
  GDataBuffer buffer;
  WriteString(buffer, "hello");
  buffer.Consume(5);
  EXPECT_EQ(buffer.GetLength(), 0);
  EXPECT_EQ(Capacities(buffer), Capacity{4096});
  WriteString(buffer, "again");
  EXPECT_EQ(Contents(buffer), "again");
  EXPECT_EQ(Capacities(buffer), Capacity{4096});
}

// A response goes out in pieces taken from the front while the page may
// still write at the end: what is left, read whole, from an offset or block
// by block, is always the written bytes minus those taken, in order.
TEST_F(GDataBufferTest, PiecesTakenFromTheFrontLeaveTheRestInOrder) {
  const struct {
    int block;
    int first_write;
    int piece;
    int later_write;  // after every piece
  } cases[] = {{4096, 100 * 1024, 8192, 0}, {4096, 100 * 1024, 1400, 0}, {1024, 5000, 700, 300},
               {4096, 3000, 1000, 1500}, {1024, 1, 1, 1}};
  for (const auto& c : cases) {
    GDataBuffer buffer(0, c.block);
    std::string expected = Pattern(c.first_write);
    WriteString(buffer, expected);
    // The limit of 40 rounds ends the cases that don't run empty, such as 1 byte taken and 1
    // written per round.
    for (int round = 0; round < 40 && buffer.GetLength() > 0; ++round) {
      buffer.Consume(c.piece);
      expected.erase(0, std::min<size_t>(c.piece, expected.size()));
      const std::string more = Pattern(c.later_write, round + 1);
      WriteString(buffer, more);
      expected += more;
      ASSERT_EQ(Contents(buffer), expected) << c.first_write << " by " << c.piece << ", round " << round;
      std::string blocks;
      buffer.ForEachBlock([&](const char* data, int used, int capacity) {
        EXPECT_LE(used, capacity);
        if (used > 0) blocks.append(data, static_cast<size_t>(used));
      });
      ASSERT_EQ(blocks, expected) << c.first_write << " by " << c.piece << ", round " << round;
      if (expected.size() > 1) {
        std::string tail(expected.size() - 1, '\0');
        ASSERT_EQ(buffer.CopyOut(1, tail.data(), static_cast<int>(tail.size())), static_cast<int>(tail.size()));
        ASSERT_EQ(tail, expected.substr(1));
      }
    }
  }
}

// The first write gets a block of 2048; the second fills its last 548 bytes and opens another of
// 1024, so the border is at 2048. Reading 3000 from 0 crosses it, and 1024 from 1024 ends exactly
// on it. Offsets at or past the end, negative offsets and lengths below 1 copy nothing.
TEST_F(GDataBufferTest, CopyOutCopiesWhatIsThereFromTheOffset) {
  GDataBuffer buffer(0, 1024);
  const std::string data = Pattern(3000);
  WriteString(buffer, data.substr(0, 1500));
  WriteString(buffer, data.substr(1500));
  const struct {
    int offset;
    int length;
    int copied;
  } cases[] = {{0, 3000, 3000}, {0, 5000, 3000}, {1000, 100, 100}, {1020, 10, 10}, {1024, 1024, 1024},
               {2999, 10, 1},    {3000, 10, 0},   {3001, 10, 0},    {-1, 10, 0},    {10, 0, 0}, {10, -5, 0}};
  for (const auto& c : cases) {
    std::string out(std::max(c.length, 0), '\0');
    ASSERT_EQ(buffer.CopyOut(c.offset, out.data(), c.length), c.copied) << c.offset << "+" << c.length;
    if (c.copied > 0) {
      EXPECT_EQ(out.substr(0, c.copied), data.substr(c.offset, c.copied));
    }
  }
}

// GetWriteSpace takes the room wanted in size and puts the room found there, so 100 comes back as
// 4096. Bytes count towards the length only once CommitWrite names them.
TEST_F(GDataBufferTest, WriteSpaceIsReservedInPlaceAndCommitted) {
  GDataBuffer buffer(0, 4096);
  int size = 100;
  char* space = buffer.GetWriteSpace(size);
  EXPECT_EQ(size, 4096);
  memcpy(space, "0123456789", 10);
  buffer.CommitWrite(10);

  size = 5000;  // more than the 4086 left: a new block, the rest of the first unused
  space = buffer.GetWriteSpace(size);
  EXPECT_EQ(size, 8192);
  memcpy(space, "abc", 3);
  buffer.CommitWrite(3);
  EXPECT_EQ(Capacities(buffer), (Capacity{4096, 8192}));
  EXPECT_EQ(Contents(buffer), "0123456789abc");

  size = 0;  // any room at all
  buffer.GetWriteSpace(size);
  EXPECT_EQ(size, 8189);
}

TEST_F(GDataBufferTest, MisusedWriteSpaceRaisesItsAssertions) {
  const struct {
    const char* expression;
    void (*misuse)(GDataBuffer&);
  } cases[] = {
      {"node->bufsize <= MAX_BLOCKSIZE",
       [](GDataBuffer& b) {
         int size = 0x100001;
         b.GetWriteSpace(size);
       }},
      {"node->data!=NULL", [](GDataBuffer& b) { b.CommitWrite(1); }},
      {"space >= size",
       [](GDataBuffer& b) {
         int size = 10;
         b.GetWriteSpace(size);
         // By now size holds the room found, not 10, so one more goes beyond the block.
         b.CommitWrite(size + 1);
       }},
      {"size >= 0",
       [](GDataBuffer& b) {
         int size = 10;
         b.GetWriteSpace(size);
         b.CommitWrite(-1);
       }},
  };
  for (const auto& c : cases) {
    // A new buffer per case: the commit without reserved space relies on a first block that has no
    // storage yet.
    GDataBuffer buffer;
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { c.misuse(buffer); });
    ASSERT_NE(raised, nullptr) << c.expression;
    EXPECT_EQ(raised->GetError()->GetCode(), "W001");
    EXPECT_EQ(RaisedAttr(*raised, "expr"), c.expression);
    EXPECT_EQ(RaisedAttr(*raised, "location").substr(0, 8), "dbuffer:");
    EXPECT_EQ(buffer.GetLength(), 0) << c.expression;
  }
}

TEST_F(GDataBufferTest, AWriteBeyondTheTotalLimitFailsAsAllocationWithoutChange) {
  GDataBuffer buffer;
  WriteString(buffer, "x");
  // The check comes before any byte is read, so the source may be short.
  EXPECT_THROW(buffer.Write("y", INT_MAX), std::bad_alloc);
  EXPECT_EQ(Contents(buffer), "x");
}

TEST_F(GDataBufferTest, CommitsStopAtTheTotalLimit) {
  // 2047 blocks of 1 MB reserved but never touched: address space, not memory.
  GDataBuffer buffer(0, GDataBuffer::MAX_BLOCKSIZE);
  for (int i = 0; i < 2047; ++i) {
    int size = GDataBuffer::MAX_BLOCKSIZE;
    buffer.GetWriteSpace(size);
    buffer.CommitWrite(size);
  }
  // 2047 * 1048576 = 2146435072, so room is 1048575, one less than the block reserved next.
  // Committing room + 1 fits that block and can fail only on the total; the commit of room after
  // it shows that the failure changed nothing.
  const int room = INT_MAX - buffer.GetLength();
  int size = GDataBuffer::MAX_BLOCKSIZE;
  buffer.GetWriteSpace(size);
  EXPECT_THROW(buffer.CommitWrite(room + 1), std::bad_alloc);
  buffer.CommitWrite(room);
  EXPECT_EQ(buffer.GetLength(), INT_MAX);
  EXPECT_THROW(WriteString(buffer, "z"), std::bad_alloc);
  EXPECT_EQ(buffer.GetLength(), INT_MAX);
}

}  // namespace
