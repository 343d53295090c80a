// A function registry (FunctionRegistry) that a test fills with functions of
// its own and installs for the process while it lives. Overloads of a name
// are tried in the order registered; each answers false when it does not
// accept the arguments. Every call is counted by name.
//
//   FakeFunctionRegistry registry;
//   registry.Register("twice", "twice(number)", [](ZenItem& result, ZenItem& args) {
//     if (args.GetListCount() != 1) return false;
//     result.SetNumber(args.GetListItem(0)->GetNumber() * 2, 0);
//     return true;
//   });
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

class FakeFunctionRegistry : public FunctionRegistry {
 public:
  using Function = std::function<bool(ZenItem& result, ZenItem& arguments)>;

  FakeFunctionRegistry() { InstallFunctionRegistry(this); }
  ~FakeFunctionRegistry() { InstallFunctionRegistry(nullptr); }
  FakeFunctionRegistry(const FakeFunctionRegistry&) = delete;
  FakeFunctionRegistry& operator=(const FakeFunctionRegistry&) = delete;

  // `statistics` (may be null) is what the overload's listing shows.
  void Register(const std::string& name, const std::string& signature, Function function,
                GProfile* statistics = nullptr) {
    functions_[name].push_back({signature, std::move(function), statistics});
  }

  bool Call(const char* name, ZenItem& result, ZenItem& arguments) override {
    ++calls[name];
    const auto found = functions_.find(name);
    if (found == functions_.end()) return false;
    for (const Overload& overload : found->second) {
      if (overload.function(result, arguments)) return true;
    }
    return false;
  }

  GStr ListSignatures(const char* name) override {
    std::string joined;
    const auto found = functions_.find(name);
    if (found == functions_.end()) return GStr();
    for (const Overload& overload : found->second) joined += (joined.empty() ? "" : ", ") + overload.signature;
    return GStr(joined.c_str());
  }

  std::vector<RegisteredOverload> ListOverloads() override {
    std::vector<RegisteredOverload> overloads;
    for (const auto& [name, list] : functions_) {
      for (const Overload& overload : list) overloads.push_back({GStr(overload.signature.c_str()), overload.statistics});
    }
    return overloads;
  }
  size_t GetBucketCount() override { return functions_.size(); }

  std::map<std::string, int> calls;

 private:
  struct Overload {
    std::string signature;
    Function function;
    GProfile* statistics;
  };
  std::map<std::string, std::vector<Overload>> functions_;
};
