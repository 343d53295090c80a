// Values made from the engine's byte buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/values/model/zen_item.h"

namespace {

// A buffer of `text` written in pieces across several blocks.
refptr<GDataBuffer> Buffer(const std::string& text) {
  refptr<GDataBuffer> buffer = new GDataBuffer(0, 1024);
  // For 5000 bytes this makes seven writes of 700 and a last one of 100.
  for (size_t at = 0; at < text.size(); at += 700) {
    buffer->Write(text.data() + at, static_cast<int>(std::min<size_t>(700, text.size() - at)));
  }
  return buffer;
}

TEST(BufferValues, StringsAndBinariesTakeEveryByte) {
  std::string text(5000, 'x');
  // A last byte unlike the others shows up a copy that misplaces or loses the tail.
  text[4999] = 'y';
  const refptr<GDataBuffer> buffer = Buffer(text);
  const ZenItemData string(buffer.get(), false), binary(buffer.get(), true);
  EXPECT_EQ(string.GetType(), ZEN_STRING);
  EXPECT_EQ(std::string(string.GetString()), text);
  EXPECT_EQ(binary.GetType(), ZEN_BINARY);
  ASSERT_EQ(binary.GetBinaryLength(), 5000);
  EXPECT_EQ(std::memcmp(binary.GetBinaryData(), text.data(), 5000), 0);
  // The byte just past the length is readable and zero, though the length does not count it.
  EXPECT_EQ(binary.GetBinaryData()[5000], 0);
}

TEST(BufferValues, EmptyAndMissingBuffers) {
  const refptr<GDataBuffer> empty = new GDataBuffer();
  // A null buffer must give the same values as an empty one.
  const GDataBuffer* const buffers[] = {empty.get(), nullptr};
  for (const GDataBuffer* buffer : buffers) {
    const ZenItemData string(buffer, false), binary(buffer, true);
    EXPECT_EQ(string.GetType(), ZEN_STRING);
    EXPECT_STREQ(string.GetString(), "");
    EXPECT_EQ(binary.GetType(), ZEN_BINARY);
    EXPECT_EQ(binary.GetBinaryLength(), 0);
    // An empty binary has no data pointer, while an empty string still gives readable text, so
    // callers must look at the length first.
    EXPECT_EQ(binary.GetBinaryData(), nullptr);
  }
}

TEST(BufferValues, HolderSettersCopyOnWrite) {
  // The explicit length keeps the NUL and the b, which a plain literal would lose.
  const refptr<GDataBuffer> buffer = Buffer(std::string("a\0b", 3));
  ZenItem item(1.0, 0);
  item.SetLowerName("v");
  // The copy shares the value of item, so the setters below must give item a new value and leave
  // the number 1 here.
  const ZenItem other(item);
  item.SetBinaryFromBuffer(*buffer);
  EXPECT_EQ(item.GetBinaryLength(), 3);
  // Setting the value from a buffer also drops the holder's name.
  EXPECT_FALSE(item.HasName());
  EXPECT_EQ(other.GetNumber(), 1);
  item.SetStringFromBuffer(*buffer);
  EXPECT_EQ(item.GetType(), ZEN_STRING);
  EXPECT_STREQ(item.GetString(), "a") << "a string ends at its first NUL";
}

}  // namespace
