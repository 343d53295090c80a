// The tag's part of the page-tree serial form, and its checksum.
#include "engine/foundation/text/memory_scan.h"
#include "engine/pages/parts/part_reader.h"
#include "engine/pages/tags/framework/ztag.h"

void ZTag::Write(std::ostream& out) const {
  GPagePart::Write(out);
  for (const GStr& field : fields_) {
    out.write(field.c_str(), field.GetLength());
    out.put('\0');
  }
}

void ZTag::Read(PartReader& in) {
  GPagePart::Read(in);
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (in.HasVersion(schema_->Field(i).since_version)) fields_[i] = in.Serial().ReadText('\0', "ZTag::Read");
  }
}

uint16_t ZTag::Checksum() const {
  uint16_t sum = GPagePart::Checksum();
  // An empty field hashes to 0 (its length is the seed); most fields are empty.
  for (const GStr& field : fields_) {
    if (!field.IsEmpty()) sum ^= HashMemory16(field.c_str(), field.GetLength());
  }
  return sum;
}
