// A stage for functions fed with texts made by the test (random tables and
// documents, python3's output): variables of the scope "var" set from bytes,
// a directory of its own, and a helper that runs a python3 script given
// as text.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/function_stage.h"

// What python3 writes running `script` (saved as `name` in `dir`) with
// `arguments`; "failed: " before it when the script fails.
inline std::string RunPython(const std::string& dir, const char* name, const char* script,
                             const std::string& arguments) {
  const std::string path = dir + "/" + name;
  std::ofstream(path) << script;
  std::string out;
  FILE* pipe = popen(("python3 " + path + " " + arguments).c_str(), "r");
  if (!pipe) return "failed: popen";
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pclose(pipe) != 0) out = "failed: " + out;
  return out;
}

class TextStage : public ::testing::Test {
 protected:
  TextStage() : stage_(FunctionFamilies()) {
    char dir[] = "/tmp/kestro-text-XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  ~TextStage() override { std::filesystem::remove_all(dir_); }

  // The string variable `name` holding `text` (zero bytes included).
  void Set(const char* name, const std::string& text) {
    ZenItem value(text.c_str(), static_cast<int>(text.size()));
    stage_.Thread().request->GetScopeStack().FindScope("var", nullptr)->SetVariable(name, &value, true);
  }

  stage::Outcome Eval(const std::string& expression) { return stage_.Eval(expression); }

  stage::FunctionStage stage_;
  std::string dir_;  // this test's own, for files and scripts
};
