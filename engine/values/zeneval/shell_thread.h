// ShellThread: the values' thread object of a program that evaluates
// expressions outside the engine: one request whose scope stack holds the
// scope "var" and a current line. It becomes the thread
// object of every thread while it lives (such programs run one thread).
#pragma once

#include "common/refptr.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"

class ShellThread final : public ValuesThread {
 public:
  // `strict`: a missing variable of "var" is an error.
  explicit ShellThread(bool strict);
  ~ShellThread();
  ShellThread(const ShellThread&) = delete;
  ShellThread& operator=(const ShellThread&) = delete;

  GScope& Variables() { return *variables_; }

  ValuesRequest* GetRequest() override { return request_.get(); }
  int32_t GetLine() override { return line_; }
  void SetLine(int32_t line) override { line_ = line; }
  int32_t AddLine(int32_t lines) override;
  PagePartView* GetPagePart() override { return nullptr; }

 private:
  refptr<ValuesRequest> request_;
  refptr<GScope> variables_;
  int32_t line_ = -1;
};
