// IncludeArguments: the query of an include put into the request's "input"
// scope for as long as the included page runs; then every variable it set
// gets its earlier value back, or is removed when it had none, also when an
// exception passes. Without an "input" scope on the stack (an include
// outside a served page), one holding just the arguments is pushed.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

class GHttpRequest;
class GScope;
class GScopeGuard;

class IncludeArguments {
 public:
  // `query` may be null or empty: nothing changes.
  IncludeArguments(GHttpRequest& request, const char* query);
  ~IncludeArguments();
  IncludeArguments(const IncludeArguments&) = delete;
  IncludeArguments& operator=(const IncludeArguments&) = delete;

 private:
  void Restore();

  refptr<GScope> input_;
  std::unique_ptr<GScopeGuard> own_input_;
  // Each argument's name and the input variable's earlier value (null: none).
  std::vector<std::pair<GStr, refptr<ZenItem>>> saved_;
};
