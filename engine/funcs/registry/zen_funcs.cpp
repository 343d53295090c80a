/*
 * Registers the rows of all families as numbered overloads and runs calls against them. Both call
 * forms meet in Dispatch, which picks an overload by name, count and types; fixed-count ones then
 * go through RunTimed, which records the time and adds context to failures. An overload's index is
 * its position in registration order, and the statistics and the per-thread snapshots are
 * addressed by that same number. ListOverloads later combines the three into the listing.
 */
#include "engine/funcs/registry/zen_funcs.h"

#include <exception>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/registry/call_failures.h"

namespace {

// The index is the vector's size before the new entry is added, which is the position the entry
// then takes. If one family fills 0 to 2, the next starts at 3, so numbers stay unique across
// families.
void RegisterFamily(const FunctionFamily& family, std::vector<std::unique_ptr<FuncDef>>& defs) {
  // A null scope is replaced by a text because passing null to %s is undefined.
  const TraceScope trace("ZenFuncs::RegisterScope",
                         [&] { return GStr::Format("scopename='%s'", family.scope ? family.scope : "(null)"); });
  for (const FuncTableEntry* row = family.table; row->name; ++row) {
    TraceLine("function '%s'", row->name);
    defs.push_back(std::make_unique<FuncDef>(family.scope, *row, static_cast<uint32_t>(defs.size())));
  }
}

std::vector<std::unique_ptr<FuncDef>> RegisterFamilies(std::span<const FunctionFamily> families) {
  const TraceScope trace("ZenFuncs::Zenfuncs");
  std::vector<std::unique_ptr<FuncDef>> defs;
  for (const FunctionFamily& family : families) RegisterFamily(family, defs);
  return defs;
}

// The elements of a list-form call, kept for the length of the call.
class ListArguments {
 public:
  // Without a list, `count_` stays -1 while the argument array gets size 0. The -1 must survive,
  // as a plain 0 would let such a call fit an overload without arguments.
  explicit ListArguments(ZenItem& list)
      : count_(list.GetListCount()), positional_(count_ < 0 ? 0 : count_, list.GetSourceStart(), list.GetSourceEnd()) {
    positional_.SetListForm(list);
    elements_.reserve(static_cast<size_t>(positional_.Count()));
    for (int i = 0; i < positional_.Count(); ++i) {
      // The reference is stored before Set gets the item, so the items named by the positional
      // form live as long as this object.
      elements_.push_back(list.GetListItem(i));
      positional_.Set(i, *elements_.back());  // a missing element is W001
    }
  }
  int Count() const { return count_; }  // -1 without list
  const PositionalArguments& Positional() const { return positional_; }

 private:
  // Must stay declared before `positional_`: members are initialized in declaration order, and the
  // size of `positional_` is computed from `count_`.
  int count_;
  PositionalArguments positional_;
  std::vector<refptr<ZenItem>> elements_;
};

}  // namespace

// The order of the members matters here: `keys_` and the size of `statistics_` are both taken from
// `defs_`, so `defs_` has to be declared, and thereby filled, before them.
ZenFuncs::ZenFuncs(std::span<const FunctionFamily> families, CallClock& clock)
    : defs_(RegisterFamilies(families)), keys_(defs_), clock_(clock), statistics_(defs_.size()) {}

ZenFuncs::~ZenFuncs() = default;

bool ZenFuncs::Call(const char* name, ZenItem& result, ZenItem& arguments) {
  // Lives until Dispatch has returned, which keeps the list's elements alive during the handler
  // and during the argument dump of a failure.
  const ListArguments list(arguments);
  return Dispatch(name, result, list.Positional(), list.Count());
}

bool ZenFuncs::CallPositional(const char* name, ZenItem& result, const PositionalArguments& arguments) {
  return Dispatch(name, result, arguments, arguments.Count());
}

bool ZenFuncs::Dispatch(const char* name, ZenItem& result, const PositionalArguments& arguments, int count) {
  const FuncKeyMap::Overloads overloads = keys_.Find(name);
  for (const FuncDef* const* def = overloads.begin; def != overloads.end; ++def) {
    // Tested before Accepts, so rows registered after a variadic one of the same name are never
    // reached. The handler is called directly, without clock or catch blocks.
    if ((*def)->IsVariadic()) return (*def)->GetHandler()(result, arguments);
    // The first fit decides: its answer is returned even when false, and no later overload is
    // tried. `name` goes along because failures report the name as called.
    if ((*def)->Accepts(count, arguments)) return RunTimed(**def, name, result, arguments);
  }
  return false;
}

// Records the run on a normal return as well as on both kinds of failure caught here, then lets
// the failure go on.
bool ZenFuncs::RunTimed(const FuncDef& def, const char* name, ZenItem& result, const PositionalArguments& arguments) {
  const int64_t start = clock_.Ticks();
  try {
    const bool handled = def.GetHandler()(result, arguments);
    statistics_.AddRun(def.GetIndex(), clock_.Ticks() - start);
    return handled;
  } catch (GFuncExc* failure) {
    // The elapsed time is taken before the dump is built, so rendering large arguments does not
    // count as time of the handler.
    statistics_.AddRun(def.GetIndex(), clock_.Ticks() - start);
    AddArgumentDump(*failure, name, arguments);
    // A bare throw passes on the same exception pointer, now with the added details; the caller
    // stays responsible for it.
    throw;
  } catch (const std::exception& failure) {
    statistics_.AddRun(def.GetIndex(), clock_.Ticks() - start);
    LogStandardException(failure, name);
    throw;
  }
}

// Joins the signatures in registration order with ", "; an unknown name has an empty range and
// gives "".
GStr ZenFuncs::ListSignatures(const char* name) {
  GStr signatures;
  const FuncKeyMap::Overloads overloads = keys_.Find(name);
  for (const FuncDef* const* def = overloads.begin; def != overloads.end; ++def) {
    if (!signatures.IsEmpty()) signatures += ", ";
    signatures += (*def)->GetSignature();
  }
  return signatures;
}

// The lock covers only the search and the creation of the entry. The array may be used after it is
// released, since inserting into a std::map does not move other entries and each thread asks only
// for the array under its own id.
GProfile* ZenFuncs::ThreadSnapshot() {
  std::lock_guard<std::mutex> guard(snapshots_lock_);
  std::unique_ptr<GProfile[]>& snapshot = snapshots_[std::this_thread::get_id()];
  if (!snapshot) snapshot.reset(new GProfile[defs_.size()]);
  return snapshot.get();
}

// Merges the counts first and then writes them into the calling thread's profiles. The entries
// returned point into that array, which the registry owns, so a second call on the same thread
// overwrites the numbers behind an earlier result.
std::vector<RegisteredOverload> ZenFuncs::ListOverloads() {
  const std::vector<CallStatistics::Totals> merged = statistics_.Merge();
  const double nanos_per_tick = clock_.NanosPerTick();
  // Ticks are scaled as double and the fraction is dropped: 7 ticks at 41.5 ns make 290.5, stored
  // as 290.
  const auto nanos = [&](int64_t ticks) { return static_cast<int64_t>(static_cast<double>(ticks) * nanos_per_tick); };
  GProfile* snapshot = ThreadSnapshot();
  std::vector<RegisteredOverload> overloads;
  overloads.reserve(defs_.size());
  for (const std::unique_ptr<FuncDef>& def : defs_) {
    const CallStatistics::Totals& totals = merged[def->GetIndex()];
    GProfile& profile = snapshot[def->GetIndex()];
    profile.SetRuns(totals.runs, nanos(totals.total), nanos(totals.fastest), nanos(totals.slowest));
    overloads.push_back({def->GetSignature(), &profile});
  }
  return overloads;
}
