// The self-check of prepared parts: a prepared part never changes, so a
// difference from its backup means something wrote over it.
#include <cstring>
#include <typeinfo>

#include "engine/core/thread/gthread.h"
#include "engine/core/trace/memory_corruption.h"
#include "engine/foundation/display/display_formats.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/memory_scan.h"
#include "engine/foundation/text/same_bytes.h"
#include "engine/pages/parts/gpage_part.h"
#include "engine/pages/parts/gpage_tree.h"

namespace {

// An empty text hashes to 0 (its length is the seed): most labels, prefixes
// and suffixes are empty, and every check of every part hashes them.
uint16_t Hash(const GStr& text) { return text.IsEmpty() ? 0 : HashMemory16(text.c_str(), text.GetLength()); }

void PutLittleEndian(uint8_t* out, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

uint16_t GPagePart::Checksum() const {
  uint16_t sum = Hash(tag_name_) ^ Hash(text_) ^ Hash(label_) ^ static_cast<uint16_t>(children_.size() * 17);
  // The markers' numbers go through the hash a chunk at a time: one pass
  // over many bytes costs far less than a short pass per marker.
  constexpr size_t kNumbersSize = 5 * sizeof(int32_t);
  constexpr size_t kMarkersPerHash = 16;
  uint8_t numbers[kMarkersPerHash * kNumbersSize];
  size_t filled = 0;
  for (const GPartMarker& marker : markers_) {
    uint8_t* at = numbers + filled * kNumbersSize;
    PutLittleEndian(at, marker.start);
    PutLittleEndian(at + 4, marker.end);
    PutLittleEndian(at + 8, marker.dollar);
    PutLittleEndian(at + 12, marker.reference_length);
    PutLittleEndian(at + 16, marker.line);
    if (++filled == kMarkersPerHash) {
      sum ^= HashMemory16(numbers, static_cast<int>(sizeof numbers));
      filled = 0;
    }
    sum ^= Hash(marker.prefix) ^ Hash(marker.suffix) ^ Hash(marker.expression);
  }
  if (filled > 0) sum ^= HashMemory16(numbers, static_cast<int>(filled * kNumbersSize));
  return sum;
}

template <class Visit>
bool GPagePart::VisitChecksummedTexts(Visit&& visit) const {
  if (!visit(tag_name_) || !visit(text_) || !visit(label_)) return false;
  for (const GPartMarker& marker : markers_) {
    if (!visit(marker.prefix) || !visit(marker.suffix) || !visit(marker.expression)) return false;
  }
  for (const GStr& field : ChecksummedFields()) {
    if (!visit(field)) return false;
  }
  return true;
}

namespace {

void PutMarkerNumbers(const GPartMarker& marker, int32_t* out) {
  out[0] = marker.start;
  out[1] = marker.end;
  out[2] = marker.dollar;
  out[3] = marker.reference_length;
  out[4] = marker.line;
}

}  // namespace

void GPagePart::CopyChecksummed(SanityBackup& backup) const {
  backup.checksum = checksum_;
  backup.child_count = children_.size();
  backup.flags = ChecksummedFlags();
  backup.marker_numbers.resize(markers_.size() * 5);
  for (size_t i = 0; i < markers_.size(); ++i) PutMarkerNumbers(markers_[i], &backup.marker_numbers[i * 5]);
  VisitChecksummedTexts([&](const GStr& text) {
    if (text.IsEmpty()) {
      backup.empty_texts.push_back(&text);
    } else {
      backup.texts.push_back({&text, text.GetLength()});
      backup.text_bytes.append(text.c_str(), static_cast<size_t>(text.GetLength()));
    }
    return true;
  });
  backup.tag_fields = ChecksummedFields();
}

bool GPagePart::ChecksummedAsCopied() const {
  const SanityBackup& backup = *backup_;
  if (checksum_ != backup.checksum || children_.size() != backup.child_count ||
      ChecksummedFlags() != backup.flags || markers_.size() * 5 != backup.marker_numbers.size()) {
    return false;
  }
  for (size_t i = 0; i < markers_.size(); ++i) {
    int32_t numbers[5];
    PutMarkerNumbers(markers_[i], numbers);
    if (!SameBytes(numbers, &backup.marker_numbers[i * 5], sizeof numbers)) return false;
  }
  const std::span<const GStr> fields = ChecksummedFields();
  if (fields.data() != backup.tag_fields.data() || fields.size() != backup.tag_fields.size()) return false;
  // Called once the fixed fields matched their copy: every text is where it
  // was copied from.
  for (const GStr* empty : backup.empty_texts) {
    if (!empty->IsEmpty()) return false;
  }
  const char* bytes = backup.text_bytes.data();
  for (const SanityBackup::CopiedText& copied : backup.texts) {
    const int32_t own = copied.source->GetLength();
    if (own != copied.length || !SameBytes(copied.source->c_str(), bytes, static_cast<size_t>(own))) return false;
    bytes += own;
  }
  return true;
}

GPagePart::FixedFields GPagePart::Snapshot() const {
  static_assert(sizeof(FixedFields) == 8 * sizeof(void*) + 4 * sizeof(int32_t), "no padding in the fixed fields");
  FixedFields fields;
  std::memset(&fields, 0, sizeof fields);
  fields.type = &typeid(*this);
  fields.text = text_.c_str();
  fields.label = label_.c_str();
  fields.tag_name = tag_name_.c_str();
  fields.markers = markers_.data();
  fields.parent = parent_;
  fields.tree = tree_;
  fields.procedure = procedure_;
  fields.begin_line = begin_line_;
  fields.text_line = text_line_;
  fields.uid_position = uid_position_;
  fields.has_references = has_references_ ? 1 : 0;
  return fields;
}

void GPagePart::TakeSanityBackup() {
  const FixedFields fields = Snapshot();
  memory_digest_ = HashMemory16(&fields, sizeof fields);
  checksum_ = Checksum();
  auto backup = std::make_unique<SanityBackup>();
  backup->fields = fields;
  backup->digest = memory_digest_;
  CopyChecksummed(*backup);
  backup_ = std::move(backup);
}

void GPagePart::TakeTreeSanityBackup() {
  for (const std::unique_ptr<GPagePart>& child : children_) child->TakeTreeSanityBackup();
  TakeSanityBackup();
}

void GPagePart::CheckSanity(const GPagePart* parent) const {
  if (!backup_) return;
  const FixedFields now = Snapshot();
  // Fields that differ from their backup are code 3 whatever else holds.
  // Fields equal to it have the backup's digest: only the stored digest
  // itself can then differ, which its copy in the backup shows without
  // hashing the fields again. The checksum likewise.
  int code = 0;
  if (!SameFixedBytes<sizeof now>(&now, &backup_->fields)) {
    code = 3;
  } else if (memory_digest_ != backup_->digest) {
    code = 1;
  } else if (!ChecksummedAsCopied() && Checksum() != checksum_) {
    code = 2;
  }
  if (code != 0) ReportCorruption(code, parent, now);
}

void GPagePart::CheckTreeSanity() const {
  for (const std::unique_ptr<GPagePart>& child : children_) {
    child->CheckSanity(this);
    child->CheckTreeSanity();
  }
}

// Code 1: the fields' digest changed; 2: what they point to (texts,
// markers) changed; 3: the fields differ from their backup.
void GPagePart::ReportCorruption(int code, const GPagePart* parent, const FixedFields& now) const {
  TraceLine("GPagePart::CheckSanity has FAILED!!! fail=%d", code);
  const char* what = code == 1 ? "object" : "members of object";
  GStr detail;
  if (parent) {
    detail.AppendFormat("\n\tin child part to tag '%s' in %s on line %d", parent->tag_name_.c_str(),
                        parent->tree_->GetPhysicalFile().c_str(), parent->begin_line_);
  }
  if (code == 1) detail.AppendFormat("\n\twhich seems to be on line %d", begin_line_);
  const GStr memdump = HexDump(&now, sizeof now);
  TraceLine("Memory corruption detected in %s at address %p%s", what, static_cast<const void*>(this), detail.c_str());
  TraceLine("Memory dump of object:\n%.900s", memdump.c_str());
  const bool identical = code == 2;
  if (!identical) TraceLine("Expected memory dump (from backup):\n%.900s", HexDump(&backup_->fields, sizeof now).c_str());
  RaiseMemoryCorruption(what, this, &now, identical ? nullptr : &backup_->fields, sizeof now,
                        CurrentThreadErrorState(), detail.c_str());
}
