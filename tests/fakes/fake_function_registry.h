// A function registry (FunctionRegistry) that a test fills with functions of
// its own and installs for the process while it lives. Overloads of a name
// are tried in the order registered; each answers false when it does not
// accept the arguments. Every call is counted by name, and apart the calls
// that came in the positional form.
//
// A function takes its arguments as a list value (Register) or in order
// (RegisterPositional); either is called from either of the registry's
// calling forms, the list made from the positional arguments or the
// positional arguments read from the list's elements. OfferPositional(false)
// leaves the positional form to the base class, as a registry that offers
// only the list form does.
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
  using PositionalFunction = std::function<bool(ZenItem& result, const PositionalArguments& arguments)>;

  FakeFunctionRegistry() { InstallFunctionRegistry(this); }
  ~FakeFunctionRegistry() { InstallFunctionRegistry(nullptr); }
  FakeFunctionRegistry(const FakeFunctionRegistry&) = delete;
  FakeFunctionRegistry& operator=(const FakeFunctionRegistry&) = delete;

  // `statistics` (may be null) is what the overload's listing shows.
  void Register(const std::string& name, const std::string& signature, Function function,
                GProfile* statistics = nullptr) {
    functions_[name].push_back({signature, std::move(function), nullptr, statistics});
  }
  void RegisterPositional(const std::string& name, const std::string& signature, PositionalFunction function,
                          GProfile* statistics = nullptr) {
    functions_[name].push_back({signature, nullptr, std::move(function), statistics});
  }

  // Whether the positional form is this registry's own (the default).
  void OfferPositional(bool offered) { offers_positional_ = offered; }

  bool Call(const char* name, ZenItem& result, ZenItem& arguments) override {
    ++calls[name];
    const auto found = functions_.find(name);
    if (found == functions_.end()) return false;
    for (const Overload& overload : found->second) {
      if (overload.function) {
        if (overload.function(result, arguments)) return true;
        continue;
      }
      // The elements as positional arguments, as they are now.
      std::vector<refptr<ZenItem>> elements;
      for (int i = 0; i < arguments.GetListCount(); ++i) elements.push_back(arguments.GetListItem(i));
      PositionalArguments positional(static_cast<int>(elements.size()), arguments.GetSourceStart(),
                                     arguments.GetSourceEnd());
      for (size_t i = 0; i < elements.size(); ++i) positional.Set(static_cast<int>(i), *elements[i]);
      if (overload.positional(result, positional)) return true;
    }
    return false;
  }

  bool CallPositional(const char* name, ZenItem& result, const PositionalArguments& arguments) override {
    if (!offers_positional_) return FunctionRegistry::CallPositional(name, result, arguments);
    ++calls[name];
    ++positional_calls[name];
    const auto found = functions_.find(name);
    if (found == functions_.end()) return false;
    for (const Overload& overload : found->second) {
      if (overload.function ? overload.function(result, arguments.AsList()) : overload.positional(result, arguments)) {
        return true;
      }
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
  std::map<std::string, int> positional_calls;  // the calls that came in the positional form

 private:
  struct Overload {
    std::string signature;
    Function function;  // one of the two
    PositionalFunction positional;
    GProfile* statistics;
  };
  std::map<std::string, std::vector<Overload>> functions_;
  bool offers_positional_ = true;
};
