// The request's row of the request log in the database.
#include <cstdint>
#include <memory>

#include "engine/core/dblog/request_log_node.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"

namespace {

// Converting a double beyond the range of int32_t is undefined, so 3000000000 ms is stored as
// 2147483647.
int32_t Clamped(double milliseconds) {
  return milliseconds >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(milliseconds);
}

}  // namespace

// The caller supplies the final status, sizes and time; the rest is read from the request as it
// stands, so the row belongs at the end, after the last error could raise the level.
std::unique_ptr<RequestLogNode> GHttpRequest::MakeLogRow(int32_t status, uint32_t generated, uint32_t sent,
                                                         double elapsed_ms, bool gzip) {
  auto row = std::make_unique<RequestLogNode>();
  row->start_time = start_time_text_;
  row->host = client_;
  if (const GStr* agent = request_headers_.GetValue("User-Agent")) row->user_agent = *agent;
  row->identity_id = identity_ ? identity_->id : 0;
  row->status = status;
  row->error_level = error_level_;
  // The size comes from the control block, so it is 0 for a request without one.
  row->bytes_input = ecb_ ? static_cast<int32_t>(ecb_->cbTotalBytes) : 0;
  row->bytes_generated = static_cast<int32_t>(generated);
  row->bytes_output = static_cast<int32_t>(sent);
  row->duration = Clamped(elapsed_ms);
  row->kernel_time = Clamped(kernel_ms_);
  row->user_time = Clamped(user_ms_);
  // Relaxed is enough: only the number matters, and no other data is ordered by it.
  row->db_wait = Clamped(db_wait_ms_.load(std::memory_order_relaxed));
  row->thread_id = thread_ ? static_cast<int32_t>(thread_->GetThreadId()) : 0;
  row->server_name = server_name_;
  GetServerVariable("URL", row->script);
  row->method = method_;
  row->path = path_info_;
  row->query = query_;
  if (const GStr* referer = request_headers_.GetValue("REFERER")) row->referer = *referer;
  row->log_tag = log_tag_;
  // Taken from the output's state, not from the aborted_ flag that Abort sets.
  row->aborted = output_.GetState() == ResponseOutput::kAborted;
  row->gzipped = gzip;
  row->chunked = output_.IsChunked();
  row->keep_alive = output_.IsKeepAlive();
  return row;
}
