// zul: an XML list written in the page, parsed once, set to a variable.
#include <istream>
#include <ostream>

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/xml/xml_node.h"
#include "engine/objects/xml/xml_tree.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/parts/part_reader.h"
#include "engine/pages/tags/modules/module_tags.h"
#include "engine/values/expand/reference_expansion.h"
#include "engine/values/serial/independent_copy.h"
#include "engine/values/serial/invalid_data.h"
#include "engine/values/serial/zen_serial.h"

namespace {

constexpr int kNoQuoting = 0;

}  // namespace

// Sharing the list is enough for a clone: Parse and Read put a new list in place of the old one,
// and GenerateOutput hands out copies.
Zul::Zul(const Zul& source, GPagePart* parent, GPageTree& tree) : TagClass(source, parent, tree), list_(source.list_) {}

void Zul::SetAttribute(const GStr& name, const GStr& value) {
  if (!SetFieldByName(name, value, kTarget, kFieldCount)) ZTag::SetAttribute(name, value);
}

void Zul::Check() {
  if (Field(kTarget).IsEmpty()) ThrowTagError("required attribute 'target' is missing");
}

// ReadRawBody must come first, since it stores the body as the tag's text, which the XML tree then
// loads.
void Zul::Parse(PartParser& parser) {
  ReadRawBody(parser, "</zul>");
  const GStr& file = GetTree().GetPhysicalFile();
  XMLInternalTree tree(file.IsEmpty() ? nullptr : file.c_str(), GetBeginLine());
  tree.Load(GetText().c_str());
  tree.ExpandInstances(0);
  refptr<ZenItem> list = new ZenItem();
  list->SetList();
  for (XMLNodeIter child(tree.GetRoot()); child.Current(); child.Next()) child.Current()->ToHash(*list);
  // Set only after the whole body has been built, so an exception on the way leaves the member as
  // it was.
  list_ = list;
}

// Needs the list from Parse or Read, as it is used here without a test for null. The target is
// expanded on each run, so the variable can differ between requests.
void Zul::GenerateOutput(GHttpRequest& request) {
  const TraceScope trace("Zul::GenerateOutput");
  const GStr target = ExpandText(request, Field(kTarget), kNoQuoting, false);
  TraceLine("target='%.128s'", target.c_str());
  // Every request gets its own copy: the parsed list is shared by all of
  // them and must not change under another request's page.
  const refptr<ZenItem> list = IndependentCopy(*list_);
  request.SetVariable(target.c_str(), list.get(), false);
}

// A tag without a list still writes an empty one, because Read expects a list after the fields.
void Zul::Write(std::ostream& out) const {
  ZTag::Write(out);
  if (list_) {
    out << *list_;
  } else {
    ZenItem empty;
    empty.SetList();
    out << empty;
  }
}

// Must take the parts in the order Write puts them out, fields first. The list is kept only when
// it was read in full.
void Zul::Read(PartReader& in) {
  ZTag::Read(in);
  refptr<ZenItem> list = new ZenItem();
  if (!(in.Stream() >> *list)) RaiseInvalidData("Zul::Read: Unable to read the list of the tag");
  list_ = list;
}
