#include "engine/values/zeneval/shell_thread.h"

namespace {

ShellThread* installed = nullptr;

ValuesThread* Installed() { return installed; }

}  // namespace

// A request of no client: only its variables.
class ShellThread::Request final : public ValuesRequest {
 public:
  bool GetHeader(const char*, GStr&) override { return false; }
  GStr GetParam(const char*) override { return GStr(); }
  GStr GetUrlPath() override { return GStr(); }
  GStr GetQueryString() override { return GStr(); }
  GStr GetLanguage() override { return GStr(); }
  void AddError(const refptr<GErrMsg>&) override {}
  ScopeStack& GetScopeStack() override { return scopes_; }

 private:
  ScopeStack scopes_;
};

ShellThread::ShellThread(bool strict) : request_(new Request()), variables_(new GScope("var", nullptr, strict)) {
  request_->GetScopeStack().PushScope(variables_.get());
  installed = this;
  InstallValuesThreadProvider(&Installed);
}

ShellThread::~ShellThread() {
  InstallValuesThreadProvider(nullptr);
  installed = nullptr;
}

int32_t ShellThread::AddLine(int32_t lines) {
  const int32_t before = line_;
  if (line_ >= 0) line_ += lines;
  return before;
}
