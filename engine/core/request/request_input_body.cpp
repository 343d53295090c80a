// The request's input: the query parsed into a scope, and the body read
// whole or field by field (PostInput, made on first use). Once the request
// has ended (no control block), nothing more is read from the host.
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request_input/post_input.h"
#include "engine/core/request_input/query_parse.h"

PostInput& GHttpRequest::Input() {
  if (!input_) {
    input_ = std::make_unique<PostInput>(ecb_, [this](const char* name) { return GetParam(GStr(name)); }, &slot_);
  }
  return *input_;
}

int GHttpRequest::ParseQuery(GScope* scope, const char* text) { return ParseQueryInto(scope, text); }

int GHttpRequest::ParseQuery(GScope* scope, std::string_view text) { return ParseQueryInto(scope, text); }

void GHttpRequest::ReadPostData(bool urlencoded) { Input().ReadPostData(urlencoded); }

const char* GHttpRequest::GetPostData(bool urlencoded) { return Input().GetPostData(urlencoded); }

uint32_t GHttpRequest::GetPostDataLength() { return Input().GetPostDataLength(); }

double GHttpRequest::CheckPostSpeed(uint32_t bytes) { return Input().CheckPostSpeed(bytes); }

void GHttpRequest::HandleAsyncPostData() {
  if (ecb_ != nullptr) Input().HandleAsyncPostData(method_.c_str());
}

bool GHttpRequest::ReadAsyncPostData() { return ecb_ != nullptr && Input().ReadAsyncPostData(); }

bool GHttpRequest::AsyncReadNextPart(ZenItem& description) {
  return ecb_ != nullptr && Input().AsyncReadNextPart(description);
}

AsyncFormReader::ValueRead GHttpRequest::AsyncReadNextValue(ZenItem& value, int maximum, int wanted,
                                                            int timeout_ms) {
  if (ecb_ == nullptr) return AsyncFormReader::ValueRead::kFailed;
  return Input().AsyncReadNextValue(value, maximum, wanted, timeout_ms);
}
