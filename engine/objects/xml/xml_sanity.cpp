// The self-check of XML nodes: a checksum over the fixed part (the members
// from owner to path, strings by the address of their characters), one
// over what the members hold (tag, line and access letter, body, the
// attributes, the number of children), and a copy of the fixed part.
#include <cstring>

#include "engine/core/trace/memory_corruption.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/memory_scan.h"
#include "engine/objects/xml/xml_node.h"
#include "engine/objects/xml/xml_tree.h"
#include "engine/values/model/gvar_node.h"

namespace {

// The checksum of an attribute value that has no data.
constexpr uint16_t kNoValueChecksum = 45087;

uint16_t Hash(const GStr& text) { return HashMemory16(text.c_str(), text.GetLength()); }

}  // namespace

XMLNode::FixedPart XMLNode::Snapshot() const {
  // The struct is hashed and compared as raw bytes, so padding would bring in bytes that belong to
  // no member.
  static_assert(sizeof(FixedPart) == 6 * sizeof(void*) + 2 * sizeof(int32_t), "no padding in the fixed part");
  FixedPart fixed;
  std::memset(&fixed, 0, sizeof fixed);
  fixed.owner = owner_;
  fixed.tree = tree_;
  fixed.parent = parent_;
  fixed.tag = tag_.c_str();
  fixed.body = body_.c_str();
  fixed.path = path_.c_str();
  fixed.line = line_;
  // The access letter fills the low byte and the expanded flag sits above it: an expanded node
  // with 'D' (0x44) gives 0x144.
  fixed.flags = (expanded_ ? 0x100 : 0) | static_cast<unsigned char>(access_);
  return fixed;
}

uint16_t XMLNode::MemberChecksum() const {
  uint16_t sum = Hash(tag_) ^ static_cast<uint16_t>((line_ & 0xFF) * static_cast<unsigned char>(access_)) ^ Hash(body_);
  for (const refptr<GVarNode>& attribute : attributes_) {
    const ZenItem* item = attribute->GetItem().get();
    const ZenItemData* value = item ? item->GetValue() : nullptr;
    sum ^= Hash(attribute->GetName()) ^ (value ? value->Checksum() : kNoValueChecksum);
  }
  // Children enter by number only (three add 51 to the XOR), so a change inside a child leaves its
  // parent's checksum valid.
  return sum ^ static_cast<uint16_t>(children_.size() * 17);
}

// Must follow every change to a covered member, or the next CheckSanity reports the change as
// corruption. Even an equal text in a new buffer counts, because the fixed part holds string
// addresses. The backup is allocated once and then overwritten.
void XMLNode::RenewSanity() {
  const FixedPart fixed = Snapshot();
  if (backup_) *backup_ = fixed;
  else backup_ = std::make_unique<FixedPart>(fixed);
  fixed_checksum_ = HashMemory16(&fixed, sizeof fixed);
  member_checksum_ = MemberChecksum();
}

void XMLNode::UpdateSanity() {
  for (const std::unique_ptr<XMLNode>& child : children_) child->UpdateSanity();
  RenewSanity();
}

// The tests run in order and the first failure gives the reason: 1 for the fixed part's hash, 2
// for the members' checksum, 3 for a fixed part that matches its hash but differs from the backup
// or has none. The parent serves only the report.
void XMLNode::CheckSanity(const XMLNode* parent) const {
  const FixedPart found = Snapshot();
  int reason = 0;
  if (HashMemory16(&found, sizeof found) != fixed_checksum_) reason = 1;
  else if (MemberChecksum() != member_checksum_) reason = 2;
  else if (!backup_ || std::memcmp(&found, backup_.get(), sizeof found) != 0) reason = 3;
  if (reason != 0) ReportCorruption(reason, parent, found);
}

// Leaves out the node it is called on, which the caller checks itself. Each child is checked
// before the walk descends into its own children.
void XMLNode::CheckSanityRecursive() const {
  for (const std::unique_ptr<XMLNode>& child : children_) {
    child->CheckSanity(this);
    child->CheckSanityRecursive();
  }
}

void XMLNode::ReportCorruption(int reason, const XMLNode* parent, const FixedPart& found) const {
  TraceScope trace("XMLNode::CheckSanity has FAILED!!!", [reason] { return GStr::Format("fail=%d", reason); });
  const char* what = reason == 1 ? "object" : "members of object";
  GStr detail;
  if (parent) {
    detail.AppendFormat("\n\tin child part to tag '%s' in %s on line %d", parent->tag_.c_str(),
                        tree_->GetFileName().c_str(), parent->line_);
  }
  if (reason == 1) detail.AppendFormat("\n\twhich seems to be on line %d", line_);
  // With reason 2 the fixed part has matched its hash, so no backup is handed over for comparison.
  const bool identical = reason == 2 || !backup_;
  RaiseMemoryCorruption(what, this, &found, identical ? nullptr : backup_.get(), sizeof found,
                        CurrentThreadErrorState(), detail.c_str());
}
