// FunctionRegistry: the built-in functions the expression language calls by
// name.
//
// The function library implements it and the application installs it at
// start-up; until then no function exists, and every call reports an
// unknown function. Tests install a registry of their own (tests/fakes).
//
// Called from any engine thread at once.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

// The run statistics the core keeps of each overload; only the core reads them.
class GProfile;

// One registered overload, as the page of registered functions lists it.
struct RegisteredOverload {
  GStr signature;                  // e.g. "ROUND(datetime,number)"
  GProfile* statistics = nullptr;  // owned by the registry; null when it keeps none
};

// The arguments of a call without named arguments, in order, as the
// caller's own holders: no list value is made for them unless a function
// asks for one. Each holder is named as its element of the list form would
// be (a variable's name, else none). A function reads them during the call;
// it may keep a reference to a holder, which the caller then leaves as it
// is, or a copy.
class PositionalArguments {
 public:
  // `count` arguments, each given by Set before the call; the argument list
  // spans `start`..`end` of the text (the list form's value carries that
  // span, line 0).
  PositionalArguments(int count, int start, int end) : holders_(inline_), count_(count), start_(start), end_(end) {
    if (count > kInline) {
      more_.reset(new ZenItem*[static_cast<size_t>(count)]);
      holders_ = more_.get();
    }
  }
  PositionalArguments(const PositionalArguments&) = delete;
  PositionalArguments& operator=(const PositionalArguments&) = delete;

  void Set(int index, ZenItem& holder) { holders_[index] = &holder; }

  int Count() const { return count_; }
  const ZenItem& operator[](int index) const { return *holders_[index]; }
  int GetSourceStart() const { return start_; }
  int GetSourceEnd() const { return end_; }

  // The same arguments in the list form: a holder of a new list value with
  // an element per argument sharing its value, named as the argument. Made
  // on the first request; later requests give the same holder.
  ZenItem& AsList() const;
  // For arguments that are the elements of a caller's list (not owned; it
  // must outlive them): AsList gives that list, and none is made.
  void SetListForm(ZenItem& list) { given_list_ = &list; }
  // The list AsList made, or null.
  ZenItem* MadeList() const { return list_.get(); }

 private:
  static constexpr int kInline = 8;  // more are rare
  ZenItem* inline_[kInline];
  std::unique_ptr<ZenItem*[]> more_;
  ZenItem** holders_;
  int count_;
  int start_, end_;
  ZenItem* given_list_ = nullptr;
  mutable refptr<ZenItem> list_;
};

class FunctionRegistry {
 public:
  // Calls the overload of `name` (lower case; "scope::name" for a function
  // registered under a scope) that accepts `arguments` (a list value, its
  // elements named for named arguments): true with the function's value in
  // `result`, false when no overload accepts them. A function may raise
  // GFuncExc, or any other exception, which reaches the caller.
  virtual bool Call(const char* name, ZenItem& result, ZenItem& arguments) = 0;
  // The same for a call without named arguments, which the expression
  // language makes this way. It must give what the list form gives for
  // `arguments.AsList()`; the default calls the list form with it, so a
  // registry needs to offer this form only to spare the list.
  virtual bool CallPositional(const char* name, ZenItem& result, const PositionalArguments& arguments) {
    return Call(name, result, arguments.AsList());
  }
  // The signatures of every overload of `name` joined by ", "; "" when the
  // name has none.
  virtual GStr ListSignatures(const char* name) = 0;
  // Every overload of every name, and the bucket count of the registry's
  // map. A registry that does not list its overloads answers none.
  virtual std::vector<RegisteredOverload> ListOverloads() { return {}; }
  virtual size_t GetBucketCount() { return 0; }
  // Starts the run statistics afresh (the engine was reset); nothing for a
  // registry that keeps none.
  virtual void ResetStatistics() {}

 protected:
  ~FunctionRegistry() = default;
};

// The installed registry, or null.
FunctionRegistry* CurrentFunctionRegistry();

// Installs `registry` (not owned; it must outlive its use), null for none.
void InstallFunctionRegistry(FunctionRegistry* registry);
