// The case tables of the function families: a family's test is one table of
// rows, each an expression (after statements that prepare it) and what it
// must give, run through the real driver and registry on a fresh stage
// (function_stage.h: the scopes var, st, ro and session).
//
//   constexpr FunctionCase kCases[] = {
//       {"", "typeof(1)", "string number"},
//       {"a = [1, 2];", "count_defined_of(a)", "number/0 2"},
//       {"", "exists(1)", "!S002 func=exists"},
//   };
//   TEST(InspectionFunctions, Cases) { RunCases(FunctionFamilies(), kCases); }
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "tests/engine/funcs/function_stage.h"

struct FunctionCase {
  const char* setup;       // statements run first, each ending in ';' ("" for none)
  const char* expression;  // what is checked
  // stage::Describe of the result ("number/0 2", "bool true", "string a @x",
  // "undef"), or for an error "!" and its code, then any attributes it must
  // carry as "name=text", separated by "; " ("!S046 scope=ro; func=delete").
  const char* expected;
};

namespace stage {

// The statements of `setup`, each ending in ';'.
inline void RunSetup(FunctionStage& stage, const std::string& setup) {
  for (size_t start = 0, end; (end = setup.find(';', start)) != std::string::npos; start = end + 1) {
    const std::string statement = setup.substr(start, end - start);
    const Outcome outcome = stage.Eval(statement);
    ASSERT_EQ(outcome.error, nullptr) << "setup '" << statement << "': " << outcome.error->GetCode().str();
  }
}

inline void CheckError(const Outcome& outcome, const std::string& expected) {
  const size_t blank = expected.find(' ');
  const std::string code = expected.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
  if (!outcome.error) {
    ADD_FAILURE() << "no error, but " << Describe(*outcome.result);
    return;
  }
  EXPECT_EQ(outcome.error->GetCode().str(), code);
  for (size_t start = blank; start != std::string::npos && start < expected.size();) {
    const size_t end = expected.find("; ", start + 1);
    const std::string attribute =
        expected.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    const size_t equals = attribute.find('=');
    EXPECT_EQ(AttributeOf(*outcome.error, attribute.substr(0, equals).c_str()), attribute.substr(equals + 1))
        << attribute.substr(0, equals);
    start = end == std::string::npos ? end : end + 1;
  }
}

// stage::Describe of the result, or "!" and the error's code.
inline std::string Brief(const Outcome& outcome) {
  return outcome.error ? "!" + outcome.error->GetCode().str() : Describe(*outcome.result);
}

// `outcome` against an expected text of a case row.
inline void CheckOutcome(const Outcome& outcome, const std::string& expected) {
  if (expected[0] == '!') {
    CheckError(outcome, expected);
  } else if (outcome.error) {
    ADD_FAILURE() << "error " << outcome.error->GetCode().str() << " " << outcome.error->GetDebugInfo().str();
  } else {
    EXPECT_EQ(Describe(*outcome.result), expected);
  }
}

}  // namespace stage

// The rows one after another on one stage, so each sees what the rows before
// it set.
inline void RunCasesOn(stage::FunctionStage& stage, std::span<const FunctionCase> cases) {
  for (const FunctionCase& row : cases) {
    SCOPED_TRACE(std::string(row.setup) + " " + row.expression);
    stage::RunSetup(stage, row.setup);
    stage::CheckOutcome(stage.Eval(row.expression), row.expected);
  }
}

inline void RunCases(std::span<const FunctionFamily> families, std::span<const FunctionCase> cases) {
  for (const FunctionCase& row : cases) {
    SCOPED_TRACE(std::string(row.setup) + " " + row.expression);
    stage::FunctionStage stage(families);
    stage::RunSetup(stage, row.setup);
    stage::CheckOutcome(stage.Eval(row.expression), row.expected);
  }
}
