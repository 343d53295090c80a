// Values as JSON text, compact or indented two blanks per level.
#include <cstring>
#include <string>

#include "engine/funcs/json/json_handlers.h"
#include "engine/funcs/registry/coded_errors.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_list.h"
#include "platform/text/codepage.h"

namespace json {

void AppendQuoted(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative, pass the test below 0x20 and
    // index kHex out of range.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': case '/': case '\\':
        out += '\\';
        out += c;
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else if (byte < 0x80) {
          out += c;
        } else {
          platform::AppendUtf8(out, platform::Cp1252ToUnicode(byte));
        }
    }
  }
  out += '"';
}

namespace {

// Appends to a single string while Value, List and Hash call each other; depth counts the
// containers around the current value.
class Encoder {
 public:
  explicit Encoder(bool indent) : indent_(indent), separator_(indent ? " : " : ":") {}

  const std::string& Text() const { return out_; }

  // One value at `depth`, beginning with its own indentation; with `name`,
  // the element's name and the separator come first.
  void Value(const ZenItem& item, int depth, const GStr* name) {
    Indent(depth);
    if (name) {
      AppendQuoted(out_, name->view());
      out_ += separator_;
    }
    switch (item.GetType()) {
      case ZEN_UNDEF: out_ += "null"; break;
      case ZEN_BOOL: out_ += item.GetBool() ? "true" : "false"; break;
      case ZEN_NUMBER: out_ += item.GetString(); break;
      case ZEN_STRING:
      case ZEN_DATETIME:
      case ZEN_IDENTIFIER: {
        const char* text = item.GetString();
        AppendQuoted(out_, std::string_view(text, std::strlen(text)));
        break;
      }
      case ZEN_LIST: List(*item.GetList(), depth); break;
      case ZEN_HASH: Hash(*item.GetHash(), depth); break;
      default: RaiseCoded('S', 55, {{"type", GStr(item.GetTypeName())}});
    }
  }

 private:
  void List(const ZenList& list, int depth) {
    CheckNesting(depth);
    bool object = false;
    // One named element is enough to turn the list into an object, and unnamed ones then get an
    // empty key: a named "a" holding 1, then an unnamed 2, gives {"a":1,"":2} in compact form.
    for (int i = 0; i < list.GetCount() && !object; ++i) object = !list.GetItem(i)->GetName().IsEmpty();
    out_ += object ? '{' : '[';
    NewLine();
    for (int i = 0; i < list.GetCount(); ++i) {
      const refptr<ZenItem> element = list.GetItem(i);
      Value(*element, depth + 1, object ? &element->GetName() : nullptr);
      if (i + 1 < list.GetCount()) out_ += ',';
      NewLine();
    }
    Indent(depth);
    out_ += object ? '}' : ']';
  }

  void Hash(const ZenHash& hash, int depth) {
    CheckNesting(depth);
    out_ += '{';
    NewLine();
    bool first = true;
    hash.ForEach([&](const GVarNode& entry) {
      if (!first) {
        out_ += ',';
        NewLine();
      }
      first = false;
      Indent(depth);
      // Sets the key one level inside the brace. Value indents again after the separator, so at
      // depth 0 two more blanks stand between " : " and the value.
      if (indent_) out_ += "  ";
      AppendQuoted(out_, entry.GetName().view());
      out_ += separator_;
      if (entry.GetItem()) {
        Value(*entry.GetItem(), depth + 1, nullptr);
      } else {
        // An entry without an item gets the same blanks that Value would write.
        Indent(depth + 1);
        out_ += "null";
      }
    });
    // The callback ends a line only ahead of a further entry, so the last one is ended here; an
    // empty hash already has its line end.
    if (!first) NewLine();
    Indent(depth);
    out_ += '}';
  }

  // A list or hash at `depth` is nesting level depth + 1.
  static void CheckNesting(int depth) {
    // Depth starts at 0, so kMaxJsonNesting nested containers pass and one more raises, the same
    // bound the decoder keeps.
    if (depth >= kMaxJsonNesting) RaiseCoded('W', 13, {{"limit", GStr::Format("%d", kMaxJsonNesting)}});
  }

  void Indent(int depth) {
    if (indent_) out_.append(static_cast<size_t>(2 * depth), ' ');
  }
  void NewLine() {
    if (indent_) out_ += '\n';
  }

  const bool indent_;
  const char* const separator_;
  std::string out_;
};

}  // namespace

// The result is set only once the whole value is written, so an error raised midway leaves it
// unchanged.
bool Encode(ZenItem& result, const PositionalArguments& arguments) {
  Encoder encoder(arguments.Count() > 1 && arguments[1].GetBool());
  encoder.Value(arguments[0], 0, nullptr);
  result.SetString(encoder.Text().data(), static_cast<int>(encoder.Text().size()));
  return true;
}

}  // namespace json
