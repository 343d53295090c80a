/*
 * Exercises GStr, a string whose copies share one buffer until one of them is changed, and the
 * free functions around it. Tests of the sharing compare the pointers from c_str() to tell a
 * common buffer from a private one, and compare texts to show that a change does not reach other
 * holders. Positions and counts outside the text are clamped by the slicing methods, while
 * single-character and buffer access throws. A run on several threads puts load on the shared
 * holder count.
 */
#include "engine/foundation/text/gstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/foundation/text/cexception.h"

namespace {

TEST(GStr, ConstructionNeverFormats) {
  // The percent sign is kept as text. Only Format and AppendFormat interpret it.
  EXPECT_EQ(GStr("100%d done"), "100%d done");
  EXPECT_EQ(GStr(static_cast<const char*>(nullptr)), "");
  // With an explicit count the zero byte is part of the text, so the length is 3 and not 1.
  EXPECT_EQ(GStr("a\0b", 3).GetLength(), 3);
  EXPECT_EQ(GStr('x', 3), "xxx");
  EXPECT_EQ(GStr('x', 0), "");
  EXPECT_EQ(GStr('x', -2), "");
}

TEST(GStr, FormatBuildsPrintfText) {
  EXPECT_EQ(GStr::Format("%d-%d", 1, 2), "1-2");
  EXPECT_EQ(GStr::Format("%c%03d", 'S', 17), "S017");
  EXPECT_EQ(GStr::Format("%s", ""), "");
  EXPECT_EQ(GStr::Format(nullptr), "");
  std::string long_text(10000, 'q');
  EXPECT_EQ(GStr::Format("<%s>", long_text.c_str()).GetLength(), 10002);
  // Around the length that is formatted on the stack at once.
  for (const size_t length : {254u, 255u, 256u, 257u}) {
    // With the terminating NUL, 255 characters take 256 bytes, so these lengths lie on both sides
    // of that size.
    const std::string text(length, 'w');
    EXPECT_EQ(GStr::Format("%s", text.c_str()).view(), text) << length;
  }
  GStr s("n=");
  s.AppendFormat("%u/%s", 7u, "x");
  EXPECT_EQ(s, "n=7/x");
}

TEST(GStr, SliceTakesCountOrRunsToNul) {
  const char buffer[] = {'a', 'b', 'c', 'd', 'e'};  // not NUL-terminated
  // A count of 3 reads the indexes 1 to 3 and nothing behind them. A count of -1 looks for the
  // NUL, so it needs terminated text.
  EXPECT_EQ(GStr::Slice(buffer, 1, 3), "bcd");
  EXPECT_EQ(GStr::Slice("hello", 2, -1), "llo");
  EXPECT_EQ(GStr::Slice(nullptr, 0, 4), "");
  EXPECT_EQ(GStr::Slice("hello", 0, 0), "");
}

struct MidCase {
  const char* text;
  int start;
  int count;
  const char* expected;
};

TEST(GStr, MidLeftRightClamp) {
  // A negative start becomes 0 without shortening the count, so (-5, 2) gives "ab". A count of -1
  // means up to the end, whereas -3 gives an empty text, and a start at or behind the end does
  // too.
  const MidCase cases[] = {
      {"abc", 3, -1, ""},  {"abc", 3, 2, ""},    {"abc", 1, -1, "bc"}, {"abc", 0, 2, "ab"},
      {"abc", 1, 10, "bc"}, {"abc", -5, 2, "ab"}, {"abc", 7, 1, ""},    {"abc", 1, 0, ""},
      {"abc", 1, -3, ""},  {"", 0, -1, ""},
  };
  for (const MidCase& c : cases) {
    EXPECT_EQ(GStr(c.text).Mid(c.start, c.count), c.expected) << c.text << " " << c.start << " " << c.count;
  }
  EXPECT_EQ(GStr("abcdef").Left(2), "ab");
  EXPECT_EQ(GStr("abcdef").Left(-1), "");
  EXPECT_EQ(GStr("abcdef").Left(99), "abcdef");
  EXPECT_EQ(GStr("abcdef").Right(2), "ef");
  EXPECT_EQ(GStr("abcdef").Right(-1), "");
  EXPECT_EQ(GStr("abcdef").Right(99), "abcdef");
}

TEST(GStr, AppendMid) {
  GStr s("x");
  // Without a count the rest from the index is appended. With one, as in (2, 2) on "abcdef", just
  // "cd".
  s.AppendMid("hello", 1);
  EXPECT_EQ(s, "xello");
  s.AppendMid(nullptr, 0);
  EXPECT_EQ(s, "xello");
  s.AppendMid("abcdef", 2, 2);
  EXPECT_EQ(s, "xellocd");
}

TEST(GStr, SetLengthPadded) {
  GStr a("ab");
  // Shorter texts are filled with spaces at the end and longer ones are cut.
  a.SetLengthPadded(5);
  EXPECT_EQ(a, "ab   ");
  GStr b("abcdefg");
  b.SetLengthPadded(5);
  EXPECT_EQ(b, "abcde");
  GStr c("abc");
  c.SetLengthPadded(0);
  EXPECT_EQ(c, "");
  GStr d;
  d.SetLengthPadded(2);
  EXPECT_EQ(d, "  ");
}

TEST(GStr, StrFindOneOf) {
  GStr s("a;b=c");
  // The separators are at 1 and 3, and the search includes its start, so from 2 it finds the one
  // at 3. A start at or behind the end finds nothing.
  EXPECT_EQ(StrFindOneOf(s, ";=", 2), 3);
  EXPECT_EQ(StrFindOneOf(s, ";=", 0), 1);
  EXPECT_EQ(StrFindOneOf(s, ";=", s.GetLength()), -1);
  EXPECT_EQ(StrFindOneOf(s, ";=", 99), -1);
  EXPECT_EQ(StrFindOneOf(s, "xyz", 0), -1);
  EXPECT_EQ(s.FindOneOf("=c"), 3);
}

TEST(GStr, Concatenation) {
  EXPECT_EQ(StrConcatPsz("pre", GStr("fix")), "prefix");
  EXPECT_EQ(StrConcat(GStr("a"), GStr("b")), "ab");
  GStr a("x");
  GStr copy = a;
  GStr joined = StrConcat(a, GStr("y"));
  EXPECT_EQ(a, "x");  // the first operand is a copy
  EXPECT_EQ(copy, "x");
  EXPECT_EQ(joined, "xy");
  EXPECT_EQ(GStr("a") + "b" + 'c' + GStr("d"), "abcd");
  EXPECT_EQ("z" + GStr("y"), "zy");
}

TEST(GStr, AppendingItsOwnText) {
  GStr s("abc");
  // In each step of this test the source lies in the string's own buffer, which the change may
  // move or overwrite, so the text has to survive until it is copied.
  s += s;
  EXPECT_EQ(s, "abcabc");
  s.Append(s.c_str() + 1, 2);
  EXPECT_EQ(s, "abcabcbc");
  // Index 6 of "abcabcbc" is the final "bc". Inserting it at the front shifts the very characters
  // being read.
  s.Insert(0, s.c_str() + 6);
  EXPECT_EQ(s, "bcabcabcbc");
  s = s.c_str() + 2;
  EXPECT_EQ(s, "abcabcbc");
}

TEST(GStr, CopyOnWriteLeavesOtherHoldersAlone) {
  GStr original("shared text");
  GStr copy = original;
  // EXPECT_EQ on two char pointers compares addresses, not texts, so this shows that the buffer is
  // shared.
  EXPECT_EQ(copy.c_str(), original.c_str());  // one buffer until a change
  copy.SetAt(0, 'S');
  EXPECT_EQ(original, "shared text");
  EXPECT_EQ(copy, "Shared text");
  EXPECT_NE(copy.c_str(), original.c_str());

  GStr third = original;
  // The caller may write through this pointer, so the string must have a buffer of its own before
  // it is handed out. ReleaseBuffer without a count then takes the length up to the NUL.
  char* buffer = third.GetBuffer(20);
  buffer[0] = 'X';
  third.ReleaseBuffer();
  EXPECT_EQ(original, "shared text");
  EXPECT_EQ(third, "Xhared text");

  // Each temporary starts out sharing the buffer and is then changed in place. Trim takes a set of
  // characters, so the s at the front and the t at the end go, and it stops at h and x.
  const GStr changed[] = {GStr(original).MakeUpper(), GStr(original).Trim("st")};
  EXPECT_EQ(changed[0], "SHARED TEXT");
  EXPECT_EQ(changed[1], "hared tex");
  EXPECT_EQ(original, "shared text");
}

TEST(GStr, EmptyingKeepsOnlyAPrivateBuffer) {
  GStr own;
  // The reserved room is enough for both texts, so a changed address below could only mean that
  // emptying gave up the buffer.
  own.Reserve(64);
  own += "first";
  const char* buffer = own.c_str();
  own.EmptyKeepingBuffer();
  EXPECT_TRUE(own.IsEmpty());
  own += "second";
  EXPECT_EQ(own.c_str(), buffer);  // appended into the same buffer
  EXPECT_EQ(own, "second");

  // Taking over a shared text must not empty it for its other holder.
  const GStr held("held elsewhere");
  GStr sharing;
  // Appending to an empty string takes over the other one's buffer instead of copying. The
  // assertion makes sure of that, since the rest of the case depends on it.
  sharing += held;
  ASSERT_EQ(sharing.c_str(), held.c_str());
  sharing.EmptyKeepingBuffer();
  EXPECT_TRUE(sharing.IsEmpty());
  EXPECT_EQ(held, "held elsewhere");

  GStr never_filled;
  never_filled.EmptyKeepingBuffer();
  EXPECT_TRUE(never_filled.IsEmpty());
}

TEST(GStr, BufferAccess) {
  GStr s;
  char* buffer = s.GetBuffer(10);
  std::strcpy(buffer, "written");
  s.ReleaseBuffer();
  EXPECT_EQ(s, "written");
  EXPECT_EQ(s.GetLength(), 7);
  // The present text stays in the buffer, so releasing it with length 3 cuts "written" to "wri".
  s.GetBuffer(0);
  s.ReleaseBuffer(3);
  EXPECT_EQ(s, "wri");
  // The length is far beyond the buffer. The call throws before it changes anything, so the text
  // is the same afterwards.
  EXPECT_THROW(s.ReleaseBuffer(1 << 20), CInvalidArgException);
  EXPECT_EQ(s, "wri");
  // The length is already 5 when the pointer comes back, so no ReleaseBuffer follows here.
  char* fixed = s.GetBufferSetLength(5);
  std::memcpy(fixed, "12345", 5);
  EXPECT_EQ(s, "12345");
  // Valid indexes run from 0 to 4. The length itself is refused, as a negative index is.
  EXPECT_THROW(s.GetAt(5), CInvalidArgException);
  EXPECT_THROW(s.SetAt(-1, 'x'), CInvalidArgException);
}

TEST(GStr, SearchReplaceTrimCompare) {
  GStr s("  path\\to\\file.txt \r\n");
  EXPECT_EQ(GStr(s).Trim(), "path\\to\\file.txt");
  EXPECT_EQ(GStr(s).TrimLeft(), "path\\to\\file.txt \r\n");
  EXPECT_EQ(GStr(s).TrimRight(), "  path\\to\\file.txt");
  GStr p("path\\to\\file.txt");
  EXPECT_EQ(p.Find('\\'), 4);
  // The backslash at 4 is skipped because the search starts at 5. The positions found count from
  // the start of the text, not from the search start.
  EXPECT_EQ(p.Find('\\', 5), 7);
  EXPECT_EQ(p.Find("to"), 5);
  EXPECT_EQ(p.Find("zz"), -1);
  EXPECT_EQ(p.Find('x', 99), -1);
  EXPECT_EQ(p.ReverseFind('.'), 12);
  GStr r(p);
  EXPECT_EQ(r.Replace('\\', '/'), 2);
  EXPECT_EQ(r, "path/to/file.txt");
  EXPECT_EQ(r.Replace("/", "::"), 2);
  EXPECT_EQ(r, "path::to::file.txt");
  // An empty search text would match everywhere, so it replaces nothing and returns 0.
  EXPECT_EQ(r.Replace("", "x"), 0);
  // Returns the number of characters removed: two pairs of colons make 4.
  EXPECT_EQ(r.Remove(':'), 4);
  EXPECT_EQ(r, "pathtofile.txt");
  // Takes two characters from index 4, the "to" in "pathtofile.txt".
  r.Delete(4, 2);
  EXPECT_EQ(r, "pathfile.txt");
  r.Insert(4, "/");
  EXPECT_EQ(r, "path/file.txt");
  EXPECT_EQ(GStr("abc").Compare("abd"), -1);
  EXPECT_EQ(GStr("abc").CompareNoCase("ABC"), 0);
  EXPECT_LT(GStr("ABC").CompareNoCase("abd"), 0);
  // Case folding is ASCII only: 1252 letters keep their case.
  EXPECT_EQ(GStr("\xE9t\xC9").MakeUpper(), "\xE9T\xC9");
  EXPECT_TRUE(GStr("b") > GStr("a"));
  EXPECT_EQ(GStr("key=value").SpanExcluding("="), "key");
  EXPECT_EQ(GStr("123abc").SpanIncluding("0123456789"), "123");
}

TEST(GStr, Tokenize) {
  GStr s(";a;;bc;");
  int pos = 0;
  std::vector<std::string> tokens;
  // Each call moves pos behind the token it returns and sets it to -1 when none is left, so pos is
  // tested after the call and before the token is used. Empty pieces between separators are
  // skipped.
  for (GStr t = s.Tokenize(";", pos); pos != -1; t = s.Tokenize(";", pos)) tokens.push_back(t.str());
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "bc"}));
}

TEST(GStr, ThrownByValue) {
  try {
    throw GStr::Format("Illegal command '%s' specified.", "x");
  } catch (const GStr& message) {
    EXPECT_EQ(message, "Illegal command 'x' specified.");
  }
}

TEST(GStr, WideConversions) {
  EXPECT_EQ(WideToString(u""), "");
  EXPECT_EQ(WideToString(nullptr), "");
  // The euro sign is 0x80 in Windows-1252, while é keeps its Unicode value 0xE9.
  EXPECT_EQ(WideToString(u"caf\u00e9 \u20ac"), "caf\xE9 \x80");
  EXPECT_EQ(WideToString(u"\u4e2d\U0001F600!"), "?" "?!");  // not in 1252: one '?' each
}

// Copies of one string made and dropped on many threads at once must keep the
// count exact (run under the thread sanitizer, this also checks the ordering).
TEST(GStr, ConcurrentCopiesShareSafely) {
  const GStr shared = GStr::Format("%s", "a string shared by every thread");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&shared, t] {
      for (int i = 0; i < 20000; ++i) {
        GStr copy = shared;
        GStr other(copy);
        // Thread t makes a private copy in every hundredth round, shifted by its own number, which
        // is 200 of its 20000 rounds. The threads thus mix changes with plain copying.
        if (i % 100 == t) {
          other.SetAt(0, 'A');  // a private copy; the shared one stays intact
          ASSERT_EQ(other[0], 'A');
        }
        ASSERT_EQ(copy.GetLength(), shared.GetLength());
      }
    });
  }
  // The threads hold a reference to the shared string, so they must all have ended before it is
  // checked and destroyed.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared, "a string shared by every thread");
}

}  // namespace

namespace {

TEST(GStr, UsableAsHashKey) {
  std::unordered_map<GStr, int> map;
  map[GStr("a")] = 1;
  // The same text built in another way, in a buffer of its own, must hash and compare equal. It
  // then finds the first entry and raises it from 1 to 2.
  map[GStr::Format("%c", 'a')] += 1;
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map[GStr("a")], 2);
}

}  // namespace
