// ZenFuncs: the registry of built-in functions and their call dispatch.
//
// Made once from the families of functions, in their order, and read only
// from then on: any number of threads call at once without a lock. A call
// names the function as written (lower case, "scope::name" for a scoped
// family; any case is found) and hands in its arguments; the registry tries
// the overloads of that name in registration order and runs the first that
// fits:
// - a variadic overload takes any call at once and ends the search, even
//   when a later overload would fit;
// - a fixed-count overload fits a call of its count whose arguments have the
//   types its codes ask (a holder without value is undef; nothing is
//   converted, so a number never fits a string);
// - a handler that answers false counts as no fit: the call answers false
//   and the caller reports the unknown function (S005).
// A list-form call whose argument item holds no list fits variadic
// overloads only. A missing element of an argument list is the failed
// check W001 "(T*)_ptr!=NULL".
//
// Failures of a fixed-count overload: a GFuncExc gets the attribute "func"
// (the name as called) and the debug text "Function arguments:\n" with the
// arguments as nested HTML lists, their names and texts escaped, and goes
// on; any other std::exception is written to the error log (type, message,
// the name, the script location) and goes on unchanged. A variadic
// overload's exceptions pass untouched.
//
// Statistics: every run of a fixed-count overload is counted and timed by
// the call clock (elapsed time of the handler; no processor times, no
// database wait), per thread without a lock (CallStatistics); variadic
// overloads are not timed. ListOverloads merges them for the page of
// registered functions.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "engine/core/stats/gprofile.h"
#include "engine/funcs/registry/call_clock.h"
#include "engine/funcs/registry/call_statistics.h"
#include "engine/funcs/registry/func_def.h"
#include "engine/funcs/registry/func_key_map.h"
#include "engine/funcs/registry/func_table.h"
#include "engine/values/host/function_registry.h"

class ZenFuncs final : public FunctionRegistry {
 public:
  // Registers every row of every family in order; `clock` times the runs
  // and must outlive the registry.
  explicit ZenFuncs(std::span<const FunctionFamily> families, CallClock& clock = MachineCallClock());
  ZenFuncs(std::initializer_list<FunctionFamily> families, CallClock& clock = MachineCallClock())
      : ZenFuncs(std::span<const FunctionFamily>(families.begin(), families.size()), clock) {}
  ~ZenFuncs();
  ZenFuncs(const ZenFuncs&) = delete;
  ZenFuncs& operator=(const ZenFuncs&) = delete;

  bool Call(const char* name, ZenItem& result, ZenItem& arguments) override;
  bool CallPositional(const char* name, ZenItem& result, const PositionalArguments& arguments) override;
  GStr ListSignatures(const char* name) override;
  // In registration order; the statistics are the calling thread's copy of
  // the merged counts, which stays as it is while the thread reads it.
  std::vector<RegisteredOverload> ListOverloads() override;
  size_t GetBucketCount() override { return keys_.GetBucketCount(); }
  void ResetStatistics() override { statistics_.Reset(); }

 private:
  // `count` is the call's argument count, -1 for a list-form call without list.
  bool Dispatch(const char* name, ZenItem& result, const PositionalArguments& arguments, int count);
  bool RunTimed(const FuncDef& def, const char* name, ZenItem& result, const PositionalArguments& arguments);
  // The calling thread's profiles of the overloads (made on first need).
  GProfile* ThreadSnapshot();

  std::vector<std::unique_ptr<FuncDef>> defs_;  // in registration order
  FuncKeyMap keys_;
  CallClock& clock_;
  CallStatistics statistics_;
  std::mutex snapshots_lock_;
  std::map<std::thread::id, std::unique_ptr<GProfile[]>> snapshots_;
};
