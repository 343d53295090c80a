// A stage for the store and temporary-file functions: a directory of the
// test's own holding the store root ("store"), the temporary directory
// ("tmp", made the first candidate through TMPDIR) and a directory outside
// both ("outside"), removed afterwards; the store installed as the current
// one with the quota the test chooses (no limit unless set).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/foundation/files/rfs_store.h"
#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/function_cases.h"

class FileStage : public ::testing::Test {
 protected:
  FileStage() {
    const char* previous = std::getenv("TMPDIR");
    if (previous) previous_tmpdir_ = previous;
    std::string pattern = std::string(previous && *previous ? previous : "/tmp") + "/kestro-files-XXXXXX";
    base_ = mkdtemp(pattern.data());
    root_ = base_ + "/store";
    tmp_ = base_ + "/tmp";
    outside_ = base_ + "/outside";
    for (const std::string& directory : {root_, tmp_, outside_}) mkdir(directory.c_str(), 0755);
    setenv("TMPDIR", tmp_.c_str(), 1);
    UseQuota(RfsStore::kNoLimit);
    InstallRfsStoreProvider([] { return Installed(); });
  }
  ~FileStage() override {
    InstallRfsStoreProvider(nullptr);
    Installed().reset();
    if (previous_tmpdir_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", previous_tmpdir_.c_str(), 1);
    }
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }

  // A fresh store on the same root with `quota` (its counter unmeasured).
  void UseQuota(uint32_t quota) { Installed() = std::make_shared<RfsStore>(GStr(root_.c_str()), quota); }
  RfsStore& Store() { return *Installed(); }

  stage::Outcome Eval(const std::string& text) { return stage_.Eval(text); }
  // stage::Describe of the result, or "!" and the error's code.
  std::string Run(const std::string& text) {
    const stage::Outcome outcome = Eval(text);
    if (outcome.error) return "!" + outcome.error->GetCode().str();
    return stage::Describe(*outcome.result);
  }
  // Each row's expression against what it must give (function_cases.h).
  void RunRows(std::span<const FunctionCase> rows) { RunCasesOn(stage_, rows); }

  // A binary variable `name` in the innermost scope.
  void SetBinary(const char* name, const std::string& bytes) {
    ZenItem value(static_cast<const void*>(bytes.data()), static_cast<int>(bytes.size()));
    stage_.Thread().request->GetScopeStack().SetVariable(name, &value, false);
  }

  static void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  static bool Exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
  }
  // The names in `directory`, sorted, joined by ",".
  static std::string Listing(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
    return joined;
  }
  // A shell command's exit status.
  static int Shell(const std::string& command) { return WEXITSTATUS(std::system(command.c_str())); }

  std::string base_, root_, tmp_, outside_;

 private:
  static std::shared_ptr<RfsStore>& Installed() {
    static std::shared_ptr<RfsStore> store;
    return store;
  }

  std::string previous_tmpdir_;
  stage::FunctionStage stage_{FunctionFamilies()};
};
