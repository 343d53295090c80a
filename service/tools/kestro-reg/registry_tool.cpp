/*
 * Runs one registry command per call, from the command line to an exit status: 0 for success, 1
 * for a failure, 2 for wrong usage. Run reads the leading options, opens the store on the
 * resulting paths and passes the remaining arguments to the command's method. Reading commands
 * work on a snapshot, while writing ones go to the store and turn its code into a status through
 * WriteResult. Arguments are taken as UTF-8 and converted to the system code page for the store;
 * values are passed through the secret-hiding functions before they are shown.
 */
#include "service/tools/kestro-reg/registry_tool.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/registry/product_policy.h"
#include "engine/foundation/registry/secret_scramble.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/text/codepage.h"
#include "platform/base/last_error.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/registry_text.h"
#include "service/tools/kestro-reg/secret_display.h"

namespace {

using platform::RegNode;
using platform::RegValue;

constexpr const char* kUsage =
    "usage: kestro-reg [--config FILE] [--state FILE] COMMAND ...\n"
    "  get KEY [NAME]         the data of a value (without NAME: the key's values)\n"
    "  set KEY NAME [--type sz|expand_sz|dword|qword|multi_sz|binary] DATA...\n"
    "                         multi_sz takes one argument per string, binary hex bytes\n"
    "  delete KEY [NAME]      a value, or the key with everything below it\n"
    "  enum KEY               the subkeys (ending in \\), then the values\n"
    "  export [KEY]           .reg text of KEY and below (of everything without KEY)\n"
    "  import FILE            apply a .reg file, deletions included (- reads standard input)\n"
    "  watch KEY [--count N]  a line for each change below KEY\n"
    "  scramble               the \"&[...]\" form of a secret read from standard input\n"
    "Writes go to the state file (--state, KESTRO_REGISTRY_STATE, /var/lib/kestro/registry.reg);\n"
    "the admin file (--config, KESTRO_REGISTRY_CONFIG, /etc/kestro/registry.reg) is only read.\n"
    "\"@\" names the default value. Secrets are never shown in the clear: a password stored plain\n"
    "is shown scrambled (\"&[...]\", which every reader takes), one in a URL as \"***\".\n";

// The commands rely on store_, which is empty until Run has read the options, so they may be
// reached only through Run.
class Tool {
 public:
  Tool(FILE* in, FILE* out, FILE* err) : in_(in), out_(out), err_(err) {}

  int Run(std::vector<std::string> args) {
    platform::RegistryPaths paths = ProductRegistryPaths();
    // Options count only before the command; from the first other word on, everything belongs to
    // the command. Given twice, the later option wins.
    while (!args.empty() && (args[0] == "--config" || args[0] == "--state")) {
      if (args.size() < 2) return Usage();
      if (args[0] == "--config") {
        paths.config = args[1];
        // An explicit file replaces the default directory as well, so the default's config_dir
        // does not carry over to a run with --config.
        paths.config_dir.clear();
      } else {
        paths.state = args[1];
      }
      args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) return Usage();
    std::string command = args[0];
    args.erase(args.begin());
    // Opened only now, because the options above decide the paths.
    store_.emplace(paths);
    store_->SetErrorReporter([this](const std::string& message) { fprintf(err_, "kestro-reg: %s\n", message.c_str()); });
    // Secrets are scrambled with the key material of the store this command
    // works on (--config, --state), which need not be the one the environment names.
    platform::RegistryStore::SetDefault(&*store_);
    // Withdraws the default on every return below. store_ dies with the Tool, and the global
    // pointer must not outlast it.
    struct RestoreDefault {
      ~RestoreDefault() { platform::RegistryStore::SetDefault(nullptr); }
    } restore;
    if (command == "scramble") return args.empty() ? Scramble() : Usage();
    if (command == "get") return Get(args);
    if (command == "set") return Set(args);
    if (command == "delete") return Delete(args);
    if (command == "enum") return Enum(args);
    if (command == "export") return Export(args);
    if (command == "import") return Import(args);
    if (command == "watch") return Watch(args);
    return Usage();
  }

 private:
  // The text goes to the error stream, so that a script reading the output never takes it for
  // data.
  int Usage() {
    fputs(kUsage, err_);
    return 2;
  }

  int Fail(const std::string& message) {
    fprintf(err_, "kestro-reg: %s\n", message.c_str());
    return 1;
  }

  // Fail for functions that return a bool: the message is printed and the caller can return the
  // result directly.
  bool Reject(const std::string& message) {
    Fail(message);
    return false;
  }

  // For text in the system code page, as the store holds it. Messages that repeat an argument do
  // not pass through here, since arguments are UTF-8 already.
  void Print(std::string_view cp1252) { fputs(platform::Cp1252ToUtf8(cp1252).c_str(), out_); }

  // A key argument as its names; false (with a message) when malformed.
  bool KeyPath(const std::string& arg, std::vector<std::string>& names) {
    std::string error;
    // Converted first, so that the names are in the same code page as those in the store.
    if (platform::SplitRegistryPath(platform::Utf8ToCp1252(arg), names, error)) return true;
    Fail(error);
    return false;
  }

  // The default value has the empty name in the store; "@" stands for it only as the whole
  // argument.
  static std::string ValueName(const std::string& arg) { return arg == "@" ? "" : platform::Utf8ToCp1252(arg); }

  // The node returned belongs to snapshot_, which keeps it alive after this call. The next FindKey
  // replaces the snapshot, so a node from an earlier call must not be used after it.
  const RegNode* FindKey(const std::vector<std::string>& names) {
    snapshot_ = store_->Snapshot();
    return snapshot_->Find(names);
  }

  // `what` completes only the "no ..." message, for a key or value that does not exist. Other
  // codes are reported against the state file, the one that writes go to.
  int WriteResult(uint32_t code, const std::string& what) {
    if (code == platform::kErrorSuccess) return 0;
    if (code == platform::kErrorFileNotFound) return Fail("no " + what);
    return Fail("cannot write " + store_->paths().state + ": " + GetErrorText(code).str());
  }

  // The data of a value as text: strings as they are (one line per string of a
  // list), numbers in decimal, anything else as hex bytes.
  static std::string DataText(const RegValue& value) {
    const std::string& data = value.data;
    // c_str() ends the text at the first zero byte, which leaves out the stored terminator.
    if (value.type == platform::kRegSz || value.type == platform::kRegExpandSz) return data.c_str();
    if (value.type == platform::kRegMultiSz) {
      std::string text;
      for (size_t start = 0; start < data.size() && data[start] != '\0'; start = data.find('\0', start) + 1) {
        text += data.c_str() + start;
        text += '\n';
      }
      // Drops the line feed after the last string, because Get adds its own.
      if (!text.empty()) text.pop_back();
      return text;
    }
    // A number whose data has the wrong length is not interpreted: it falls through to the hex
    // form, which shows the bytes as they are.
    if ((value.type == platform::kRegDword && data.size() == 4) || (value.type == platform::kRegQword && data.size() == 8)) {
      uint64_t number = 0;
      // The lowest byte is stored first, so the loop runs from the back: 10 27 00 00 becomes
      // 0x2710, printed as 10000.
      for (size_t i = data.size(); i-- > 0;) number = (number << 8) | static_cast<unsigned char>(data[i]);
      return std::to_string(number);
    }
    std::string hex;
    for (unsigned char c : data) {
      // Room for two digits, the comma and the terminating zero.
      char byte[4];
      snprintf(byte, sizeof byte, "%02x,", c);
      hex += byte;
    }
    if (!hex.empty()) hex.pop_back();
    return hex;
  }

  // The values of a key in .reg form, secrets hidden.
  void PrintValues(const RegNode& key) {
    for (const RegValue& value : key.values()) {
      fprintf(out_, "%s\n", platform::FormatRegValue(SecretHidden(value)).c_str());
    }
  }

  // Without a name the values come out in .reg form with names and types; with one, only the data
  // is printed, as a script would use it.
  int Get(const std::vector<std::string>& args) {
    std::vector<std::string> names;
    if (args.empty() || args.size() > 2) return Usage();
    if (!KeyPath(args[0], names)) return 1;
    const RegNode* key = FindKey(names);
    if (!key) return Fail("no key " + args[0]);
    if (args.size() == 1) {
      PrintValues(*key);
      return 0;
    }
    const RegValue* value = key->FindValue(ValueName(args[1]));
    if (!value) return Fail("no value \"" + args[1] + "\" under " + args[0]);
    // Hidden before it becomes text, so the plain secret never gets into the output string.
    Print(DataText(SecretHidden(*value)) + "\n");
    return 0;
  }

  static bool ParseNumber(const std::string& text, uint64_t max, uint64_t& number) {
    // strtoull accepts a minus sign and wraps: "-1" would come out as 18446744073709551615 and
    // pass as a qword.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    char* end = nullptr;
    // strtoull reports overflow through errno but does not clear it on success, so an old error
    // would make a good number fail.
    errno = 0;
    unsigned long long parsed = strtoull(text.c_str(), &end, 0);
    // `end` must have reached the end of the text, which refuses "12x"; `max` refuses 4294967296
    // for a dword.
    if (errno != 0 || *end != '\0' || parsed > max) return false;
    number = parsed;
    return true;
  }

  static bool ParseHexBytes(const std::string& text, std::string& bytes) {
    std::string digits;
    for (char c : text) {
      // Separators are dropped before the digits are paired, so "01,ff,20" and "01ff20" give the
      // same three bytes.
      if (c == ',' || c == ' ') continue;
      if (!isxdigit(static_cast<unsigned char>(c))) return false;
      digits.push_back(c);
    }
    // Checked before the first byte is appended, so refused text leaves `bytes` untouched.
    if (digits.size() % 2 != 0) return false;
    for (size_t i = 0; i < digits.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return true;
  }

  // The value that `set` stores; false (with a message) for data the type cannot take.
  bool MakeValue(const std::string& type, const std::vector<std::string>& data, RegValue& value) {
    // For the types that take a single argument. When it returns nothing the message is already
    // printed, so callers just return false.
    auto one = [&]() -> std::optional<std::string> {
      if (data.size() != 1) {
        Reject(type + " takes exactly one data argument");
        return std::nullopt;
      }
      return data[0];
    };
    if (type == "sz" || type == "expand_sz") {
      auto text = one();
      if (!text) return false;
      value.type = type == "sz" ? platform::kRegSz : platform::kRegExpandSz;
      // The terminator is part of the stored data: "abc" takes four bytes.
      value.data = platform::Utf8ToCp1252(*text) + '\0';
      return true;
    }
    if (type == "multi_sz") {
      value.type = platform::kRegMultiSz;
      for (const std::string& text : data) {
        if (text.empty()) return Reject("the strings of a multi_sz cannot be empty (an empty string ends the list)");
        value.data += platform::Utf8ToCp1252(text) + '\0';
      }
      // Each string ends in a zero byte and the list in one more: "a" and "bc" are stored as a, 0,
      // b, c, 0, 0. With no strings at all, two zero bytes are written.
      value.data += '\0';
      if (data.empty()) value.data += '\0';
      return true;
    }
    if (type == "dword" || type == "qword") {
      auto text = one();
      uint64_t number = 0;
      if (!text) return false;
      bool dword = type == "dword";
      if (!ParseNumber(*text, dword ? 0xFFFFFFFFULL : ~0ULL, number)) {
        return Reject("\"" + *text + "\" is no " + type + " (decimal, or hexadecimal after 0x)");
      }
      value.type = dword ? platform::kRegDword : platform::kRegQword;
      // Lowest byte first, the order DataText reads back: 10000 becomes 10 27 00 00, with four
      // more zero bytes for a qword.
      for (int i = 0; i < (dword ? 4 : 8); ++i) value.data.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
      return true;
    }
    if (type == "binary") {
      auto text = one();
      if (!text) return false;
      value.type = platform::kRegBinary;
      if (!ParseHexBytes(*text, value.data)) return Reject("binary data must be hexadecimal bytes, like 01,ff,20");
      return true;
    }
    return Reject("unknown type \"" + type + "\" (sz, expand_sz, dword, qword, multi_sz or binary)");
  }

  int Set(std::vector<std::string> args) {
    std::string type = "sz";
    // The search starts after KEY and NAME, so a value may itself be named "--type". Only the
    // first occurrence is taken out; a second one stays as data.
    for (size_t i = 2; i < args.size(); ++i) {
      if (args[i] != "--type") continue;
      if (i + 1 >= args.size()) return Usage();
      type = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      break;
    }
    // Checked after the option is removed, so that only KEY, NAME and the data are counted.
    // Whether the data fits the type is left to MakeValue.
    if (args.size() < 2) return Usage();
    std::vector<std::string> names;
    if (!KeyPath(args[0], names)) return 1;
    RegValue value;
    value.name = ValueName(args[1]);
    if (!MakeValue(type, std::vector<std::string>(args.begin() + 2, args.end()), value)) return 1;
    return WriteResult(store_->SetValue(names, value), "key");
  }

  int Delete(const std::vector<std::string>& args) {
    std::vector<std::string> names;
    if (args.empty() || args.size() > 2) return Usage();
    if (!KeyPath(args[0], names)) return 1;
    // A path of a single name is a root key. It is refused here, before the store is asked, though
    // values directly under a root can still be deleted.
    if (args.size() == 1 && names.size() < 2) return Fail("a root key (" + args[0] + ") cannot be deleted");
    if (args.size() == 1) return WriteResult(store_->DeleteKey(names), "key " + args[0]);
    return WriteResult(store_->DeleteValue(names, ValueName(args[1])), "value \"" + args[1] + "\" under " + args[0]);
  }

  int Enum(const std::vector<std::string>& args) {
    std::vector<std::string> names;
    if (args.size() != 1) return Usage();
    if (!KeyPath(args[0], names)) return 1;
    const RegNode* key = FindKey(names);
    if (!key) return Fail("no key " + args[0]);
    // The backslash sets a subkey apart from the values printed after it.
    for (const auto& [folded, child] : key->children()) Print(child->name() + "\\\n");
    PrintValues(*key);
    return 0;
  }

  int Export(const std::vector<std::string>& args) {
    if (args.size() > 1) return Usage();
    if (args.empty()) {
      // The snapshot is shared and read-only, while HideSecrets changes the tree it is given, so
      // it gets a copy. The store keeps the real data.
      std::unique_ptr<RegNode> everything = store_->Snapshot()->Clone();
      HideSecrets(*everything);
      fputs(platform::FormatRegText(*everything).c_str(), out_);
      return 0;
    }
    std::vector<std::string> names;
    if (!KeyPath(args[0], names)) return 1;
    const RegNode* key = FindKey(names);
    if (!key) return Fail("no key " + args[0]);
    std::unique_ptr<RegNode> tree = key->Clone();
    HideSecrets(*tree);
    fputs(platform::FormatRegKeyTree(*tree, platform::JoinRegistryPath(names)).c_str(), out_);
    return 0;
  }

  std::string ReadAll(FILE* file) {
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    return bytes;
  }

  int Import(const std::vector<std::string>& args) {
    if (args.size() != 1) return Usage();
    std::string bytes;
    if (args[0] == "-") {
      bytes = ReadAll(in_);
    } else {
      FILE* file = fopen(args[0].c_str(), "rb");
      if (!file) return Fail("cannot read " + args[0] + ": " + strerror(errno));
      bytes = ReadAll(file);
      fclose(file);
    }
    RegNode layer;
    platform::RegParseError error;
    // The whole text is parsed into a separate tree before the store is touched, so a syntax error
    // on the last line still leaves the registry as it was.
    if (!platform::ParseRegText(bytes, layer, error)) {
      return Fail(args[0] + ": line " + std::to_string(error.line) + ": " + error.message + " (nothing imported)");
    }
    return WriteResult(store_->Import(layer), "key");
  }

  int Watch(std::vector<std::string> args) {
    // A negative count means watching without end; the loop below then never reaches its limit.
    long count = -1;
    if (args.size() == 3 && args[1] == "--count") {
      uint64_t number = 0;
      if (!ParseNumber(args[2], 1000000000, number) || number == 0) return Usage();
      count = static_cast<long>(number);
      // Leaves only KEY, so that the check below serves both forms. Anything else after KEY still
      // has the wrong number of arguments and ends in the usage text.
      args.resize(1);
    }
    std::vector<std::string> names;
    if (args.size() != 1) return Usage();
    if (!KeyPath(args[0], names)) return 1;
    // The watch is set up before the "watching" line appears, so a script that waits for that line
    // can make its change without missing the report.
    auto watch = store_->Watch(names, true, platform::kRegNotifyName | platform::kRegNotifyLastSet);
    fprintf(err_, "kestro-reg: watching %s\n", args[0].c_str());
    fflush(err_);
    for (long seen = 0; count < 0 || seen < count; ++seen) {
      watch->Wait(-1);
      fprintf(out_, "%s changed\n", args[0].c_str());
      // Output to a pipe is buffered; without the flush a reader would not see the change when it
      // happens.
      fflush(out_);
    }
    return 0;
  }

  // The secret from standard input: its first line, typed without echo at a terminal.
  std::string ReadSecret() {
    int fd = fileno(in_);
    termios saved;
    // True only if the settings were read, so `saved` is filled wherever it is restored below.
    bool terminal = isatty(fd) && tcgetattr(fd, &saved) == 0;
    if (terminal) {
      termios quiet = saved;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // TCSAFLUSH also discards what was typed before the echo went off, so such input does not
      // become part of the secret.
      tcsetattr(fd, TCSAFLUSH, &quiet);
      // The prompt goes to the error stream, which leaves the output with nothing but the
      // scrambled form.
      fputs("Secret: ", err_);
      fflush(err_);
    }
    std::string line;
    int c;
    while ((c = fgetc(in_)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    // Input with CR LF line ends would otherwise carry the carriage return into the secret.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (terminal) {
      tcsetattr(fd, TCSAFLUSH, &saved);
      // The user's Enter was not echoed, so the cursor still stands on the prompt's line.
      fputs("\n", err_);
    }
    return line;
  }

  int Scramble() {
    std::string secret = ReadSecret();
    if (secret.empty()) return Fail("no secret on standard input");
    // Relies on Run having made store_ the default, since the key material comes from there.
    GStr scrambled = ScrambleSecret(platform::Utf8ToCp1252(secret).c_str(), nullptr);
    fprintf(out_, "%s\n", scrambled.c_str());
    return 0;
  }

  // The streams belong to the caller and are not closed here.
  FILE* in_;
  FILE* out_;
  FILE* err_;
  std::optional<platform::RegistryStore> store_;
  // Holds the tree that FindKey's last result points into.
  std::shared_ptr<const RegNode> snapshot_;
};

}  // namespace

// Skips the program name, so argc must be at least 1.
int RunRegistryTool(int argc, const char* const* argv, FILE* in, FILE* out, FILE* err) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return Tool(in, out, err).Run(std::move(args));
}
