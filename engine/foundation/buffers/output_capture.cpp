/*
 * Swaps the request's capture target on construction and back once; the nulled request pointer
 * marks it done.
 */
#include "engine/foundation/buffers/output_capture.h"

OutputCapture::OutputCapture(ResponseWriter& request, GDataBuffer* buffer)
    : request_(&request), previous_(request.SetCapture(buffer)) {}

void OutputCapture::Restore() {
  if (request_ == nullptr) return;
  request_->SetCapture(previous_);
  request_ = nullptr;
  previous_ = nullptr;
}
