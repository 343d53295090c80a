// The engine's XML parser. Any text gives a tree or one of the parser's
// errors; a tree's serial form reads back to the same form. And beside
// libxml2: on a text that libxml2 finds well-formed, a tree the engine
// parses has the same elements, attributes and texts, as far as the engine's
// rules keep them (names in lower case, a text's leading white space
// dropped, the texts around child elements joined, white space in attribute
// values read as blanks).
//
// Compared only for texts of ASCII bytes without a document type (whose
// declarations the engine skips) and without an encoding declaration (the
// engine reads bytes of its code page, where libxml2 reads characters), and
// with their line ends as line feeds: a carriage return is a blank in the
// engine's tags and nothing in its texts, where XML makes a line end of it.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/objects/xml/xml_node.h"
#include "engine/objects/xml/xml_tree.h"
#include "engine/values/model/gvar_node.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/quiet_error_log.h"
#include "tests/fuzz/raised_code.h"

namespace {

// Longer texts parse slower without finding more.
constexpr size_t kLongestText = 4096;

const std::set<std::string> kParserCodes = {"H004", "H006", "H007", "H019", "H020", "H021", "H022", "H023", "W013"};

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// White space in an attribute value read as blanks.
std::string Blanked(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return text;
}

std::string WithoutLeadingSpace(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\n");
  return first == std::string::npos ? std::string() : text.substr(first);
}

// One element as both sides are compared: its name, its attributes in
// order of name, its text, its child elements.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  std::vector<Element> children;
};

std::string Render(const Element& element) {
  std::string out = "<" + element.name;
  for (const auto& [name, value] : element.attributes) out += " " + name + "=\"" + value + "\"";
  out += ">" + element.text;
  for (const Element& child : element.children) out += Render(child);
  return out + "</" + element.name + ">";
}

Element FromEngine(const XMLNode& node) {
  Element element{node.GetTag().str(), {}, WithoutLeadingSpace(node.GetBody().str()), {}};
  for (const refptr<GVarNode>& attribute : node.GetAttributes()) {
    element.attributes[attribute->GetName().str()] = Blanked(attribute->GetItem()->GetString());
  }
  for (int i = 0; i < node.GetChildCount(); ++i) element.children.push_back(FromEngine(*node.GetChild(i)));
  return element;
}

// libxml2's UTF-8 as the engine's bytes: a character reference gives one
// byte, the euro sign 0x80 (the engine refuses every other character above
// 255). False for a character the engine has no byte for.
bool ToBytes(const xmlChar* utf8, std::string& out) {
  for (const xmlChar* at = utf8; at != nullptr && *at != 0;) {
    int length = 4;
    const int character = xmlGetUTF8Char(at, &length);
    if (character < 0) return false;
    at += length;
    if (character <= 255) {
      out += static_cast<char>(character);
    } else if (character == 0x20AC) {
      out += '\x80';
    } else {
      return false;
    }
  }
  return true;
}

std::string QualifiedName(const xmlNs* ns, const xmlChar* name) {
  std::string text =
      ns != nullptr && ns->prefix != nullptr ? reinterpret_cast<const char*>(ns->prefix) + std::string(":") : "";
  return Lower(text + reinterpret_cast<const char*>(name));
}

bool FromLibxml(const xmlNode* node, Element& element) {
  element.name = QualifiedName(node->ns, node->name);
  for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
    std::string value;
    if (!ToBytes(ns->href, value)) return false;
    const std::string name =
        ns->prefix != nullptr ? "xmlns:" + Lower(reinterpret_cast<const char*>(ns->prefix)) : "xmlns";
    element.attributes[name] = Blanked(value);
  }
  for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
    xmlChar* text = xmlNodeListGetString(node->doc, attribute->children, 1);
    std::string value;
    const bool converted = ToBytes(text, value);
    xmlFree(text);
    if (!converted) return false;
    // Names that differ only in case are one attribute to the engine: the later value.
    element.attributes[QualifiedName(attribute->ns, attribute->name)] = Blanked(value);
  }
  std::string text;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      if (!ToBytes(child->content, text)) return false;
    } else if (child->type == XML_ELEMENT_NODE) {
      if (!FromLibxml(child, element.children.emplace_back())) return false;
    }
  }
  element.text = WithoutLeadingSpace(text);
  return true;
}

bool Comparable(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') return false;
  }
  return text.find("<!DOCTYPE") == std::string_view::npos && text.find("encoding") == std::string_view::npos;
}

// `text` with its CR LF line ends as LF.
std::string WithLineFeeds(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') out += text[i];
  }
  return out;
}

// The top-level elements libxml2 reads from `text`; false when it finds the
// text not well-formed or its elements have no form to compare.
bool ReadWithLibxml(const std::string& text, std::vector<Element>& elements) {
  const std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
  if (!context) return false;
  const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(
      xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (!document || !context->wellFormed || !context->nsWellFormed || document->intSubset != nullptr) return false;
  for (const xmlNode* child = document->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && !FromLibxml(child, elements.emplace_back())) return false;
  }
  return true;
}

std::string SerialForm(const XMLNode& node) {
  std::ostringstream out;
  node.Write(out);
  return out.str();
}

void CheckSerialForm(const XMLNode& root) {
  const std::string form = SerialForm(root);
  refptr<XMLInternalTree> copy = new XMLInternalTree();
  copy->SetRoot(std::make_unique<XMLNode>(copy.get()));
  std::istringstream in(form);
  FuzzExpectEqual("", CodeRaisedBy([&] { copy->GetRoot()->Read(in); }), "a serial form does not read back");
  FuzzExpectEqual(form, SerialForm(*copy->GetRoot()), "a serial form read back and written again");
}

void IgnoreLibxmlMessage(void*, const char*, ...) {}

struct SilentLibxml {
  SilentLibxml() {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, IgnoreLibxmlMessage);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SilentLibxml silent;
  if (size > kLongestText) return 0;
  // The parser reads a text up to its NUL.
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  refptr<XMLInternalTree> tree = new XMLInternalTree();
  const std::string code = CodeRaisedBy([&] { tree->Load(text.c_str()); });
  if (!code.empty()) {
    FuzzExpect(kParserCodes.count(code) == 1, ("the parser raised " + code).c_str());
    return 0;
  }
  CheckSerialForm(*tree->GetRoot());
  const std::string compared = WithLineFeeds(text);
  std::vector<Element> expected;
  if (!Comparable(compared) || !ReadWithLibxml(compared, expected)) return 0;
  if (compared != text) {
    tree = new XMLInternalTree();
    if (!CodeRaisedBy([&] { tree->Load(compared.c_str()); }).empty()) return 0;
  }
  std::string libxml, engine;
  for (const Element& element : expected) libxml += Render(element);
  const XMLNode& root = *tree->GetRoot();
  for (int i = 0; i < root.GetChildCount(); ++i) engine += Render(FromEngine(*root.GetChild(i)));
  FuzzExpectEqual(libxml, engine, "libxml2 against the engine");
  return 0;
}
