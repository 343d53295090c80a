// A file's tree: loading its single top-level element, copying it, and its
// serial form inside packaged application data files.
#include <limits>
#include <string>

#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/xml/xml_errors.h"
#include "engine/objects/xml/xml_tree.h"
#include "engine/values/serial/invalid_data.h"
#include "engine/values/serial/serial_reader.h"

namespace {

// Names the reader in the errors SerialReader raises for a malformed record.
constexpr char kContext[] = "XMLTree::Read";

[[noreturn]] void RaiseNotOneElement(const XMLTree& tree) {
  XmlError('H', 17).Text("file", tree.GetFileName()).RaiseHttp();
}

}  // namespace

void XMLTree::Load(FILE* file) {
  TraceScope trace("XMLTree::Load");
  root_.reset();
  // The document node lives for this load only: text, comments and
  // declarations outside the top-level element go with it.
  XMLNode document(this);
  // Lines count from 1 and the parser adds one per line feed, so a file with three line feeds ends
  // at 4.
  line_count_ = 1;
  document.LoadFile(file);
  if (document.GetChildCount() == 0) RaiseNotOneElement(*this);
  // The first element must leave the document, which is destroyed when this call ends. Any child
  // left after that is a second top-level element, which is why the next check compares with 0.
  root_ = document.GetChild(0)->Detach();
  if (document.GetChildCount() > 0) RaiseNotOneElement(*this);
  root_->UpdateSanity();
}

refptr<XMLTree> XMLTree::Clone() const {
  TraceScope trace("XMLTree::Clone");
  refptr<XMLTree> copy = new XMLTree(owner_);
  copy->line_count_ = line_count_;
  copy->translatable_ = translatable_;
  if (root_) {
    // The whole source is checked before anything is copied, so a corrupted node raises here and
    // no copy is handed out.
    root_->CheckSanityRecursive();
    // The copied nodes are given the new tree, not this one, as the tree they belong to.
    copy->root_ = std::make_unique<XMLNode>(*root_, nullptr, copy.get());
    copy->root_->UpdateSanity();
  }
  return copy;
}

void XMLTree::Write(std::ostream& out) const {
  // A tree of 12 lines with 3 translatable nodes starts "12/3L", and the root's own form follows
  // directly. A root must exist.
  out << line_count_ << '/' << translatable_ << 'L';
  root_->Write(out);
}

void XMLTree::Read(std::istream& in) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  SerialReader reader(in);
  line_count_ = static_cast<int32_t>(reader.ReadInteger(kContext, "line count", 0, kMax));
  // The '/' part may be absent: "12L" keeps this 0, while "12/3L" reads 3 and then fetches the
  // next marker, which must be the 'L'.
  translatable_ = 0;
  int marker = reader.ReadMarker(kContext);
  if (marker == '/') {
    translatable_ = static_cast<int32_t>(reader.ReadInteger(kContext, "translatable nodes", 0, kMax));
    marker = reader.ReadMarker(kContext);
  }
  if (marker != 'L') RaiseInvalidData(GStr::Format("XMLTree::Read: Expected 'L' got %s", ShowDataChar(marker).c_str()));
  root_ = std::make_unique<XMLNode>(this);
  root_->Read(in);
  root_->UpdateSanity();
}

GStr XMLTree::Display() const {
  return GStr::Format("  File has %ld lines\n  There are %d translatable nodes\n", static_cast<long>(line_count_),
                      translatable_);
}
