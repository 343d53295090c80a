/*
 * Makes one ShellThread the values' thread object through a file-level pointer that the
 * constructor sets and the destructor clears.
 */
#include "engine/values/zeneval/shell_thread.h"

#include "engine/values/host/detached_request.h"

namespace {

ShellThread* installed = nullptr;

ValuesThread* Installed() { return installed; }

}  // namespace

ShellThread::ShellThread(bool strict) : request_(new DetachedRequest()), variables_(new GScope("var", nullptr, strict)) {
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
  // A negative line, such as the initial -1, stays as it is instead of counting up.
  if (line_ >= 0) line_ += lines;
  return before;
}
