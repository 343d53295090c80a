/*
 * Tests the .reg text format in both directions: ParseRegText builds a tree of RegNode from text,
 * and FormatRegText and FormatRegValue turn it back. In the tree, strings are Windows-1252 bytes
 * with their terminators, while the text is UTF-8 or UTF-16, so many checks compare exact bytes. A
 * parsed tree is one layer, which means deletions stay in it as marks. Other tests cover the line
 * numbers in errors, the limits on keys, and the layout of hex data.
 */
#include "platform/registry/registry_text.h"

#include <gtest/gtest.h>

#include "tests/fakes/temp_dir.h"

namespace platform {
namespace {

std::string FixturePath(const char* name) {
  // The directory macro is a string literal, which the compiler joins to the text after it.
  return std::string(KESTRO_TESTS_DIR "/platform/registry/fixtures/") + name;
}

// Taking unsigned char lets a test list bytes such as 0 and 0xff without casts and without a
// string literal ending at the first NUL.
std::string Bytes(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

std::unique_ptr<RegNode> Parse(std::string_view text) {
  auto layer = std::make_unique<RegNode>();
  RegParseError error;
  // On a parse error the test fails here with line and message, and the caller still gets whatever
  // was read so far.
  EXPECT_TRUE(ParseRegText(text, *layer, error)) << "line " << error.line << ": " << error.message;
  return layer;
}

const RegNode* Key(const RegNode& layer, const std::string& path) {
  std::vector<std::string> names;
  std::string error;
  EXPECT_TRUE(SplitRegistryPath(path, names, error)) << error;
  // The pointer is null when the key is missing and belongs to the layer, so the layer must
  // outlive it.
  return layer.Find(names);
}

// Two layers say the same: keys, marks, and values in the same order.
void ExpectSameLayer(const RegNode& a, const RegNode& b, const std::string& path = "") {
  EXPECT_EQ(a.name(), b.name()) << path;
  EXPECT_EQ(a.present(), b.present()) << path;
  EXPECT_EQ(a.erase_below(), b.erase_below()) << path;
  EXPECT_EQ(a.values(), b.values()) << path;
  // The sizes must match before the loop, because it advances both iterators but tests only the
  // first for its end.
  ASSERT_EQ(a.children().size(), b.children().size()) << path;
  for (auto ia = a.children().begin(), ib = b.children().begin(); ia != a.children().end(); ++ia, ++ib) {
    ExpectSameLayer(*ia->second, *ib->second, path + "\\" + ia->second->name());
  }
}

TEST(RegistryText, ReadsAWindowsExportInUtf16ValueForValue) {
  std::string bytes = ReadFile(FixturePath("windows_export.reg"));
  // FF FE is the byte order mark of UTF-16 little endian. Checking it guards against a fixture
  // that was saved in another encoding, which would leave the UTF-16 reader untested.
  ASSERT_TRUE(bytes.starts_with("\xFF\xFE"));
  auto layer = Parse(bytes);
  const RegNode* key = Key(*layer, "HKLM\\SOFTWARE\\Tuvik Software\\Export");
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(key->present());
  struct Expected {
    const char* name;
    uint32_t type;
    std::string data;
  };
  std::string long_data;
  // The 60 bytes 0 to 59 are too many for one line, so the export has to continue them over
  // several.
  for (int i = 0; i < 60; ++i) long_data.push_back(static_cast<char>(i));
  // The order matters, as values are compared by position. The type 0x100 has no name and is
  // carried as a plain number with its bytes unchanged.
  const Expected expected[] = {
      {"", kRegSz, std::string("default text\0", 13)},
      // UTF-8 é and € become their Windows-1252 bytes; Ω, which 1252 lacks, becomes '?'.
      {"Plain", kRegSz, std::string("C:\\Data\\in \"quoted\" Caf\xE9 \x80 ?") + '\0'},
      {"Count", kRegDword, Bytes({0x2a, 0, 0, 0})},
      {"Blob", kRegBinary, Bytes({0, 1, 0x7f, 0x80, 0xff})},
      {"Path", kRegExpandSz, std::string("%TEMP%\\x\0", 9)},
      {"List", kRegMultiSz, std::string("a\0bc\0\0", 6)},
      {"Big", kRegQword, Bytes({8, 7, 6, 5, 4, 3, 2, 1})},
      {"Odd type", 0x100, Bytes({0xde, 0xad})},
      {"Long", kRegBinary, long_data},
      {"Lines", kRegSz, std::string("one\r\ntwo\0", 9)},
      {"Empty", kRegBinary, ""},
  };
  // The extra entry is the deleted value "Gone", which stays in the list as a mark so that it can
  // hide a value in a lower layer.
  ASSERT_EQ(key->values().size(), std::size(expected) + 1);
  for (size_t i = 0; i < std::size(expected); ++i) {
    const RegValue& value = key->values()[i];
    EXPECT_EQ(value.name, expected[i].name);
    EXPECT_EQ(value.type, expected[i].type) << expected[i].name;
    EXPECT_EQ(value.data, expected[i].data) << expected[i].name;
    EXPECT_FALSE(value.deleted);
  }
  EXPECT_TRUE(key->values().back().deleted);
  EXPECT_EQ(key->values().back().name, "Gone");
  ASSERT_NE(Key(*layer, "HKLM\\SOFTWARE\\Tuvik Software\\Export\\SUB KEY"), nullptr);
  const RegNode* obsolete = Key(*layer, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Obsolete");
  ASSERT_NE(obsolete, nullptr);
  // A [-key] line gives a node that erases what lower layers hold but is not itself a key.
  EXPECT_TRUE(obsolete->erase_below());
  EXPECT_FALSE(obsolete->present());
}

TEST(RegistryText, WhatTheWriterWritesReadsBackIdentically) {
  auto layer = Parse(ReadFile(FixturePath("windows_export.reg")));
  std::string text = FormatRegText(*layer);
  EXPECT_TRUE(text.starts_with("Windows Registry Editor Version 5.00\n"));
  EXPECT_NE(text.find("\"Count\"=dword:0000002a\n"), std::string::npos);
  // é and € are written as UTF-8 again. The Ω of the export was already lost as '?' when read, so
  // the round trip is measured from the parsed layer and not from the export.
  EXPECT_NE(text.find("\"Plain\"=\"C:\\\\Data\\\\in \\\"quoted\\\" Caf\xC3\xA9 \xE2\x82\xAC ?\"\n"), std::string::npos);
  EXPECT_NE(text.find("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Obsolete]"), std::string::npos);
  auto again = Parse(text);
  ExpectSameLayer(*layer, *again);
  // Formatting the reread tree must give the same text, so repeated loading and saving does not
  // slowly change a file.
  EXPECT_EQ(FormatRegText(*again), text);
}

TEST(RegistryText, ReadsUtf8WithAndWithoutBomAndCrLf) {
  for (const char* prefix : {"", "\xEF\xBB\xBF"}) {
    auto layer = Parse(std::string(prefix) +
                       "Windows Registry Editor Version 5.00\r\n\r\n; note\r\n[HKCR\\.x]\r\n\"Content Type\"=\"a/b\"\r\n");
    const RegNode* key = Key(*layer, "HKEY_CLASSES_ROOT\\.x");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->FindValue("content type")->data, std::string("a/b\0", 4));
  }
}

TEST(RegistryText, NamesAreCaseInsensitiveAndKeepTheirCase) {
  auto layer = Parse(
      "Windows Registry Editor Version 5.00\n[HKLM\\Soft\\Beta]\n\"Name\"=\"1\"\n\"NAME\"=\"2\"\n"
      "[HKLM\\SOFT\\alpha]\n[HKLM\\soft\\Gamma]\n[HKLM\\soft\\\xC3\xA9t\xC3\xA9]\n");
  const RegNode* soft = Key(*layer, "HKLM\\soft");
  std::vector<std::string> order;
  for (const auto& [folded, child] : soft->children()) order.push_back(child->name());
  // Children are ordered by folded name: alpha comes before Beta although Beta was first in the
  // file. The last name arrives as UTF-8 and is held as Windows-1252.
  EXPECT_EQ(order, (std::vector<std::string>{"alpha", "Beta", "Gamma", "\xE9t\xE9"}));
  // The key was written as Soft, SOFT and soft; the first spelling is kept.
  EXPECT_EQ(soft->name(), "Soft");
  EXPECT_NE(Key(*layer, "HKLM\\SOFT\\\xC9T\xC9"), nullptr);  // é folds to É
  const RegNode* beta = Key(*layer, "HKLM\\soft\\beta");
  // "Name" and "NAME" are one value, and the later line replaces the data.
  ASSERT_EQ(beta->values().size(), 1u);
  EXPECT_EQ(beta->values()[0].data, std::string("2\0", 2));
}

TEST(RegistryText, KeyDeletionInTheSameFileDropsWhatCameBefore) {
  auto layer = Parse(
      "Windows Registry Editor Version 5.00\n[HKLM\\A\\B]\n\"x\"=\"1\"\n[-HKLM\\A]\n[HKLM\\A]\n\"y\"=\"2\"\n");
  const RegNode* a = Key(*layer, "HKLM\\A");
  // Both marks are set: the deletion still has to hide the key in lower layers, while the section
  // after it makes the key exist again with only "y". B, read before the deletion, is gone.
  EXPECT_TRUE(a->erase_below());
  EXPECT_TRUE(a->present());
  EXPECT_EQ(a->FindChild("B"), nullptr);
  EXPECT_NE(a->FindValue("y"), nullptr);
}

TEST(RegistryText, MalformedLinesNameTheLine) {
  struct Case {
    const char* text;
    int line;
    const char* words;
  } cases[] = {
      {"REGEDIT4\n", 1, "does not begin"},
      {"Windows Registry Editor Version 5.00\n\n[HKLM\\A\n", 3, "']'"},
      {"Windows Registry Editor Version 5.00\n[HKXX\\A]\n", 2, "unknown root"},
      {"Windows Registry Editor Version 5.00\n[HKLM\\\\A]\n", 2, "empty key name"},
      {"Windows Registry Editor Version 5.00\n\"x\"=\"1\"\n", 2, "outside a key"},
      {"Windows Registry Editor Version 5.00\n[-HKLM\\A]\n\"x\"=\"1\"\n", 3, "outside a key"},
      {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"x\"=dword:123456789\n", 3, "dword"},
      {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"x\"=hex:01,\\\n  0g\n", 3, "hex data"},
      {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"x\"=hex(1):41\n", 3, "even number"},
      {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"x\"=\"a\\tb\"\n", 3, "backslash"},
      {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"x\"=\"open\n", 3, "not closed"},
      {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"x\"=\"a\" b\n", 3, "after the closing"},
      {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"x\" \"a\"\n", 3, "'='"},
      {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"x\"=sz:a\n", 3, "unknown value data"},
      {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"x\"=hex:01,\\\n", 3, "ends inside"},
      {"Windows Registry Editor Version 5.00\n[HKLM\\A]\nstray\n", 3, "must be a key"},
      // Windows-1252 bytes in a file without a byte order mark, in a value and in a key
      {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"x\"=\"caf\xE9\"\n", 3, "not UTF-8"},
      {"Windows Registry Editor Version 5.00\n\n[HKLM\\Caf\xE9]\n", 3, "not UTF-8"},
  };
  for (const Case& c : cases) {
    RegNode layer;
    RegParseError error;
    EXPECT_FALSE(ParseRegText(c.text, layer, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    // Only a piece of the message is compared, so the rest of the wording is free to change.
    EXPECT_NE(error.message.find(c.words), std::string::npos) << c.text << " -> " << error.message;
  }
}

// A key path as a .reg file writes it: HKEY_LOCAL_MACHINE and `depth` names below it.
std::string DeepPath(size_t depth, const std::string& name) {
  std::string path = "HKEY_LOCAL_MACHINE";
  // The root is not counted: DeepPath(2, "k") is HKEY_LOCAL_MACHINE\k\k.
  for (size_t i = 0; i < depth; ++i) path += "\\" + name;
  return path;
}

TEST(RegistryText, KeysBeyondTheRegistryLimitsNameTheLine) {
  // Each limit is tried at its last allowed value and one above it: 512 levels pass and 513 fail,
  // 255 characters pass and 256 fail. A path of 200000 levels must give an ordinary error too,
  // also in a deletion line.
  struct Case {
    std::string key_line;
    const char* words;  // null: read
  } cases[] = {
      {"[" + DeepPath(kMaxRegKeyDepth, "k") + "]", nullptr},
      {"[" + DeepPath(3, std::string(kMaxRegKeyNameLength, 'n')) + "]", nullptr},
      {"[" + DeepPath(kMaxRegKeyDepth + 1, "k") + "]", "the key is 513 levels deep"},
      {"[" + DeepPath(200000, "a") + "]", "the key is 200000 levels deep"},
      {"[-" + DeepPath(200000, "a") + "]", "the key is 200000 levels deep"},
      {"[" + DeepPath(2, std::string(kMaxRegKeyNameLength + 1, 'n')) + "]", "is 256 characters long"},
  };
  for (const Case& c : cases) {
    RegNode layer;
    RegParseError error;
    bool read = ParseRegText("Windows Registry Editor Version 5.00\n\n" + c.key_line + "\n\"v\"=\"x\"\n", layer, error);
    EXPECT_EQ(read, c.words == nullptr) << c.key_line.substr(0, 60);
    if (!c.words) continue;
    EXPECT_EQ(error.line, 3);
    EXPECT_NE(error.message.find(c.words), std::string::npos) << error.message;
    EXPECT_LT(error.message.size(), 200u) << "the message does not repeat the whole key";
  }
}

// The deepest keys a file may hold are written and read back as they were;
// the writer walks a tree of any depth without recursion.
TEST(RegistryText, DeepTreesAreWrittenAndReadBack) {
  RegNode deepest;
  RegNode* node = &deepest;
  // Level 0 is the root, so the loop makes kMaxRegKeyDepth keys below it, the most a file may
  // hold.
  for (size_t level = 0; level <= kMaxRegKeyDepth; ++level) {
    node = &node->Child(level == 0 ? "HKEY_LOCAL_MACHINE" : "k" + std::to_string(level));
    node->set_present(true);
    // The first four bytes of the counter are its low half on a little-endian machine, so each
    // level has a value of its own and a misplaced one is noticed.
    node->SetValue({"level", kRegDword, std::string(reinterpret_cast<const char*>(&level), 4)});
  }
  ExpectSameLayer(*Parse(FormatRegText(deepest)), deepest);

  RegNode deeper;
  node = &deeper.Child("HKEY_LOCAL_MACHINE");
  // This tree is far deeper than the parser accepts, so it is only formatted and not read back.
  for (int level = 0; level < 100000; ++level) node = &node->Child("a");
  node->set_present(true);
  std::string text = FormatRegText(deeper);
  // Only the last node is marked present. The 100000 nodes above it just lead there and get no
  // section of their own.
  EXPECT_EQ(text, "Windows Registry Editor Version 5.00\n\n[" + DeepPath(100000, "a") + "]\n\n");
}

TEST(RegistryText, EmptyFileIsAnEmptyLayer) {
  // Text with nothing but blanks needs no header, although any other first line without one is an
  // error.
  for (const char* text : {"", "  \n\n"}) {
    RegNode layer;
    RegParseError error;
    EXPECT_TRUE(ParseRegText(text, layer, error));
    EXPECT_TRUE(layer.children().empty());
  }
}

TEST(RegistryText, StringDataGetsItsTerminators) {
  auto layer = Parse(
      "Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"sz\"=hex(1):41,00\n\"multi\"=hex(7):61,00\n"
      "\"empty\"=hex(7):\n");
  const RegNode* a = Key(*layer, "HKLM\\A");
  // Each hex item pair is one UTF-16 unit, so 41,00 is "A", and the parser adds the missing NUL.
  EXPECT_EQ(a->FindValue("sz")->data, std::string("A\0", 2));
  // A list needs a NUL after its last string and one more to end the list, so "a" becomes three
  // bytes, and an empty list becomes two.
  EXPECT_EQ(a->FindValue("multi")->data, std::string("a\0\0", 3));
  EXPECT_EQ(a->FindValue("empty")->data, std::string("\0\0", 2));
}

TEST(RegistryText, ReadsTheReadableFormsOfHandWrittenFiles) {
  auto layer = Parse(
      "Windows Registry Editor Version 5.00\n[HKLM\\A]\n"
      "\"mounts\"=multi_sz:\"\\\\\\\\fs1\\\\data\", \"b\"\n"
      "\"none\"=multi_sz:\n"
      "\"path\"=expand_sz:\"%TEMP%\\\\x\"\n");
  const RegNode* a = Key(*layer, "HKLM\\A");
  EXPECT_EQ(a->FindValue("mounts")->type, kRegMultiSz);
  // The first path has 10 characters, and with its NUL, "b", its NUL and the closing NUL that
  // makes 14 bytes.
  EXPECT_EQ(a->FindValue("mounts")->data, std::string("\\\\fs1\\data\0b\0\0", 14));
  EXPECT_EQ(a->FindValue("none")->data, std::string("\0\0", 2));
  EXPECT_EQ(a->FindValue("path")->type, kRegExpandSz);
  EXPECT_EQ(a->FindValue("path")->data, std::string("%TEMP%\\x\0", 9));
  // The writer writes them in the Windows form.
  EXPECT_NE(FormatRegText(*layer).find("\"path\"=hex(2):25,00,54,00"), std::string::npos);

  // An empty item is refused because a NUL directly after another NUL marks the end of the list.
  // expand_sz takes exactly one string, while multi_sz may have none.
  struct Case {
    const char* data;
    const char* words;
  } errors[] = {
      {"multi_sz:\"a\",", "after ','"},   {"multi_sz:\"a\" \"b\"", "','"},
      {"multi_sz:\"a\",\"\"", "cannot be empty"}, {"expand_sz:", "needs a quoted string"},
      {"expand_sz:\"a\",\"b\"", "after the closing"}, {"multi_sz:a", "quoted string expected"},
  };
  for (const Case& c : errors) {
    RegNode bad;
    RegParseError error;
    EXPECT_FALSE(ParseRegText(std::string("Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"x\"=") + c.data, bad, error))
        << c.data;
    EXPECT_NE(error.message.find(c.words), std::string::npos) << c.data << " -> " << error.message;
  }
}

TEST(RegistryText, WriterPicksTheReadableFormWhereItIsExact) {
  // Each form depends on the data as well as the type. A string without its NUL and a dword of one
  // byte do not fit the plain forms, so they fall back to hex(1) and hex(4). The four bytes 1, 2,
  // 3, 4 are printed as 04030201, since the low byte is stored first. Text in hex is widened to
  // two bytes per character.
  struct Case {
    RegValue value;
    const char* line;
  } cases[] = {
      {{"a", kRegSz, std::string("x\0", 2)}, "\"a\"=\"x\""},
      {{"", kRegSz, std::string("x\0", 2)}, "@=\"x\""},
      {{"q\"\\", kRegSz, std::string("\\\0", 2)}, "\"q\\\"\\\\\"=\"\\\\\""},
      {{"no nul", kRegSz, "x"}, "\"no nul\"=hex(1):78,00"},
      {{"d", kRegDword, Bytes({1, 2, 3, 4})}, "\"d\"=dword:04030201"},
      {{"short dword", kRegDword, Bytes({1})}, "\"short dword\"=hex(4):01"},
      {{"m", kRegMultiSz, std::string("x\0\0", 3)}, "\"m\"=hex(7):78,00,00,00,00,00"},
      {{"gone", kRegNone, "", true}, "\"gone\"=-"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatRegValue(c.value), c.line);
}

TEST(RegistryText, HexListsAreWrappedAsRegeditWrapsThemAndReadEitherWay) {
  std::string bytes;
  for (int i = 0; i < 60; ++i) bytes.push_back(static_cast<char>(i));
  // regedit: "xx," items, a backslash and a line break once a line passes 76
  // columns, continuation lines indented by two blanks.
  const std::string wrapped =
      "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
      "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\\n"
      "  2f,30,31,32,33,34,35,36,37,38,39,3a,3b";
  // The first line holds 22 items: the prefix takes 11 columns, 21 items bring it to 74, and the
  // next to 77, which is past 76. Continuation lines start at column 2 and so take 25.
  EXPECT_EQ(FormatRegValue({"Long", kRegBinary, bytes}), wrapped);
  EXPECT_EQ(FormatRegValue({"d", kRegDword, Bytes({0xef, 0xbe, 0xad, 0xde})}), "\"d\"=dword:deadbeef");

  std::string one_line = "\"Long\"=hex:";
  // Upper-case digits on one long line, unlike the writer's own output: 59 gives "3B", from 59 /
  // 16 = 3 and 59 % 16 = 11.
  for (int i = 0; i < 60; ++i) one_line += (i ? "," : "") + std::string(1, "0123456789ABCDEF"[i / 16]) + "0123456789ABCDEF"[i % 16];
  for (const std::string& line : {wrapped, one_line}) {
    // The value after the list shows that the parser stops at the right line and does not take the
    // next entry as more data.
    auto layer = Parse("Windows Registry Editor Version 5.00\r\n[HKLM\\A]\r\n" + line + "\r\n\"after\"=dword:0000002A\r\n");
    const RegNode* a = Key(*layer, "HKLM\\A");
    EXPECT_EQ(a->FindValue("Long")->data, bytes) << line;
    EXPECT_EQ(a->FindValue("after")->data, Bytes({0x2a, 0, 0, 0})) << line;
  }
}

TEST(RegistryText, PathsSplitWithLongRootNames) {
  std::vector<std::string> names;
  std::string error;
  // The short root name is accepted in any case and replaced by the long one, so paths that mean
  // the same key compare equal.
  ASSERT_TRUE(SplitRegistryPath("hklm\\SOFTWARE\\X", names, error));
  EXPECT_EQ(names, (std::vector<std::string>{"HKEY_LOCAL_MACHINE", "SOFTWARE", "X"}));
  EXPECT_EQ(JoinRegistryPath(names), "HKEY_LOCAL_MACHINE\\SOFTWARE\\X");
  // A trailing backslash leaves an empty name at the end, which is no valid key, and an empty path
  // has no root.
  EXPECT_FALSE(SplitRegistryPath("HKLM\\X\\", names, error));
  EXPECT_FALSE(SplitRegistryPath("", names, error));
}

}  // namespace
}  // namespace platform
