// A stage for the "crypt" functions: the whole function library, binary
// variables set from C++ and binary results read back as bytes.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/function_cases.h"

class CryptStage : public ::testing::Test {
 protected:
  stage::Outcome Eval(const std::string& text) { return stage_.Eval(text); }
  // stage::Describe of the result, or "!" and the error's code.
  std::string Run(const std::string& text) { return stage::Brief(Eval(text)); }
  // The bytes of a binary result ("" after an error, which fails the test).
  std::string BytesOf(const std::string& expression) {
    const stage::Outcome outcome = Eval(expression);
    EXPECT_EQ(outcome.error, nullptr) << expression << ": " << outcome.error->GetCode().str();
    if (outcome.error) return "";
    return std::string(reinterpret_cast<const char*>(outcome.result->GetBinaryData()),
                       static_cast<size_t>(outcome.result->GetBinaryLength()));
  }
  void RunRows(std::span<const FunctionCase> rows) { RunCasesOn(stage_, rows); }
  // A binary variable `name` in the innermost scope.
  void SetBinary(const char* name, const std::string& bytes) {
    ZenItem value(static_cast<const void*>(bytes.data()), static_cast<int>(bytes.size()));
    stage_.Thread().request->GetScopeStack().SetVariable(name, &value, false);
  }
  // A string variable (a key text block).
  void SetText(const char* name, const std::string& text) {
    ZenItem value(text.c_str());
    stage_.Thread().request->GetScopeStack().SetVariable(name, &value, false);
  }
  std::string TextOf(const std::string& expression) {
    const stage::Outcome outcome = Eval(expression);
    EXPECT_EQ(outcome.error, nullptr) << expression;
    return outcome.error ? "" : outcome.result->GetString();
  }

  static std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
  }

  stage::FunctionStage stage_{FunctionFamilies()};
};
