// One response written through ResponseOutput to an EcbTestHost, with the
// request side played by the test: request headers, parameters, the error
// level and what the output told the page.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/response/response_output.h"
#include "tests/fakes/ecb_test_host.h"
#include "tests/fakes/http_body_decoding.h"

class PageRequest final : public OutputRequest {
 public:
  bool GetHeader(const char* name, GStr& value) override {
    const auto found = headers.find(name);
    if (found == headers.end()) return false;
    value = found->second.c_str();
    return true;
  }
  int32_t GetParamInt(const char* name) override {
    const auto found = params.find(name);
    return found == params.end() ? 0 : std::atoi(found->second.c_str());
  }
  GStr GetCharset() override { return charset; }
  bool IsIgnoringClientDisconnect() override { return ignore_disconnect; }
  bool IsPageLoaded() override { return page_loaded; }
  void RecordETag(const GStr& tag) override { recorded_etags.push_back(tag.c_str()); }
  void OfferClientAborted() override { ++aborted_offers; }
  int32_t GetErrorLevel() override { return error_level; }
  void RaiseErrorLevel(int32_t level) override { error_level = std::max(error_level, level); }

  std::map<std::string, std::string> headers;
  std::map<std::string, std::string> params;
  GStr charset;
  bool ignore_disconnect = false;
  bool page_loaded = false;
  int32_t error_level = 0;
  std::vector<std::string> recorded_etags;
  int aborted_offers = 0;
};

// The host outlives the output; every completion has run before the output
// goes.
struct OutputExchange {
  explicit OutputExchange(const char* method = "GET", bool http11 = true)
      : host(std::make_unique<EcbTestHost>(method)),
        output(std::make_unique<ResponseOutput>(host->ecb(), headers, request, nullptr)) {
    output->RegisterCompletion();
    output->SetKeepAlive(true);
    output->SetChunkedAllowed(http11);
  }
  ~OutputExchange() {
    host->AwaitCompletions();
    output.reset();
  }

  // The header text of the one header send ("" when none or several).
  std::string SentHeaders() {
    const std::vector<EcbTestHost::HeaderSend> sends = host->HeaderSends();
    return sends.size() == 1 ? sends[0].headers : std::string();
  }
  bool HasHeader(const std::string& line) { return SentHeaders().find(line + "\r\n") != std::string::npos; }
  bool HasHeaderNamed(const std::string& name) { return SentHeaders().find(name + ": ") != std::string::npos; }

  std::unique_ptr<EcbTestHost> host;
  PageRequest request;
  GHeaderList headers;
  std::unique_ptr<ResponseOutput> output;
};
