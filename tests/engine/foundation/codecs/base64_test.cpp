#include "engine/foundation/codecs/base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/foundation/codecs/base64_groups.h"

namespace {

std::string Encode(const std::string& bytes) {
  return Base64Encode(bytes.data(), static_cast<int>(bytes.size())).str();
}

// The decoded bytes, or "<fail>".
std::string Decode(const char* text, int capacity = 4096) {
  std::string out(capacity, '\0');
  int count = capacity;
  if (!Base64Decode(text, out.data(), count)) return "<fail>";
  return out.substr(0, count);
}

TEST(Base64Test, EncodesTheRfc4648Vectors) {
  const struct {
    const char* plain;
    const char* encoded;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.plain), c.encoded) << c.plain;
    EXPECT_EQ(Decode(c.encoded), c.plain) << c.encoded;
  }
}

TEST(Base64Test, BreaksLinesAfter72Characters) {
  const std::string bytes54(54, 'a');
  const std::string encoded54 = Encode(bytes54);
  ASSERT_EQ(encoded54.size(), 72u + 1) << "a full last line ends in a line feed";
  EXPECT_EQ(encoded54.find('\n'), 72u);
  EXPECT_EQ(Decode(encoded54.c_str()), bytes54);
  const std::string encoded108 = Encode(bytes54 + bytes54);
  ASSERT_EQ(encoded108.size(), 2 * (72u + 1));
  EXPECT_EQ(encoded108[72], '\n');
  EXPECT_EQ(encoded108.back(), '\n');
  const std::string encoded55 = Encode(bytes54 + "A");
  ASSERT_EQ(encoded55.size(), 72u + 1 + 4);
  EXPECT_EQ(encoded55[72], '\n');
  EXPECT_EQ(encoded55.substr(73), "QQ==");
  EXPECT_EQ(Decode(encoded55.c_str()), bytes54 + "A");
}

TEST(Base64Test, TheOneLineFormNeverBreaks) {
  for (size_t length : {0u, 1u, 53u, 54u, 55u, 200u}) {
    const std::string bytes(length, 'k');
    const std::string line = Base64EncodeLine(bytes.data(), static_cast<int>(bytes.size())).str();
    EXPECT_EQ(line.find('\n'), std::string::npos) << length;
    EXPECT_EQ(line.size(), (length + 2) / 3 * 4) << length;
    std::string broken = Encode(bytes);
    broken.erase(std::remove(broken.begin(), broken.end(), '\n'), broken.end());
    EXPECT_EQ(line, broken) << "the same characters as the broken form, " << length;
  }
}

// A form of an inner loop and whether this CPU runs it.
template <class Loop>
struct GroupLoop {
  const char* name;
  Loop loop;
  bool runs;
};

// Character by character, as RFC 4648 reads: the reference the encoder's
// table-driven loop must agree with at every length and line position.
std::string ReferenceEncode(const std::string& bytes, bool lines) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t pos = 0, group = 1; pos < bytes.size(); pos += 3, ++group) {
    const size_t left = bytes.size() - pos;
    const unsigned b0 = static_cast<unsigned char>(bytes[pos]);
    const unsigned b1 = left > 1 ? static_cast<unsigned char>(bytes[pos + 1]) : 0;
    const unsigned b2 = left > 2 ? static_cast<unsigned char>(bytes[pos + 2]) : 0;
    out += kAlphabet[b0 >> 2];
    out += kAlphabet[(b0 & 3) << 4 | b1 >> 4];
    out += left > 1 ? kAlphabet[(b1 & 15) << 2 | b2 >> 6] : '=';
    out += left > 2 ? kAlphabet[b2 & 63] : '=';
    if (lines && group % 18 == 0) out += '\n';
  }
  return out;
}

// Every group encoder this CPU runs, through the whole encoder, at every
// length up to four lines and every start within a 16-byte vector (a vector
// step that read past its bytes or misplaced one shows at some length).
TEST(Base64Test, EachGroupEncoderAgreesWithTheReferenceAtEveryLengthAndStart) {
  const GroupLoop<Base64GroupEncoder> encoders[] = {
      {"scalar", &EncodeBase64GroupsScalar, true},
      {"ssse3", &EncodeBase64GroupsSsse3, __builtin_cpu_supports("ssse3") != 0},
  };
  std::string all;
  for (int i = 0; i < 4 * 54 + 3 + 16; ++i) all += static_cast<char>((i * 167 + 13) % 256);
  for (const auto& encoder : encoders) {
    if (!encoder.runs) continue;
    for (int start = 0; start < 16; ++start) {
      for (int length = 0; length <= 4 * 54 + 3; ++length) {
        // Exactly the bytes to encode on the heap, so that AddressSanitizer
        // sees a read beyond them.
        const std::string bytes = all.substr(start, length);
        const auto input = std::make_unique<char[]>(length + start);
        std::copy(bytes.begin(), bytes.end(), input.get() + start);
        for (bool lines : {true, false}) {
          const std::string expected = ReferenceEncode(bytes, lines);
          std::string out(expected.size() + 8, '#');
          Base64EncodeWith(encoder.loop, input.get() + start, length, lines, out.data());
          ASSERT_EQ(out, expected + std::string(8, '#'))
              << encoder.name << " start " << start << " length " << length << " lines " << lines;
        }
      }
    }
  }
}

// Character by character: alphabet characters taken, others skipped, the
// first "=" ends the text; "<fail>" for a lone character before "=" or
// characters pending at the end.
std::string ReferenceDecode(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int pending = 0;
  size_t pos = 0;
  for (; pos < text.size() && text[pos] != '='; ++pos) {
    const size_t sextet = kAlphabet.find(text[pos]);
    if (sextet == std::string::npos) continue;
    bits = bits << 6 | static_cast<unsigned>(sextet);
    if (++pending == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
      pending = 0;
    }
  }
  if (pending == 1 || (pending > 1 && pos == text.size())) return "<fail>";
  if (pending == 2) out += static_cast<char>(bits >> 4);
  if (pending == 3) {
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>(bits >> 2);
  }
  return out;
}

using Decoder = GroupLoop<Base64GroupDecoder>;
const Decoder kDecoders[] = {
    {"scalar", &DecodeBase64GroupsScalar, true},
    {"ssse3", &DecodeBase64GroupsSsse3, __builtin_cpu_supports("ssse3") != 0},
};

// Decodes exactly `text` from the heap into exactly `capacity` bytes on the
// heap, so that AddressSanitizer sees a read or a write beyond either.
std::string DecodeWith(const Decoder& decoder, const std::string& text, int capacity) {
  const auto input = std::make_unique<char[]>(text.size());
  std::copy(text.begin(), text.end(), input.get());
  const auto out = std::make_unique<char[]>(static_cast<size_t>(capacity));
  int count = capacity;
  if (!Base64DecodeWith(decoder.loop, input.get(), static_cast<int>(text.size()), out.get(), count)) {
    return "<fail>";
  }
  return std::string(out.get(), static_cast<size_t>(count));
}

// A foreign character at every position of texts of every length up to
// three vector steps, in every decoder: a step that took a group across a
// foreign character, lost a group before it or wrote past the room shows.
TEST(Base64Test, EachGroupDecoderAgreesWithTheReferenceWhereverAForeignCharacterFalls) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += static_cast<char>((i * 167 + 13) % 256);
  for (const Decoder& decoder : kDecoders) {
    if (!decoder.runs) continue;
    for (size_t length = 0; length <= bytes.size(); ++length) {
      const std::string plain = bytes.substr(0, length);
      const std::string encoded = Base64EncodeLine(plain.data(), static_cast<int>(length)).str();
      const int exact = static_cast<int>(length);
      ASSERT_EQ(DecodeWith(decoder, encoded, exact), plain) << decoder.name << " length " << length;
      if (length > 0) {
        EXPECT_EQ(DecodeWith(decoder, encoded, exact - 1), "<fail>") << decoder.name << " " << length;
      }
      for (size_t at = 0; at <= encoded.size(); ++at) {
        for (const char foreign : {'\n', ' ', '*', '\0', '\xC3'}) {
          std::string text = encoded;
          text.insert(at, 1, foreign);
          ASSERT_EQ(DecodeWith(decoder, text, exact), plain)
              << decoder.name << " length " << length << " foreign " << int(foreign) << " at " << at;
        }
      }
    }
  }
}

// Every byte value in a vector step's text: the alphabet's 64 decode, "="
// ends the text, the 191 others are skipped.
TEST(Base64Test, EachGroupDecoderClassifiesEveryByteValue) {
  const std::string valid = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldY";  // 32 characters
  for (const Decoder& decoder : kDecoders) {
    if (!decoder.runs) continue;
    for (int value = 0; value < 256; ++value) {
      for (size_t at : {0u, 5u, 15u, 16u, 31u}) {
        std::string text = valid;
        text[at] = static_cast<char>(value);
        ASSERT_EQ(DecodeWith(decoder, text, 64), ReferenceDecode(text)) << decoder.name << " value " << value << " at " << at;
      }
    }
  }
}

TEST(Base64Test, AgreesWithTheReferenceAtEveryLengthUpToFourLines) {
  std::string bytes;
  for (int length = 0; length <= 4 * 54 + 3; ++length) {
    const int size = static_cast<int>(bytes.size());
    EXPECT_EQ(Encode(bytes), ReferenceEncode(bytes, true)) << length;
    EXPECT_EQ(Base64EncodeLine(bytes.data(), size).str(), ReferenceEncode(bytes, false)) << length;
    EXPECT_EQ(Base64EncodedLength(size, true), static_cast<int>(ReferenceEncode(bytes, true).size())) << length;
    bytes += static_cast<char>((length * 167 + 13) % 256);
  }
}

TEST(Base64Test, RoundTripsEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (size_t length : {1u, 2u, 3u, 200u, 256u}) {
    const std::string bytes = all.substr(0, length);
    EXPECT_EQ(Decode(Encode(bytes).c_str()), bytes) << length;
  }
}

TEST(Base64Test, DecodingSkipsForeignCharactersAndStopsAtPadding) {
  EXPECT_EQ(Decode("Zm9v\r\nYmFy"), "foobar");
  EXPECT_EQ(Decode(" Zm 9v "), "foo");
  EXPECT_EQ(Decode("Zg==Zm9v"), "f") << "nothing after the first '='";
  EXPECT_EQ(Decode("=Zm9v"), "") << "no characters pending at '='";
  EXPECT_EQ(Decode(""), "");
  EXPECT_EQ(Decode(nullptr), "");
}

TEST(Base64Test, RejectsMalformedText) {
  EXPECT_EQ(Decode("Zm9vY="), "<fail>") << "a lone character before '='";
  EXPECT_EQ(Decode("Zm9vYmE"), "<fail>") << "characters pending at the end";
  EXPECT_EQ(Decode("Z"), "<fail>");
}

TEST(Base64Test, RejectsAnOutputBufferTooSmall) {
  EXPECT_EQ(Decode("Zm9vYmFy", 6), "foobar");
  EXPECT_EQ(Decode("Zm9vYmFy", 5), "<fail>");
  EXPECT_EQ(Decode("Zm9vYmE=", 4), "<fail>");
  EXPECT_EQ(Decode("Zm9vYg==", 3), "<fail>");

  char out[4];
  int count = 3;
  EXPECT_FALSE(Base64Decode("Zm9vYg==", out, count));
  EXPECT_EQ(count, 3) << "the count is left alone on failure";
}

}  // namespace
