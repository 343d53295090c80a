// zif, and the branch that zif and zonchange share: the whole body when
// taken, else only the zelse children.
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/pages/parts/part_profile.h"
#include "engine/pages/tags/conditional/conditional_tags.h"

namespace {

// The request's branch flag set for the life of a branch, then put back.
class BranchFlagFor {
 public:
  BranchFlagFor(GHttpRequest& request, bool taken) : request_(request), saved_(request.GetBranchFlag()) {
    request_.SetBranchFlag(taken);
  }
  // Runs on normal exit and when an exception unwinds. A taken zif nested in a false branch sets
  // true, then puts false back, so the outer tag's next zelse still generates.
  ~BranchFlagFor() { request_.SetBranchFlag(saved_); }
  BranchFlagFor(const BranchFlagFor&) = delete;
  BranchFlagFor& operator=(const BranchFlagFor&) = delete;

 private:
  GHttpRequest& request_;
  const bool saved_;
};

}  // namespace

void ZIf::SetAttribute(const GStr& name, const GStr& value) {
  // The schema knows only the name "cond", so this second spelling has to be mapped by hand.
  if (IsNamed(name, "condition")) {
    SetField(kCond, value);
  } else if (!SetFieldByName(name, value, kCond, kFieldCount)) {
    ZTag::SetAttribute(name, value);
  }
}

void ZIf::Check() {
  if (Field(kCond).IsEmpty()) ThrowTagError("required attribute 'condition' missing");
}

void ZIf::Prepare() {
  GPagePart::Prepare();
  // Starting from empty keeps a second preparation from listing a zelse twice. The positions stay
  // right only while the list of children is unchanged.
  else_children_.clear();
  const auto& children = GetChildren();
  for (size_t i = 0; i < children.size(); ++i) {
    if (dynamic_cast<const ZElse*>(children[i].get())) else_children_.push_back(i);
  }
}

// The condition is evaluated before the flag is set, so it runs under the enclosing branch's flag,
// and an error in it leaves that flag untouched.
void ZIf::GenerateOutput(GHttpRequest& request) { GenerateBranch(request, EvalBool(request, Field(kCond))); }

void ZIf::GenerateBranch(GHttpRequest& request, bool taken) {
  const BranchFlagFor flag(request, taken);
  if (taken) {
    GPagePart::GenerateOutput(request);
  } else {
    GenerateElseChildren(request);
  }
}

void ZIf::GenerateElseChildren(GHttpRequest& request) {
  GThread* thread = request.GetThread();
  PagePartView* const saved_part = thread ? thread->GetPagePart() : nullptr;
  const int32_t saved_line = thread ? thread->GetLine() : -1;
  PartProfile profile(thread);
  const auto& children = GetChildren();
  for (const size_t i : else_children_) {
    // Tested before each zelse, so a request that ends during one child starts no further one.
    if (!request.IsActive()) break;
    try {
      GenerateChild(*children[i], request, profile);
    } catch (...) {
      profile.Close();
      throw;
    }
  }
  profile.Close();
  if (thread) thread->SetPagePart(saved_part, saved_line);
}
