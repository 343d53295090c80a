/*
 * Lays an include's query over the input scope and takes it off again. The constructor parses the
 * query into a scope of its own, then saves the old value of each name before setting the new one;
 * the destructor plays the saved list back.
 */
#include "engine/pages/serving/include_arguments.h"

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"

IncludeArguments::IncludeArguments(GHttpRequest& request, const char* query) {
  // input_ stays null on this path; saved_ stays empty with it, so Restore never touches the null
  // scope.
  if (!query || !*query) return;
  refptr<GScope> arguments = new GScope(nullptr);
  request.ParseQuery(arguments.get(), query);
  input_ = request.FindScope("input", nullptr);
  if (!input_) {
    input_ = new GScope("input");
    // The guard is a member, so it ends only after the destructor's body has restored the
    // variables, and before input_ lets go of the scope.
    own_input_ = std::make_unique<GScopeGuard>(request.GetScopeStack(), input_.get());
  }
  for (refptr<GVarNode> node = arguments->FirstVariable(); node; node = arguments->NextVariable()) {
    const refptr<ZenItem> previous = input_->GetVariable(node->GetName().c_str(), -1);
    // A copy: setting the variable may change its holder in place.
    saved_.emplace_back(node->GetName(), previous ? refptr<ZenItem>(new ZenItem(*previous)) : nullptr);
    input_->SetVariable(node->GetName().c_str(), node->GetItem().get(), true);
  }
}

IncludeArguments::~IncludeArguments() {
  try {
    Restore();
  } catch (GFatalExc* raised) {
    // Never raised out of a destructor: the include's own error (if any)
    // is what the request reports.
    std::unique_ptr<GFatalExc> failure(raised);
    failure->Uncount();
    GLog::AppendError(GStr("Failed to restore the input of an include: ") + failure->GetText());
  }
}

void IncludeArguments::Restore() {
  // Newest first, so a name saved twice would end with its oldest value.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      input_->SetVariable(it->first.c_str(), it->second.get(), true);
    } else {
      input_->UnsetVariable(it->first.c_str(), true, -1);
    }
  }
}
