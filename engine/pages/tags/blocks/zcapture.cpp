// zcapture: the body's output kept in a variable instead of being sent.
#include <cstring>

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/buffers/output_capture.h"
#include "engine/pages/tags/blocks/block_tags.h"
#include "engine/values/expand/reference_expansion.h"

namespace {

constexpr int kNoQuoting = 0;
constexpr int kBlockSize = 4096;

// A NUL inside the output means the body wrote bytes, not text.
bool HoldsNul(const GDataBuffer& buffer) {
  bool found = false;
  buffer.ForEachBlock([&found](const char* data, int used, int) {
    if (data && used > 0 && std::memchr(data, '\0', static_cast<size_t>(used))) found = true;
  });
  return found;
}

}  // namespace

void ZCapture::SetAttribute(const GStr& name, const GStr& value) {
  if (!SetFieldByName(name, value, kTarget, kFieldCount)) ZTag::SetAttribute(name, value);
}

void ZCapture::GenerateOutput(GHttpRequest& request) {
  const refptr<GDataBuffer> buffer = new GDataBuffer(0, kBlockSize);
  const GStr name = ExpandText(request, Field(kTarget), kNoQuoting, false);
  {
    OutputCapture capture(request.GetOutput(), buffer.get());
    GPagePart::GenerateOutput(request);
  }
  if (name.IsEmpty()) return;
  ZenItem value;
  if (HoldsNul(*buffer)) {
    value.SetBinaryFromBuffer(*buffer);
  } else {
    value.SetStringFromBuffer(*buffer);
  }
  request.SetVariable(name.c_str(), &value, false);
}
