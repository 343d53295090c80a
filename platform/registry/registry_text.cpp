/*
 * Turns .reg text into a tree of registry nodes and writes such a tree back as text. Reading
 * decodes the whole input to UTF-8, then goes line by line: a key line selects a node, and the
 * value lines after it store into that node, a hex list pulling in more lines from the same
 * position. Names and string data are held in code page 1252, string data with its terminating
 * NULs, so both directions convert on the way through. Writing walks the tree depth first and uses
 * the hex form where the quoted or dword form cannot carry the data exactly.
 */
#include "platform/registry/registry_text.h"

#include <cstdio>

#include "platform/text/codepage.h"

namespace platform {
namespace {

struct RootName {
  const char* long_name;
  const char* short_name;
};
// Both columns must be upper case, because SplitRegistryPath compares them with an already folded
// name. The long name is the one that gets stored.
constexpr RootName kRoots[] = {
    {"HKEY_CLASSES_ROOT", "HKCR"}, {"HKEY_CURRENT_USER", "HKCU"},     {"HKEY_LOCAL_MACHINE", "HKLM"},
    {"HKEY_USERS", "HKU"},         {"HKEY_CURRENT_CONFIG", "HKCC"},
};

// The result is a view into the caller's text and lives no longer than it. '\r' is cut at the end
// alone, which lets files with CRLF line ends pass through a splitter that looks for '\n'.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A hexadecimal number of 1 to `max_digits` digits filling the whole text.
bool ParseHexNumber(std::string_view text, int max_digits, uint64_t& number) {
  // The digit limit is what keeps the sum from overflowing: up to 16 digits fit in 64 bits. An
  // empty text is no number.
  if (text.empty() || text.size() > static_cast<size_t>(max_digits)) return false;
  number = 0;
  for (char c : text) {
    int digit = HexDigit(c);
    // `number` may hold a partial result here, so a caller may use it only after a true return.
    if (digit < 0) return false;
    number = number * 16 + static_cast<uint64_t>(digit);
  }
  return true;
}

// UTF-16LE bytes (an odd last byte is ignored) in a code page.
std::string FromUtf16LeBytes(std::string_view bytes, uint32_t code_page) {
  std::u16string wide;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The casts to unsigned char come before the widening: the bytes E9 00 must give 0x00E9, while
    // a sign-extended E9 would set the whole upper half and give 0xFFE9.
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  std::string text;
  Utf16ToCodePage(wide, code_page, text);
  return text;
}

// The whole file as UTF-8 text.
std::string DecodeFile(std::string_view bytes) {
  // The mark is removed in both branches; left in place it would become part of the first line,
  // which must equal the header exactly.
  if (bytes.starts_with("\xFF\xFE")) return FromUtf16LeBytes(bytes.substr(2), kCodePageUtf8);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return std::string(bytes);
}

// The counterpart of FromUtf16LeBytes for writing string data as hex: low byte first, so 'A'
// becomes 41 00. Terminating NULs in the input are converted like other characters.
std::string Utf16LeBytes(std::string_view cp1252) {
  std::u16string wide;
  CodePageToUtf16(cp1252, kCodePage1252, wide);
  std::string bytes;
  bytes.reserve(wide.size() * 2);
  for (char16_t ch : wide) {
    bytes.push_back(static_cast<char>(ch & 0xFF));
    bytes.push_back(static_cast<char>(ch >> 8));
  }
  return bytes;
}

// String data as the 8-bit calls hand it out: terminated, and a list ends in
// an empty string.
void TerminateStringData(uint32_t type, std::string& data) {
  if (data.empty() || data.back() != '\0') data.push_back('\0');
  // The size test covers an empty list, whose data is a single NUL after the line above and
  // becomes two. A list holding "a" grows from "a" to "a\0\0"; data that already ends in two NULs
  // stays as it is.
  if (type == kRegMultiSz && (data.size() < 2 || data[data.size() - 2] != '\0')) data.push_back('\0');
}

// A one-pass reader that fills a layer owned by the caller. The line methods return false once
// Fail has recorded the error, and Run stops at the first one; what was stored until then stays in
// the layer.
class Parser {
 public:
  Parser(RegNode& layer, RegParseError& error) : layer_(layer), error_(error) {}

  bool Run(const std::string& text) {
    size_t pos = 0;
    bool header_seen = false;
    while (pos < text.size()) {
      std::string_view line = NextLine(text, pos);
      std::string_view trimmed = TrimBlanks(line);
      if (trimmed.empty()) continue;
      // Read as UTF-8, a line in another encoding (a Windows "ANSI" file)
      // would lose its non-ASCII characters to '?' without a word.
      if (!IsValidUtf8(line)) {
        return Fail("the line is not UTF-8 text: save the file as UTF-8, or as UTF-16LE with a byte order mark "
                    "as regedit writes it");
      }
      if (!header_seen) {
        // The first line that is not blank must be the header, so even a comment ahead of it is
        // refused. A text of blank lines never gets here and succeeds with nothing read.
        if (trimmed != kRegFileHeader) return Fail("the file does not begin with \"" + std::string(kRegFileHeader) + "\"");
        header_seen = true;
        continue;
      }
      if (trimmed.front() == ';') continue;
      // ValueLine gets the text and position as well, because a hex list may consume the lines
      // that follow; the loop then resumes after them.
      bool ok = trimmed.front() == '[' ? KeyLine(trimmed) : ValueLine(trimmed, text, pos);
      if (!ok) return false;
    }
    return true;
  }

 private:
  std::string_view NextLine(const std::string& text, size_t& pos) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    // Without a final '\n' this lands one past the end of the text, so callers must compare `pos`
    // with the size before calling again.
    pos = end + 1;
    ++line_;
    return line;
  }

  // The result is always false, which lets a caller report and leave in one statement. The line
  // recorded is the last one read, unless the caller has set line_ back.
  bool Fail(std::string message) {
    error_.line = line_;
    error_.message = std::move(message);
    return false;
  }

  bool KeyLine(std::string_view line) {
    if (line.back() != ']') return Fail("a key line must end in ']'");
    // The subtraction cannot wrap: the line starts with '[' and ends with ']', so it has at least
    // two characters. "[]" gives an empty path, which SplitRegistryPath refuses.
    std::string_view inside = line.substr(1, line.size() - 2);
    bool remove = !inside.empty() && inside.front() == '-';
    if (remove) inside.remove_prefix(1);
    std::vector<std::string> names;
    std::string message;
    if (!SplitRegistryPath(Utf8ToCp1252(inside), names, message)) return Fail(message);
    if (remove) {
      // The node is kept and marked rather than removed, since the deletion has to act on whatever
      // layer this one is later applied to. A later key line for the same path sets it present
      // again and leaves the erase mark, which means: delete first, then create.
      RegNode& node = layer_.Ensure(names);
      node.ClearValues();
      node.ClearChildren();
      node.set_present(false);
      node.set_erase_below(true);
      // The current key may have been this node or one in the subtree just cleared. Dropping the
      // pointer also makes value lines fail until another key line comes.
      key_ = nullptr;
      return true;
    }
    RegNode* node = &layer_;
    for (const std::string& name : names) {
      // The parents on the path become present too, as creating a key creates those above it.
      // ImpliedBySubkey relies on this when the text is written.
      node = &node->Child(name);
      node->set_present(true);
    }
    key_ = node;
    return true;
  }

  bool ValueLine(std::string_view line, const std::string& text, size_t& pos) {
    RegValue value;
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else if (line.front() == '"') {
      if (!QuotedString(line, value.name)) return false;
    } else {
      return Fail("a line must be a key in brackets, a value (\"name\"= or @=) or a comment (;)");
    }
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '=') return Fail("'=' expected after the value name");
    line = TrimBlanks(line.substr(1));
    if (!key_) return Fail("a value outside a key (no key line before it, or the key was deleted)");
    if (!ValueData(line, text, pos, value)) return false;
    // A name that occurs again under the same key, in whatever case, replaces the earlier value,
    // so the last line wins.
    key_->SetValue(std::move(value));
    return true;
  }

  // Reads a quoted string at the start of `line` (which it advances past it)
  // into the code page.
  bool QuotedString(std::string_view& line, std::string& out) {
    std::string utf8;
    // Starts at 1 because the caller has already seen the opening quote. Escapes are resolved on
    // the UTF-8 bytes, where '\\' and '"' cannot occur inside a multibyte character; the
    // conversion follows once the string is complete.
    size_t i = 1;
    for (; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\') {
        if (i + 1 >= line.size() || (line[i + 1] != '\\' && line[i + 1] != '"')) {
          return Fail("a backslash in a string must be doubled (\\\\) or escape a quote (\\\")");
        }
        ++i;
      }
      utf8.push_back(line[i]);
    }
    // Reaching the end means no unescaped quote was found: in "abc\" the last quote belongs to the
    // escape.
    if (i >= line.size()) return Fail("a string is not closed by '\"'");
    line.remove_prefix(i + 1);
    out = Utf8ToCp1252(utf8);
    return true;
  }

  bool ValueData(std::string_view data, const std::string& text, size_t& pos, RegValue& value) {
    if (data == "-") {
      value.deleted = true;
      return true;
    }
    if (!data.empty() && data.front() == '"') {
      if (!QuotedString(data, value.data)) return false;
      if (!TrimBlanks(data).empty()) return Fail("unexpected text after the closing '\"'");
      value.type = kRegSz;
      value.data.push_back('\0');
      return true;
    }
    if (data.starts_with("dword:")) {
      uint64_t number = 0;
      if (!ParseHexNumber(TrimBlanks(data.substr(6)), 8, number)) return Fail("dword: needs 1 to 8 hexadecimal digits");
      value.type = kRegDword;
      // Stored low byte first whatever the host's byte order: dword:00000102 becomes 02 01 00 00.
      // FormatRegValue reads it back the same way.
      for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
      return true;
    }
    // Covers both hex: and hex(n):, as HexData looks at what follows the three letters.
    if (data.starts_with("hex")) return HexData(data.substr(3), text, pos, value);
    if (data.starts_with("expand_sz:")) return ReadableStrings(data.substr(10), kRegExpandSz, value);
    if (data.starts_with("multi_sz:")) return ReadableStrings(data.substr(9), kRegMultiSz, value);
    return Fail("unknown value data (expected \"text\", dword:, hex:, hex(n):, expand_sz:, multi_sz: or -)");
  }

  // Our readable forms for hand-written files: expand_sz:"text" and
  // multi_sz:"a","b" (multi_sz: alone is the empty list).
  bool ReadableStrings(std::string_view rest, uint32_t type, RegValue& value) {
    value.type = type;
    rest = TrimBlanks(rest);
    while (!rest.empty()) {
      std::string text;
      if (rest.front() != '"') return Fail("a quoted string expected");
      if (!QuotedString(rest, text)) return false;
      if (type == kRegMultiSz && text.empty()) return Fail("the strings of a multi_sz cannot be empty (an empty string ends the list)");
      value.data += text;
      value.data.push_back('\0');
      rest = TrimBlanks(rest);
      // An expand_sz takes one string, so the loop ends here and anything left over is refused
      // below. For a multi_sz the loop goes on until the text is used up.
      if (rest.empty() || type == kRegExpandSz) break;
      if (rest.front() != ',') return Fail("',' expected between the strings of a multi_sz");
      rest = TrimBlanks(rest.substr(1));
      if (rest.empty()) return Fail("a quoted string expected after ','");
    }
    if (!rest.empty()) return Fail("unexpected text after the closing '\"'");
    // Each string read adds at least its NUL, so empty data means that no string was given;
    // expand_sz:"" is accepted.
    if (type == kRegExpandSz && value.data.empty()) return Fail("expand_sz: needs a quoted string");
    TerminateStringData(type, value.data);
    return true;
  }

  bool HexData(std::string_view rest, const std::string& text, size_t& pos, RegValue& value) {
    value.type = kRegBinary;
    if (!rest.empty() && rest.front() == '(') {
      size_t close = rest.find(')');
      uint64_t type = 0;
      // Up to eight digits are allowed, so the number fits the 32-bit type without loss. "hex():"
      // fails because an empty text is no number.
      if (close == std::string_view::npos || !ParseHexNumber(rest.substr(1, close - 1), 8, type)) {
        return Fail("hex(n): needs a hexadecimal type number");
      }
      value.type = static_cast<uint32_t>(type);
      rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != ':') return Fail("':' expected after hex");
    std::string list(TrimBlanks(rest.substr(1)));
    int start_line = line_;
    // The pieces are joined before they are split at commas. Trimming each piece brings a
    // backslash to the very end even when blanks or '\r' follow it, and takes off the indent of
    // continued lines.
    while (!list.empty() && list.back() == '\\') {
      list.pop_back();
      if (pos >= text.size()) return Fail("the file ends inside a continued hex list");
      list += TrimBlanks(NextLine(text, pos));
    }
    std::string bytes;
    size_t i = 0;
    while (i < list.size()) {
      size_t comma = list.find(',', i);
      if (comma == std::string::npos) comma = list.size();
      std::string_view item = TrimBlanks(std::string_view(list).substr(i, comma - i));
      uint64_t byte = 0;
      bool last = comma == list.size();
      // An empty item is tolerated at the very end alone, as in a list whose last comma is
      // followed by blanks; "01,,02" fails. An empty list skips the loop and gives data of length
      // zero.
      if (!(item.empty() && last) && !ParseHexNumber(item, 2, byte)) {
        // Reading continued lines has moved line_ on, so it goes back to the line where the list
        // began.
        line_ = start_line;
        return Fail("hex data must be bytes of two hexadecimal digits separated by commas");
      }
      if (!item.empty()) bytes.push_back(static_cast<char>(byte));
      i = comma + 1;
    }
    if (IsRegStringType(value.type)) {
      if (bytes.size() % 2 != 0) return Fail("string data in hex form must be UTF-16: an even number of bytes");
      // After the conversion the data has the same form as a quoted string: 61 00 00 00 becomes
      // "a" and one NUL.
      value.data = FromUtf16LeBytes(bytes, kCodePage1252);
      TerminateStringData(value.type, value.data);
    } else {
      value.data = std::move(bytes);
    }
    return true;
  }

  RegNode& layer_;
  RegParseError& error_;
  // The key that value lines store into; null before the first key line and after a deletion. The
  // node belongs to the layer.
  RegNode* key_ = nullptr;
  int line_ = 0;
};

std::string QuoteName(std::string_view cp1252) {
  std::string out = "\"";
  for (char c : Cp1252ToUtf8(cp1252)) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// A REG_SZ that the quoted form carries exactly: one terminating NUL and no
// other, and no line breaks (a quoted string is one line).
bool FitsQuotedForm(const std::string& data) {
  if (data.empty() || data.back() != '\0') return false;
  std::string_view text(data.data(), data.size() - 1);
  // The length is passed because the set itself starts with a NUL; read as a C string it would be
  // empty and match nothing.
  return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

// regedit's layout: bytes as "xx," with a continuation after about 80 columns.
void AppendHexList(std::string& out, size_t column, std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    char item[4];
    snprintf(item, sizeof item, "%02x", static_cast<unsigned char>(bytes[i]));
    out += item;
    column += 2;
    if (i + 1 < bytes.size()) {
      out.push_back(',');
      ++column;
      // With a 4-column name part and "hex:" the list starts at column 8, so 23 bytes and their
      // commas reach 77 and the line breaks. Continued lines start at 2 and take 25 bytes. The
      // last byte has no comma, so a list never ends in a continuation.
      if (column > 76) {
        out += "\\\n  ";
        column = 2;
      }
    }
  }
}

// A key without values whose subkey is written needs no line of its own: the
// subkey's line creates it.
bool ImpliedBySubkey(const RegNode& node) {
  if (!node.values().empty()) return false;
  for (const auto& [folded, child] : node.children()) {
    if (child->present()) return true;
  }
  return false;
}

void AppendKeyLines(std::string& out, const RegNode& node, const std::string& path) {
  // The deletion goes first: read back in the other order, it would wipe the key just written.
  if (node.erase_below()) out += "[-" + Cp1252ToUtf8(path) + "]\n\n";
  if (node.present() && !ImpliedBySubkey(node)) {
    out += "[" + Cp1252ToUtf8(path) + "]\n";
    for (const RegValue& value : node.values()) out += FormatRegValue(value) + "\n";
    out += "\n";
  }
}

// The key and all below it, depth first. One path is grown and cut back as
// the walk goes down and up, so the walk holds one path, not one per level.
void AppendKey(std::string& out, const RegNode& key, std::string path) {
  struct Level {
    const RegNode* node;
    std::map<std::string, std::unique_ptr<RegNode>>::const_iterator next_child;
    size_t path_length;
  };
  AppendKeyLines(out, key, path);
  std::vector<Level> levels = {{&key, key.children().begin(), path.size()}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next_child == level.node->children().end()) {
      levels.pop_back();
      continue;
    }
    // The iterator moves on before the child's level is pushed, because the push may reallocate
    // `levels` and leave `level` dangling. The child itself is held by its parent and stays put.
    const RegNode& child = *(level.next_child++)->second;
    // Cuts off whatever an earlier sibling's subtree left: after A\B\C, the next child of A starts
    // again from the path of A.
    path.resize(level.path_length);
    path += "\\" + child.name();
    AppendKeyLines(out, child, path);
    levels.push_back({&child, child.children().begin(), path.size()});
  }
}

}  // namespace

bool SplitRegistryPath(std::string_view path, std::vector<std::string>& names, std::string& error) {
  names.clear();
  size_t start = 0;
  while (true) {
    size_t end = path.find('\\', start);
    std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Catches an empty path and a leading, doubled or trailing backslash. `names` then holds the
    // parts before it and is not to be used.
    if (name.empty()) {
      error = "empty key name in \"" + std::string(path) + "\"";
      return false;
    }
    names.emplace_back(name);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string root = FoldRegistryName(names.front());
  for (const RootName& known : kRoots) {
    if (root == known.long_name || root == known.short_name) {
      // "hklm\Software" becomes HKEY_LOCAL_MACHINE and Software: the root gets one spelling, so
      // both forms lead to the same node, while the other names keep their case.
      names.front() = known.long_name;
      return CheckRegistryPath(names, error);
    }
  }
  error = "unknown root key \"" + names.front() + "\"";
  return false;
}

std::string JoinRegistryPath(const std::vector<std::string>& names) {
  std::string path;
  for (const std::string& name : names) {
    if (!path.empty()) path.push_back('\\');
    path += name;
  }
  return path;
}

bool ParseRegText(std::string_view bytes, RegNode& layer, RegParseError& error) {
  return Parser(layer, error).Run(DecodeFile(bytes));
}

std::string FormatRegValue(const RegValue& value) {
  std::string line = value.name.empty() ? "@" : QuoteName(value.name);
  line.push_back('=');
  if (value.deleted) return line + "-";
  // A string with an inner NUL, a line break or no terminator falls through to the hex form, which
  // keeps its bytes.
  if (value.type == kRegSz && FitsQuotedForm(value.data)) {
    return line + QuoteName(std::string_view(value.data.data(), value.data.size() - 1));
  }
  // Dword data of another length cannot be written as eight digits and also goes out as hex.
  if (value.type == kRegDword && value.data.size() == 4) {
    uint32_t number = 0;
    for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(value.data[i]);
    char text[16];
    snprintf(text, sizeof text, "dword:%08x", number);
    return line + text;
  }
  char prefix[24];
  if (value.type == kRegBinary) {
    snprintf(prefix, sizeof prefix, "hex:");
  } else {
    snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
  }
  line += prefix;
  // The column starts at the length of the line so far, so a long value name makes the first row
  // of bytes shorter.
  AppendHexList(line, line.size(), IsRegStringType(value.type) ? Utf16LeBytes(value.data) : value.data);
  return line;
}

std::string FormatRegKeyTree(const RegNode& key, const std::string& path) {
  std::string out = std::string(kRegFileHeader) + "\n\n";
  AppendKey(out, key, path);
  return out;
}

std::string FormatRegText(const RegNode& layer) {
  std::string out = std::string(kRegFileHeader) + "\n\n";
  for (const auto& [folded, root] : layer.children()) AppendKey(out, *root, root->name());
  return out;
}

}  // namespace platform
