/*
 * Guards a method description against stray writes. Backup records the final fields, the name and
 * the parameter bytes with two checksums; CheckSanity takes the same snapshot again and compares.
 * The snapshot holds addresses, so a moved name or parameter array counts as a change, and Backup
 * has to run after the last edit.
 */
#include "engine/com/gcom_method.h"

#include <cstring>

#include "engine/com/gcom_class.h"
#include "engine/core/trace/memory_corruption.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/memory_scan.h"

GComMethod::~GComMethod() = default;

GComMethod::Shape GComMethod::TakeShape() const {
  Shape shape;
  std::memset(&shape, 0, sizeof shape);  // padding too: the checksum reads every byte
  shape.invoke_kind = invoke_kind;
  shape.dispid = dispid;
  shape.param_count = param_count;
  shape.optional_count = optional_count;
  shape.result_index = result_index;
  shape.result_type = result.type;
  shape.result_depth = result.depth;
  shape.result_flags = result.flags;
  shape.name = name.c_str();
  shape.params = params.data();
  shape.result_class = result.klass.get();
  return shape;
}

uint16_t GComMethod::MemberChecksum() const {
  // The parameters' bytes as they lie (their names by reference): stable
  // while nothing writes over them.
  return HashMemory16(name.c_str(), name.GetLength()) ^
         HashMemory16(params.data(), static_cast<int>(params.size() * sizeof(GComParam)));
}

void GComMethod::Backup() {
  const Shape shape = TakeShape();
  std::memcpy(&backup_, &shape, sizeof backup_);  // every byte, padding too
  fields_checksum_ = HashMemory16(&backup_, sizeof backup_);
  member_checksum_ = MemberChecksum();
  name_copy_.assign(name.c_str(), static_cast<size_t>(name.GetLength()));
  params_copy_.assign(reinterpret_cast<const char*>(params.data()), params.size() * sizeof(GComParam));
}

void GComMethod::CheckSanity() const {
  const Shape found = TakeShape();
  const size_t params_bytes = params.size() * sizeof(GComParam);
  // The fields come first: the name and parameter pointers are followed only once they match the
  // copy. The size test keeps memcmp inside params_copy_, and the zero test keeps the possibly
  // null pointer of an empty vector away from it.
  if (std::memcmp(&found, &backup_, sizeof found) == 0 && name.view() == name_copy_ &&
      params_bytes == params_copy_.size() &&
      (params_bytes == 0 || std::memcmp(params.data(), params_copy_.data(), params_bytes) == 0)) {
    return;
  }
  int failure = 0;
  // MemberChecksum reads through the pointers, so it runs only if the fields' checksum still
  // holds. Code 3 thus means that the fields hash as recorded yet differ from backup_.
  if (HashMemory16(&found, sizeof found) != fields_checksum_) {
    failure = 1;
  } else if (MemberChecksum() != member_checksum_) {
    failure = 2;
  } else if (std::memcmp(&found, &backup_, sizeof found) != 0) {
    failure = 3;
  }
  if (failure == 0) return;
  TraceScope trace("GComMethod::CheckSanity has FAILED!!!", [failure] { return GStr::Format("fail=%d", failure); });
  RaiseMemoryCorruption(failure == 1 ? "GComMethod object" : "members of GComMethod object", this, &found,
                        failure == 2 ? nullptr : &backup_, sizeof found, CurrentThreadErrorState());
}
