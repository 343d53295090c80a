/*
 * Builds a procedure, guards it against memory changes and supplies the scopes its calls run in.
 * The declaration scope made from the arguments' defaults is the pattern for every call scope. One
 * emptied scope is parked in an atomic pointer: CreateCallScope takes it out or makes a new one,
 * and EndCallScope puts it back if the place is free. Backup records a checksum and a copy, and
 * CheckSanity compares against them later, so the watched fields must be final by then.
 */
#include "engine/pages/procedures/gprocedure.h"

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/parts/gpage_part.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"

namespace {

// Any fixed values serve; they only have to stay the same.
constexpr uint16_t kStrictSeed = 0x5A3C;
constexpr uint16_t kLaxSeed = 0x3C5A;
// Tells an argument with an empty default from one without a default, whose texts hash alike.
constexpr uint16_t kHasDefaultMark = 0x0F1E;

uint16_t Hash(const GStr& text) { return MemorySelfCheck::TextChecksum(text); }

}  // namespace

GProcedure::GProcedure(const GStr& name, const GStr& model_name, int32_t line, bool strict) {
  fields_.name = name;
  fields_.model_name = model_name;
  fields_.line = line;
  fields_.strict = strict ? 1 : 0;
  call_frame_ = GStr::Format("from %s call at ", name.c_str());
}

GProcedure::~GProcedure() {
  // The parked pointer owns one reference that no refptr counts, so it is released by hand.
  if (GScope* spare = spare_call_scope_.exchange(nullptr)) spare->Release();
}

void GProcedure::AddArg(const GStr& name, const GStr& default_value, const GStr& assertion, const GStr& msg,
                        bool has_default) {
  fields_.arguments.push_back(new GProcArg(name, default_value, assertion, msg, has_default));
}

void GProcedure::SetBody(std::unique_ptr<GPagePart> body) {
  fields_.body = std::move(body);
  if (fields_.body) fields_.body->SetProcedure(this);
}

void GProcedure::InitDeclScope() {
  refptr<GScope> scope = new GScope(fields_.name.c_str());
  for (const refptr<GProcArg>& argument : fields_.arguments) {
    // An argument without a default gets no variable here, so positions in this scope can differ
    // from those in the argument list.
    if (!argument->HasDefault()) continue;
    ZenItem value(argument->GetDefault().c_str());
    scope->SetVariable(argument->GetName().c_str(), &value, true);
  }
  fields_.declaration_scope = scope;
}

// Must come after InitDeclScope: the declaration scope's pointer lies in the watched block, and
// setting it later would look like corruption.
void GProcedure::Backup() {
  if (fields_.body) fields_.body->TakeTreeSanityBackup();
  self_check_.TakeBackup(Checksum());
  origin_ = GStr::Format("\n\twhich seems to be on line %d in file %s", fields_.line, fields_.model_name.c_str());
}

bool GProcedure::HasArg(const GStr& name) const {
  for (const refptr<GProcArg>& argument : fields_.arguments) {
    if (argument->GetName() == name) return true;
  }
  return false;
}

refptr<GScope> GProcedure::CreateCallScope(GHttpRequest& request, const std::vector<bool>& bound,
                                           std::span<const GStr> appended) const {
  const bool strict = request.GetParamInt("strict_varscopes") != 0 || IsStrict();
  // Exchanging with null gives the spare to one caller only; a nested or simultaneous call finds
  // null and makes its own scope.
  GScope* spare = spare_call_scope_.exchange(nullptr, std::memory_order_acquire);
  if (!spare) return MakeRef<GScope>(*fields_.declaration_scope, strict, bound);
  refptr<GScope> scope = refptr<GScope>::Adopting(spare);  // the reference it was kept with
  scope->Refill(*fields_.declaration_scope, strict, bound, appended);
  return scope;
}

void GProcedure::EndCallScope(refptr<GScope>& scope) const {
  // Emptied only when nobody else holds it, and kept only when nobody took
  // it meanwhile (a value's destructor may).
  const bool alone = scope && scope->RefCount() == 1;
  // Emptying can run destructors of values, which may take a new reference; hence the second count
  // below.
  if (alone) scope->Empty();
  if (!alone || scope->RefCount() != 1) {
    scope = nullptr;
    return;
  }
  // Detach leaves `scope` null and passes its reference to the raw pointer. If another call has
  // parked a scope meanwhile, the exchange fails and this one is released.
  GScope* kept = scope.Detach();
  GScope* none = nullptr;
  if (!spare_call_scope_.compare_exchange_strong(none, kept, std::memory_order_release)) kept->Release();
}

void GProcedure::GenerateOutput(GHttpRequest& request) {
  const TraceScope trace("GProcedure::GenerateOutput",
                         [&] { return GStr::Format("procname = %s", fields_.name.c_str()); });
  if (!fields_.body) return;
  fields_.body->CheckSanity(nullptr);
  fields_.body->GenerateOutput(request);
}

uint16_t GProcedure::Checksum() const {
  uint16_t sum = fields_.strict ? kStrictSeed : kLaxSeed;
  sum ^= Hash(fields_.name);
  sum ^= static_cast<uint16_t>(fields_.line & 0xFFFF);
  for (const refptr<GProcArg>& argument : fields_.arguments) {
    sum ^= Hash(argument->GetName()) ^ Hash(argument->GetDefault()) ^ Hash(argument->GetAssert()) ^
           Hash(argument->GetMsg());
    if (argument->HasDefault()) sum ^= kHasDefaultMark;
  }
  return sum;
}

void GProcedure::CheckSanity() const {
  if (const int fail = self_check_.Verify(Checksum())) {
    self_check_.ThrowCorruption(fail, "GProcedure::CheckSanity has FAILED!!!", "object", origin_);
  }
  // Checked last, because the body's pointer is itself one of the fields verified above.
  if (fields_.body) fields_.body->CheckTreeSanity();
}
