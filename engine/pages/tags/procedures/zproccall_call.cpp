// One procedure call: finding the procedure (kept for a while), binding
// and checking the arguments, and running the body in the call's scope.
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/stats/gprofile_timer.h"
#include "engine/core/thread/call_stack_guard.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/buffers/scratch_text.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/procedures/gproc_class.h"
#include "engine/pages/tags/procedures/procedure_tags.h"
#include "engine/values/access/variable_access.h"
#include "engine/values/expand/reference_expansion.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"

namespace {

// Carries a procedure call from the tag to the body's output. GenerateOutput gets a Target from
// FindProcedure, which takes the kept result or falls back to Resolve; then it has the procedure
// create a scope, binds the arguments, pushes the scope, checks the arguments and runs the body.
// The kept procedure, its expiry and the language map are shared between calls and guarded by
// lock_. The ArgumentPlan, made on each resolve, spares the calls that follow the matching of
// argument names against the procedure.
constexpr int kNoQuoting = 0;
// How long a call keeps the procedure it found before it looks again.
constexpr int64_t kKeepSeconds = 10;
// A packaged application never changes: what a call found stays.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

const GStr& UidName() {
  static const GStr name("uid");
  return name;
}

// A call's scope, given back to its procedure when the call ends, however
// it ends.
class CallScope {
 public:
  CallScope(const GProcedure& procedure, refptr<GScope> scope) : procedure_(procedure), scope_(std::move(scope)) {}
  ~CallScope() { procedure_.EndCallScope(scope_); }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  GScope& operator*() const { return *scope_; }
  GScope* get() const { return scope_.get(); }

 private:
  // Only a reference: GenerateOutput declares its Target before the CallScope, so the procedure is
  // still held when the destructor uses it.
  const GProcedure& procedure_;
  refptr<GScope> scope_;
};

}  // namespace

// Another page is kept only weakly, so it may be gone by now; the Target then has no procedure and
// FindProcedure resolves again. own_page tells that case from a procedure of the tag's own page,
// for which there is no page pointer to lock.
ZProcCall::Target ZProcCall::Take(const Kept& kept) {
  Target target;
  if (!kept.procedure) return target;
  if (!kept.own_page) {
    target.page = kept.page.lock();
    if (!target.page) return target;
  }
  target.procedure = kept.procedure;
  target.plan = kept.plan;
  return target;
}

// The lock stays held through Resolve, which writes the kept state without locking for itself.
ZProcCall::Target ZProcCall::FindProcedure(GHttpRequest& request) {
  std::lock_guard<GCriticalSection> guard(lock_);
  // A procedure found at clock value 100 may serve up to and including 110; at 111 it is looked up
  // again. With kNever this test cannot be true.
  if (CacheEnv().Now() > expiry_) return Resolve(request.GetLanguage());
  Target target;
  if (by_language_) {
    const GStr language = request.GetLanguage();
    const auto found = by_language_->find(language);
    if (found == by_language_->end()) return Resolve(language);
    target = Take(found->second);
  } else {
    target = Take(single_);
  }
  return target.procedure ? target : Resolve(request.GetLanguage());
}

// Looks in the tag's own file first, then in the file imported under its prefix, then among the
// page's local procedures. Only the file lookup sets `page`; for a local procedure it stays null,
// which Resolve takes to mean the tag's own page. Null is returned for a prefix without an import.
refptr<GProcClass> ZProcCall::FindClass(const GStr& language, std::shared_ptr<GPageTree>& page) {
  GStr file = Field(kFile);
  if (file.IsEmpty() && !Field(kPrefix).IsEmpty() && !GetTree().FindImport(Field(kPrefix), file)) return nullptr;
  if (file.IsEmpty()) return GProcClass::Of(GetTree().FindProcClass(GStr()).get());
  // The variant of a page follows the request's language only where
  // translations are on, as when a page runs.
  const GStr variant_language = CacheEnv().TranslationsOn() ? language : GStr();
  const refptr<GPageModel> caller = GPageModel::Find(GetTree().GetModelName(), nullptr);
  GProcClass::FileProcedures found = GProcClass::FindByFile(file, caller.get(), variant_language);
  page = std::move(found.tree);
  return found.procedures;
}

// Looks the procedure up afresh, makes its plan and keeps both for later calls. The caller must
// hold lock_. When there is no class, the error names the file, else the prefix, else the local
// procedure, in the order FindClass tried them.
ZProcCall::Target ZProcCall::Resolve(const GStr& language) {
  const GStr& name = Field(kProcName);
  Target target;
  const refptr<GProcClass> procedures = FindClass(language, target.page);
  if (!procedures) {
    if (!Field(kFile).IsEmpty()) {
      ThrowTagError(GStr::Format("Couldn't find any procedures in srcfile '%.256s'", Field(kFile).c_str()));
    }
    if (!Field(kPrefix).IsEmpty()) {
      ThrowTagError(GStr::Format("Procedure prefix '%.256s' has not been imported.", Field(kPrefix).c_str()));
    }
    ThrowTagError(GStr::Format("Call to undefined local procedure '%.256s'.", name.c_str()));
  }
  const GPageTree& defining_page = target.page ? *target.page : GetTree();
  // Once a defining page with translatable texts has been met, results are kept per language,
  // since each language may have its own page variant; the map then takes the place of single_
  // until ForgetProcedure.
  if (defining_page.GetTranslatableCount() > 0 && !by_language_) by_language_ = std::make_unique<std::map<GStr, Kept>>();
  expiry_ = CacheEnv().RunsFromDataFile() ? kNever : CacheEnv().Now() + kKeepSeconds;

  target.procedure = procedures->FindProc(name);
  if (!target.procedure) {
    GStr message = GStr::Format("Call to undefined procedure '%.256s'", name.c_str());
    if (!Field(kFile).IsEmpty()) {
      message.AppendFormat(" in sourcefile '%.256s'", Field(kFile).c_str());
    } else if (!Field(kPrefix).IsEmpty()) {
      message.AppendFormat(" in file imported with prefix '%.256s'", Field(kPrefix).c_str());
    }
    ThrowTagError(message);
  }
  target.procedure->CheckSanity();
  target.plan = MakePlan(*target.procedure);
  Kept kept;
  kept.procedure = target.procedure.get();
  kept.page = target.page;
  kept.own_page = !target.page;
  kept.plan = target.plan;
  if (by_language_) {
    (*by_language_)[language] = kept;
  } else {
    single_ = kept;
  }
  return target;
}

// Works out all that depends on names but not on values. plan->arguments runs parallel to
// arguments_, and plan->bound to the procedure's declared arguments. For declared a (default 1)
// and b, a call with only b="x" gives arguments {kDeclared|kPlainWord} and bound {false, true};
// the default of a is marked false in bound_defaults, and b goes to appended unless the defaults
// hold a value for it.
std::shared_ptr<const ZProcCall::ArgumentPlan> ZProcCall::MakePlan(const GProcedure& procedure) const {
  auto plan = std::make_shared<ArgumentPlan>();
  plan->binds_uid = procedure.HasArg(UidName());
  plan->arguments.reserve(arguments_.size());
  for (const refptr<GVarNode>& argument : arguments_) {
    const GStr& name = argument->GetName();
    plan->arguments.push_back(static_cast<uint8_t>((procedure.HasArg(name) ? ArgumentPlan::kDeclared : 0) |
                                                   (zenop::IsLowerWord(name) ? ArgumentPlan::kPlainWord : 0)));
  }
  for (const refptr<GProcArg>& declared : procedure.GetArgs()) {
    const GStr& name = declared->GetName();
    bool bound = plan->binds_uid && name == UidName();
    for (size_t index = 0; !bound && index < arguments_.size(); ++index) {
      // Only plain words count as bound here. A name that has to be read as a path is left to
      // CheckArguments, which looks the variable up in the scope.
      bound = (plan->arguments[index] & ArgumentPlan::kPlainWord) && arguments_[index]->GetName() == name;
    }
    plan->bound.push_back(bound);
  }
  const GScope* declaration = procedure.GetDeclScope().get();
  const ZenHash* defaults = declaration ? declaration->GetOwnVariables() : nullptr;
  if (defaults) {
    const std::deque<refptr<GProcArg>>& declared = procedure.GetArgs();
    // bound_defaults follows the order in which ForEach visits the declaration's variables; true
    // marks a default that the call replaces with its own value.
    defaults->ForEach([&](const GVarNode& node) {
      bool bound = false;
      for (size_t index = 0; !bound && index < declared.size(); ++index) {
        bound = plan->bound[index] && declared[index]->GetName() == node.GetName();
      }
      plan->bound_defaults.push_back(bound);
    });
  }
  // The plain words BindArguments stores that no default holds, in its order.
  const auto add_word = [&](const GStr& name) {
    const GVarNode* node = defaults ? defaults->Find(name.view()) : nullptr;
    // A default's node without a value counts as absent, so its word is appended too.
    if (!node || !node->GetItem()) plan->appended.push_back(name);
  };
  if (plan->binds_uid) add_word(UidName());
  for (size_t index = 0; index < arguments_.size(); ++index) {
    // Undeclared words are left out because BindArguments raises an error on them before storing
    // anything under their name.
    if (plan->arguments[index] == (ArgumentPlan::kDeclared | ArgumentPlan::kPlainWord)) {
      add_word(arguments_[index]->GetName());
    }
  }
  return plan;
}

// Stores the call's values in the new scope, the tag's uid first and then the arguments in written
// order. The plan must have been made for the present arguments_, as its flags are read by the
// same index.
void ZProcCall::BindArguments(GHttpRequest& request, GProcedure& procedure, const ArgumentPlan& plan,
                              GScope& scope) {
  if (plan.binds_uid) {
    scope.AdoptWord(UidName(), MakeRef<ZenItem>(GetUid().c_str()), true);
    TraceLine("Argument 'uid' = '%s'", GetUid().c_str());
  }
  // Argument names are mostly plain words, which the scope takes without
  // reading them as paths.
  for (size_t index = 0; index < arguments_.size(); ++index) {
    const GVarNode& argument = *arguments_[index];
    const GStr& name = argument.GetName();
    const uint8_t use = plan.arguments[index];
    // MakePlan only records that a name is undeclared; the error is raised here, so each call that
    // reaches the argument reports it.
    if (!(use & ArgumentPlan::kDeclared)) {
      ThrowTagError(GStr::Format("Call to procedure '%.256s' with unknown argument '%.128s'.",
                                 procedure.GetName().c_str(), name.c_str()));
    }
    const bool plain_word = use & ArgumentPlan::kPlainWord;
    ZenItem* value = argument.GetItem().get();
    if (value->GetType() == ZEN_STRING) {
      // The scope keeps the holder made of the text, not a copy of it.
      refptr<ZenItem> expanded = ExpandArgument(request, index, *value);
      TraceLine("Argument '%s' = '%s'", name.c_str(), expanded->GetString());
      if (plain_word) {
        scope.AdoptWord(name, std::move(expanded), true);
      } else {
        scope.SetVariable(name.c_str(), expanded.get(), true);
      }
    } else {
      // Lists and hashes pass as they are: the scope's holder shares the value.
      if (plain_word) {
        scope.SetWord(name, *value, true, nullptr);
      } else {
        scope.SetVariable(name.c_str(), value, true);
      }
      TraceLine("Argument '%s' = (%s)%s", name.c_str(), value->GetTypeName(), value->GetString());
    }
  }
}

refptr<ZenItem> ZProcCall::ExpandArgument(GHttpRequest& request, size_t index, ZenItem& value) const {
  // The cut text is used only if it was made from this very item. An argument added by SetArgument
  // has no such entry, and its text is expanded from the value below.
  if (index < cut_arguments_.size() && cut_arguments_[index].source.get() == &value) {
    const CutText& text = *cut_arguments_[index].text;
    // A literal is used as it stands, without consulting the request.
    if (const GStr* literal = text.Literal()) return MakeRef<ZenItem>(literal->c_str());
    // The value copies the text: it is built where nothing is allocated.
    const ScratchText expanded;
    text.ExpandInto(request, *expanded, kNoQuoting, true);
    return MakeRef<ZenItem>(expanded->c_str());
  }
  return MakeRef<ZenItem>(ExpandText(request, GStr(value.GetString()), kNoQuoting, true).c_str());
}

// Goes through the arguments in declared order and raises the first failure. It needs the call's
// scope already pushed, so that asserts and messages can read the values just bound.
void ZProcCall::CheckArguments(GHttpRequest& request, GProcedure& procedure, const ArgumentPlan& plan,
                               GScope& scope) {
  const std::deque<refptr<GProcArg>>& declared = procedure.GetArgs();
  for (size_t index = 0; index < declared.size(); ++index) {
    const GProcArg* argument = declared[index].get();
    // The scope lookup comes last, so it is spent only on an argument with neither a default nor a
    // plain-word value in the call.
    if (!argument->HasDefault() && !plan.bound[index] && !scope.GetVariable(argument->GetName().c_str(), 0)) {
      ThrowTagError(GStr::Format("call to procedure '%.128s' lacks required argument '%.128s'",
                                 procedure.GetName().c_str(), argument->GetName().c_str()));
    }
    // An assert is tested for defaults as well as for values passed by the call; an empty one
    // passes.
    if (argument->GetAssert().IsEmpty() || EvalBool(request, argument->GetAssert())) continue;
    // The declaration's own message is expanded first, so it can include the offending value.
    if (!argument->GetMsg().IsEmpty()) ThrowSyntaxError(ExpandText(request, argument->GetMsg(), kNoQuoting, false));
    ThrowSyntaxError(GStr::Format("call to procedure '%.128s' fails assert '%.512s' for argument '%.128s'",
                                  procedure.GetName().c_str(), argument->GetAssert().c_str(),
                                  argument->GetName().c_str()));
  }
}

void ZProcCall::GenerateOutput(GHttpRequest& request) {
  const TraceScope trace("ZProcCall::GenerateOutput",
                         [&] { return GStr::Format("calling %.256s", Field(kProcName).c_str()); });
  // This local Target holds the defining page and the plan for the whole call, even if another
  // thread replaces the kept entry meanwhile.
  const Target target = FindProcedure(request);
  if (!target.procedure) ThrowAssertion("procedure!=NULL", "zproc", __LINE__);
  GProcedure& procedure = *target.procedure;
  procedure.CheckSanity();
  GProfileTimer timer(&procedure, nullptr);

  const ArgumentPlan& plan = *target.plan;
  const CallScope scope(procedure, procedure.CreateCallScope(request, plan.bound_defaults, plan.appended));
  // Binding comes before the push, so references in the argument texts are read in the caller's
  // scopes: x="$(x)" passes the caller's x, not the procedure's.
  BindArguments(request, procedure, plan, *scope);
  // Declared after the CallScope and so destroyed before it: the scope leaves the stack before the
  // procedure gets it back.
  const GScopeGuard pushed(request.GetScopeStack(), scope.get());
  CheckArguments(request, procedure, plan, *scope);

  GThread* thread = request.GetThread();
  // Without a thread there is no call stack to record the location on, so the body runs without a
  // location frame.
  if (!thread) {
    if (request.IsActive()) procedure.GenerateOutput(request);
    return;
  }
  // The location is text made for the trace only.
  if (Tracer().WritesLines()) TraceLine("Calling the procedure from %s", thread->GetLocation(false).c_str());
  const CallStackGuard location(*thread, thread->PushLocation(procedure.GetCallFrame(), nullptr, false));
  // The request may have become inactive by now; the body is then skipped although the arguments
  // were bound and checked.
  if (request.IsActive()) procedure.GenerateOutput(request);
}
