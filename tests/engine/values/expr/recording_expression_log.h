// An expression log, installed while it lives, that times every parse while
// `timing` is set and records the texts it is handed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/values/expr/expression_log.h"

struct RecordingLog : ExpressionLog {
  RecordingLog() { InstallExpressionLog(this); }
  ~RecordingLog() { InstallExpressionLog(nullptr); }
  bool IsTiming() override { return timing; }
  void LogExpression(const GStr& text, double milliseconds) override {
    texts.push_back(text.str());
    EXPECT_GE(milliseconds, 0);
  }
  bool timing = true;
  std::vector<std::string> texts;
};
