/*
 * Builds, parses and edits libxml2 documents while keeping account of the nodes that hang nowhere.
 * Both inserts begin with Lift, which clears a node's old place, in the tree or in the detached
 * set, before the links are rewritten by hand. Parsing points a thread-local pointer at a local
 * error record, lets RecordFirst fill it during parsing and validation, and turns it into an
 * XmlParseFailure when no document results.
 */
#include "platform/msxml/tree/xml_tree.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "platform/com/com_critical_section.h"
#include "platform/msxml/tree/xml_access_policy.h"
#include "platform/msxml/tree/xml_text.h"

namespace {

constexpr int32_t kParseErrorBase = static_cast<int32_t>(0xC00CE000u);

// The first error of this thread's parse; libxml2 goes on reporting after
// it. (The handler's data is the context's user data, which SAX2 needs.)
thread_local xmlError* first_error = nullptr;

void RecordFirst(void*, xmlErrorPtr error) {
  // A code of 0 in the record means that nothing is kept yet, so the first report of error level
  // wins and warnings are passed over.
  if (!first_error || first_error->code != 0 || !error || error->level < XML_ERR_ERROR) return;
  xmlCopyError(error, first_error);
}

std::string CutLine(std::string_view bytes, int line, int32_t* start) {
  size_t begin = 0;
  for (int n = 1; n < line && begin < bytes.size(); ++n) {
    const size_t next = bytes.find('\n', begin);
    if (next == std::string_view::npos) return {};
    begin = next + 1;
  }
  size_t end = bytes.find('\n', begin);
  if (end == std::string_view::npos) end = bytes.size();
  if (end > begin && bytes[end - 1] == '\r') --end;
  *start = static_cast<int32_t>(begin);
  return std::string(bytes.substr(begin, end - begin));
}

void Fill(const xmlError& error, std::string_view bytes, const XmlParseOptions& options, XmlParseFailure& failure) {
  // The low 12 bits carry libxml2's code: 76 (0x4C) becomes 0xC00CE04C.
  failure.code = kParseErrorBase | (error.code & 0xFFF);
  failure.line = error.line;
  failure.column = error.int2;
  failure.reason = error.message ? error.message : "the document does not parse";
  while (!failure.reason.empty() && failure.reason.back() == '\n') failure.reason.pop_back();
  int32_t start = 0;
  failure.source_line = CutLine(bytes, error.line, &start);
  // Columns count from 1, so column 2 of a line starting at byte 3 is position 4; a column of 0
  // gives the start of the line.
  failure.position = start + (error.int2 > 0 ? error.int2 - 1 : 0);
  failure.url = options.url ? options.url : "";
}

}  // namespace

XmlTree::~XmlTree() {
  std::lock_guard inside(ProcessComCriticalSection());
  // xmlFreeNode consults the node's document for its string dictionary, so the detached nodes go
  // before xmlFreeDoc.
  for (xmlNodePtr node : detached_) xmlFreeNode(node);  // an attribute too
  xmlFreeDoc(doc_);
}

// On return the node is neither linked nor in the detached set, so the caller must link it at
// once; otherwise the destructor would not free it.
void XmlTree::Lift(xmlNodePtr node) {
  if (node->parent) {
    xmlUnlinkNode(node);
  } else {
    detached_.erase(node);
  }
}

void XmlTree::AddDetached(xmlNodePtr node) { detached_.insert(node); }

void XmlTree::Detach(xmlNodePtr node) {
  // Without a parent the node is already detached, or it is the document node, which must stay out
  // of the set because xmlFreeDoc frees it.
  if (!node->parent) return;
  xmlUnlinkNode(node);
  detached_.insert(node);
}

void XmlTree::DetachChildren(xmlNodePtr node) {
  while (xmlNodePtr child = node->children) Detach(child);
}

void XmlTree::InsertChild(xmlNodePtr parent, xmlNodePtr node, xmlNodePtr before) {
  // Lifted before the neighbours are read, since the node may already hang under `parent`: a last
  // child moved to the end must not find itself in parent->last. `before` must be another node
  // than `node`.
  Lift(node);
  node->parent = parent;
  node->next = before;
  // With children A and B, inserting before B gives prev A and next B; inserting before null gives
  // prev B and makes the node parent->last.
  node->prev = before ? before->prev : parent->last;
  if (node->prev) {
    node->prev->next = node;
  } else {
    parent->children = node;
  }
  if (before) {
    before->prev = node;
  } else {
    parent->last = node;
  }
}

void XmlTree::InsertAttribute(xmlNodePtr element, xmlAttrPtr attribute) {
  Lift(reinterpret_cast<xmlNodePtr>(attribute));
  attribute->parent = element;
  attribute->next = nullptr;
  attribute->prev = nullptr;
  if (!element->properties) {
    element->properties = attribute;
    return;
  }
  // An element has no pointer to its last attribute, so the list is walked to its end.
  xmlAttrPtr last = element->properties;
  while (last->next) last = last->next;
  last->next = attribute;
  attribute->prev = last;
}

xmlNodePtr XmlTree::Adopt(xmlNodePtr node) {
  if (node->doc == doc_) return node;
  xmlNodePtr copy = xmlDocCopyNode(node, doc_, 1);
  // The original stays in its own document; the copy starts out detached so that the tree frees it
  // even if it is never placed.
  if (copy) AddDetached(copy);
  return copy;
}

XmlNodeAccess* XmlTree::ObjectOf(xmlNodePtr node) const {
  const auto found = objects_.find(node);
  return found == objects_.end() ? nullptr : found->second;
}

void XmlTree::RecordObject(xmlNodePtr node, XmlNodeAccess* object) { objects_[node] = object; }

void XmlTree::ForgetObject(xmlNodePtr node, const XmlNodeAccess* object) {
  const auto found = objects_.find(node);
  // A newer object may have been recorded for the same node meanwhile; the older one, going later,
  // must not remove that entry.
  if (found != objects_.end() && found->second == object) objects_.erase(found);
}

XmlTreeRef NewXmlTree() {
  InitXmlLibraries();
  return std::make_shared<XmlTree>(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
}

XmlTreeRef ParseXmlTree(std::string_view bytes, const XmlParseOptions& options, XmlParseFailure& failure) {
  InitXmlLibraries();
  failure = XmlParseFailure{};
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) {
    failure.code = kParseErrorBase;
    failure.reason = "out of memory";
    return nullptr;
  }
  xmlError first{};
  context->sax->serror = RecordFirst;
  context->sax->warning = nullptr;
  context->sax->error = nullptr;
  context->vctxt.error = nullptr;
  context->vctxt.warning = nullptr;
  first_error = &first;
  int flags = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOWARNING;
  if (!options.preserve_white_space) flags |= XML_PARSE_NOBLANKS;
  xmlDocPtr doc = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), options.url,
                                    options.encoding, flags);
  // Validation only where the document's own DTD declares elements: a
  // document without one, or whose DTD only declares entities, has nothing
  // to be checked against.
  if (doc && options.validate && doc->intSubset && doc->intSubset->elements) {
    xmlValidCtxtPtr validator = xmlNewValidCtxt();
    if (validator) {
      validator->error = nullptr;
      validator->warning = nullptr;
      // Validation does not report through the parser's SAX handler, so RecordFirst is also set as
      // the thread's structured handler while it runs.
      xmlSetStructuredErrorFunc(nullptr, RecordFirst);
      const bool valid = xmlValidateDocument(validator, doc) == 1;
      xmlSetStructuredErrorFunc(nullptr, nullptr);
      xmlFreeValidCtxt(validator);
      if (!valid) {
        xmlFreeDoc(doc);
        doc = nullptr;
      }
    }
  }
  // A text read in a given encoding keeps the one its declaration names for
  // saving, as the declaration says what the document is written in.
  if (doc && options.encoding) {
    // The bytes are compared one by one, so a UTF-16 text does not match "<?xml" and keeps the
    // encoding libxml2 recorded.
    const std::string_view head = bytes.substr(0, bytes.find("?>"));
    const std::string declared = head.starts_with("<?xml") ? EncodingNamedBy(head) : "";
    if (!declared.empty()) {
      if (doc->encoding) xmlFree(const_cast<xmlChar*>(doc->encoding));
      doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>(declared.c_str()));
    }
  }
  // A recorded error rejects the text even when libxml2 still built a document. Without any report
  // the internal error code 1 stands in, so that the failure code is 0xC00CE001 and not the bare
  // base.
  if (!doc || first.code != 0) {
    if (first.code == 0) first.code = XML_ERR_INTERNAL_ERROR;
    Fill(first, bytes, options, failure);
    if (doc) xmlFreeDoc(doc);
    doc = nullptr;
  }
  // Cleared before `first` goes out of scope, or a later report on this thread would write to a
  // dead stack object.
  first_error = nullptr;
  xmlResetError(&first);
  xmlFreeParserCtxt(context);
  return doc ? std::make_shared<XmlTree>(doc) : nullptr;
}
