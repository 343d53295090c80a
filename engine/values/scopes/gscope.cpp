/*
 * Resolves variable paths against a ZenHash that is created at the first store. A read starts at
 * the head variable, follows the members and yields null at the first gap, while a store takes the
 * same walk but creates what is missing and unshares containers before changing them. An alias
 * checks its own flags and then hands get, set, unset and update to its target. The call
 * constructors and Refill copy a declaring scope's variables, and both count nodes in the same
 * walking order. Name, alias and flags are covered by the seal, so code that changes them must
 * call Seal afterwards.
 */
#include "engine/values/scopes/gscope.h"

#include <typeinfo>

#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/cp1252_chars.h"
#include "engine/foundation/text/memory_scan.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/model/zen_obj.h"
#include "engine/values/scopes/scope_errors.h"
#include "engine/values/scopes/scope_stack.h"
#include "engine/values/scopes/variable_path.h"

namespace {

// The member of a holder that a path member names, or null: a list element
// by index, else a list element by name or a hash entry by key.
refptr<ZenItem> MemberOf(const ZenItem& holder, const PathMember& member) {
  if (member.is_index && holder.GetType() == ZEN_LIST) return holder.GetListItem(member.index);
  return holder.FindMember(member.name);
}

// A value that is neither list nor hash becomes a list that keeps the
// holder's name and holds the old value (unless undef) as its first element.
void MakeList(ZenItem& holder) {
  const ZenItem old(holder);
  holder.SetList();
  if (old.HasName()) holder.SetName(&old.GetName());
  // With 5 in the holder the list has count 1, so a store to index 1 appends behind the 5. An
  // undef holder gives count 0, and the same store is out of range.
  if (old.GetValue() && old.GetType() != ZEN_UNDEF) holder.AddToList(&old, nullptr, true);
}

// Names `holder` as SetLowerName would, for a name that is in lower case
// already (the path lowered it): no second lowering on every store, and no
// new name for a holder named so already.
void SetLoweredName(ZenItem& holder, const GStr& lowered) {
  if (lowered.IsEmpty()) {
    holder.SetName(nullptr);
  } else if (!holder.HasName() || !(holder.GetName() == lowered)) {
    holder.SetName(&lowered);
  }
}

}  // namespace

GScope::GScope(const char* name, const char* alias_name, bool strict, bool read_only, ScopeStack* stack)
    : stack_(stack), strict_(strict), read_only_(read_only) {
  // Scope names are kept in lower case, so the alias name is lowered to match. When no stack is
  // given or the name is not found, alias_ stays null and the scope works on its own variables.
  if (alias_name && stack) alias_ = stack->FindScope(cp1252::Lower(alias_name), nullptr);
  if (name && *name) {
    name_ = cp1252::Lower(name);
    has_name_ = true;
  } else if (alias_ && alias_->has_name_) {
    name_ = alias_->name_;
    has_name_ = true;
  }
  Seal();
}

// An empty flag list reads as "not bound" for every variable, so each copied node gets a holder.
GScope::GScope(const GScope& declaring, bool strict) : GScope(declaring, strict, std::vector<bool>()) {}

GScope::GScope(const GScope& declaring, bool strict, const std::vector<bool>& bound)
    : RefBase_TS(), stack_(declaring.stack_), name_(declaring.name_), has_name_(declaring.has_name_), strict_(strict) {
  CopyDeclared(declaring, bound);
  Seal();
}

void GScope::CopyDeclared(const GScope& declaring, const std::vector<bool>& bound) {
  // Target() makes an alias contribute the variables it stands for; the copy itself is no alias.
  const ZenHash* source = declaring.Target().variables_.get();
  if (!source) return;
  ZenHash& copy = MakeVariables();
  size_t at = 0;
  source->ForEach([&copy, &bound, &at](const GVarNode& node) {
    const bool binds = at < bound.size() && bound[at];
    // Counted before the holder test, because the flags also cover nodes without holder, which are
    // not copied. For a, b (no holder), c with only the third flag set, c is still met at 2 and is
    // the one left without holder.
    ++at;
    const ZenItem* item = node.GetItem().get();
    if (item) copy.Set(new GVarNode(node.GetName(), binds ? nullptr : new ZenItem(*item)));
  });
}

void GScope::Empty() {
  if (variables_) variables_->ReleaseHolders();
}

bool GScope::RefillKept(const GScope& declaring, const std::vector<bool>& bound, std::span<const GStr> appended) {
  ZenHash* kept = variables_.get();
  // With no names kept there is nothing to reuse, and Refill copies the declared variables afresh.
  if (!kept || kept->GetCount() == 0) return false;
  size_t kept_at = 0;
  bool same = true;
  if (const ZenHash* source = declaring.Target().variables_.get()) {
    size_t declared_at = 0;
    source->ForEach([&](const GVarNode& declared) {
      const bool binds = declared_at < bound.size() && bound[declared_at];
      ++declared_at;
      const ZenItem* item = declared.GetItem().get();
      // The walk cannot be stopped from here, so after a mismatch the remaining calls do nothing.
      // A declared node without holder does not advance kept_at, since CopyDeclared makes no node
      // for it.
      if (!same || !item) return;
      GVarNode* node = kept->KeptNode(kept_at++);
      same = node && node->GetName().view() == declared.GetName().view();
      if (same && !binds) node->SetItem(new ZenItem(*item));
    });
  }
  for (const GStr& name : appended) {
    if (!same) break;
    const GVarNode* node = kept->KeptNode(kept_at++);
    same = node && node->GetName().view() == name.view();
  }
  // Names left over at the end also rule out reuse: a, b declared and c appended reach 3, which
  // fits three kept names but not four.
  return same && kept_at == static_cast<size_t>(kept->GetCount());
}

void GScope::Refill(const GScope& declaring, bool strict, const std::vector<bool>& bound,
                    std::span<const GStr> appended) {
  if (!RefillKept(declaring, bound, appended)) {
    // A failed attempt may already have given some kept nodes their defaults, so everything is
    // cleared before copying.
    if (variables_) variables_->Clear();
    CopyDeclared(declaring, bound);
  }
  if (strict != strict_) {
    strict_ = strict;
    Seal();
  }
}

GScope::GScope(bool strict, bool read_only, GScope* target) : alias_(target), strict_(strict), read_only_(read_only) {
  TraceScope trace("GScope::GScope", [target] {
    return GStr::Format("aliased_to='%s'", target && target->has_name_ ? target->name_.c_str() : "(null)");
  });
  if (target) {
    stack_ = target->stack_;
    name_ = target->name_;
    has_name_ = target->has_name_;
  }
  Seal();
}

// Defined here, where ZenHash is a complete type, as the unique_ptr member needs for deletion.
GScope::~GScope() = default;

uint16_t GScope::Checksum() const {
  // Without a name, a scope with neither flag gives 0x0F00 ^ 0x000F = 0x0F0F, and a strict
  // read-only one 0xF000 ^ 0x00F0 = 0xF0F0.
  const uint16_t flags = (read_only_ ? 0xF000 : 0x0F00) ^ (strict_ ? 0x00F0 : 0x000F);
  return flags ^ (has_name_ ? HashMemory16(name_.c_str(), name_.GetLength()) : 0);
}

ZenHash& GScope::MakeVariables() {
  if (!variables_) variables_ = std::make_unique<ZenHash>();
  return *variables_;
}

void GScope::DropVariables() { variables_.reset(); }

refptr<ZenItem> GScope::GetVariable(const char* name, int strictness) {
  refptr<ZenItem> found;
  if (alias_) {
    // Strictness -1 keeps the target from raising; whether a missing variable is an error is
    // decided below by this scope's flag, and reported under this scope's name.
    found = alias_->GetVariable(name, -1);
  } else if (variables_) {
    const VariablePath path(name);
    if (const GVarNode* node = variables_->Find(path.GetHead())) found = node->GetItem();
    PathMember member;
    for (int position = path.FirstMember(); found && path.NextMember(position, member);) {
      found = MemberOf(*found, member);
    }
  }
  if (!found && Strict(strictness)) RaiseNoSuchVariable(name_, name);
  return found;
}

bool GScope::SetVariable(const char* name, ZenItem* holder, bool force) {
  if (read_only_ && !force) RaiseReadOnlyScope(name_);
  // The target applies its own read-only flag as well, so an unforced store through an alias must
  // pass both checks.
  if (alias_) return alias_->SetVariable(name, holder, force);
  // A null holder stores the value of a fresh ZenItem; it does not remove the variable.
  const ZenItem nothing;
  const ZenItem& given = holder ? *holder : nothing;
  const VariablePath path(name);
  const GVarNode& node = NodeOf(path.GetHead(), nullptr);
  refptr<ZenItem> current = node.GetItem();

  PathMember member;
  for (int position = path.FirstMember(); path.NextMember(position, member);) {
    // Tested before anything is unshared or converted: the object takes this member and all that
    // follow as one property write, and the holder is not renamed.
    if (current->GetType() == ZEN_OBJECT) {
      ZenObj* object = current->GetObject();
      if (object && object->SetProperty(path.RestFrom(member), given)) return true;
      RaisePropertyRefused();
    }
    current->MakeWritable();
    if (current->GetType() == ZEN_HASH) {
      refptr<ZenItem> entry = current->FindMember(member.name);
      if (!entry) {
        entry = new ZenItem();
        current->SetHashItem(entry.get(), member.name);
      }
      // The value is written through this same holder later, so the hash has to keep the entry
      // itself and not a copy.
      current = entry;
      continue;
    }
    if (current->GetType() != ZEN_LIST) MakeList(*current);
    // Taken before any append, so it is also the index of an appended element. With count 3, index
    // 3 appends and is fetched back at 3, while index 4 raises.
    const int count = current->GetListCount();
    refptr<ZenItem> element;
    if (member.is_index) {
      if (member.index < 0 || member.index > count) {
        RaiseIndexOutOfRange(member.index, current->GetName(), count,
                             GStr::Format("%s::%s", name_.c_str(), name ? name : ""));
      }
      element = current->GetListItem(member.index);
    } else {
      element = current->FindMember(member.name);
    }
    if (!element) {
      current->AddToList(nullptr, member.is_index ? nullptr : member.name.c_str(), true);
      element = current->GetListItem(count);
    }
    current = element;
  }

  // The variable and a member by name are named in lower case; an index
  // element keeps its own name.
  if (!path.HasMembers()) SetLoweredName(*current, node.GetName());
  else if (!member.is_index) SetLoweredName(*current, member.name);
  // Only the value comes from the given holder; its name plays no part.
  current->ShareValue(given.GetValue());
  return true;
}

bool GScope::SetWord(const GStr& name, ZenItem& holder, bool force, VariableSlot* kept) {
  // The exact class is tested because a derived class may override SetVariable, and the virtual
  // call honours that. `kept` is then left untouched.
  if (alias_ || typeid(*this) != typeid(GScope)) return SetVariable(name, &holder, force);
  if (read_only_ && !force) RaiseReadOnlyScope(name_);
  const GVarNode& node = NodeOf(name.view(), &name);
  ZenItem& current = *node.GetItem();
  // Filled after NodeOf, which may have added the node, so that the stamp already includes that
  // change.
  if (kept) {
    kept->scope = this;
    kept->variables = variables_.get();
    kept->variables_stamp = variables_->GetChangeStamp();
    kept->node = &node;
  }
  SetLoweredName(current, node.GetName());
  // Last: releasing the replaced value may run an object's destructor.
  current.ShareValue(holder.GetValue());
  return true;
}

bool GScope::AdoptWord(const GStr& name, refptr<ZenItem> holder, bool force) {
  if (alias_ || typeid(*this) != typeid(GScope)) return SetVariable(name, holder.get(), force);
  if (read_only_ && !force) RaiseReadOnlyScope(name_);
  SetLoweredName(*holder, name);
  // Last: releasing a replaced holder may run an object's destructor.
  MakeVariables().NodeOf(name.view(), &name).SetItem(std::move(holder));
  return true;
}

GVarNode& GScope::NodeOf(std::string_view key, const GStr* text) {
  GVarNode& node = MakeVariables().NodeOf(key, text);
  // Not only new nodes lack a holder: a bound variable's node and the nodes kept by Empty do too.
  // Callers dereference the holder without a test, so one is supplied here.
  if (!node.GetItem()) {
    // Named after the variable, so a list made of it on the way carries that name.
    const refptr<ZenItem> empty = new ZenItem();
    SetLoweredName(*empty, node.GetName());
    node.SetItem(empty.get());
  }
  return node;
}

bool GScope::UnsetVariable(const char* name, bool force, int strictness) {
  if (read_only_ && !force) RaiseReadOnlyScope(name_);
  const bool strict = Strict(strictness);
  bool removed = false;
  if (alias_) {
    // Unlike in GetVariable, the strictness is passed on: at 0 the target may raise by its own
    // flag, and this scope's flag is applied to a false result afterwards.
    removed = alias_->UnsetVariable(name, force, strictness);
  } else if (variables_) {
    const VariablePath path(name);
    if (!path.HasMembers()) {
      removed = variables_->Remove(path.GetHead());
    } else if (const GVarNode* node = variables_->Find(path.GetHead())) {
      refptr<ZenItem> current = node->GetItem();
      PathMember member;
      for (int position = path.FirstMember(); current && path.NextMember(position, member);) {
        // Removal changes the container in place, so each level is unshared on the way down;
        // otherwise holders sharing the value would lose the member too.
        current->MakeWritable();
        if (!member.is_last) {
          current = MemberOf(*current, member);
          continue;
        }
        ZenItemData* container = current->GetValue();
        if (!container) break;
        // As in MemberOf, an index counts only for a list; any other container is searched by the
        // member's name.
        removed = member.is_index && container->GetType() == ZEN_LIST ? container->RemoveListItem(member.index)
                                                                     : container->RemoveItemByName(member.name);
      }
    }
  }
  if (!removed && strict) RaiseNoSuchVariable(name_, name);
  return removed;
}

bool GScope::UpdateVariable(const char* name, ZenItem* holder, bool store) {
  if (alias_) return alias_->UpdateVariable(name, holder, store);
  // Strictness -1 because a missing variable counts as a difference here, not as an error.
  const refptr<ZenItem> found = GetVariable(name, -1);
  const ZenItem nothing;
  if (found && found->IsEqual(holder ? *holder : nothing)) return false;
  if (store) SetVariable(name, holder, true);
  return true;
}

refptr<GVarNode> GScope::FindVariable(const char* name) const {
  const ZenHash* variables = Target().variables_.get();
  return variables && name ? variables->Get(name) : nullptr;
}

const ZenHash* GScope::GetKeepableVariables() const {
  if (!ReadsOwnVariablesOnly()) return nullptr;
  if (!alias_) return variables_.get();
  // An alias's get is its target's: keepable when the target's is, one level
  // deep (what GetReadVariables follows).
  return !alias_->alias_ && alias_->ReadsOwnVariablesOnly() ? alias_->variables_.get() : nullptr;
}

// A derived class gets false unless it overrides this, so lookups in a class that says nothing are
// not kept.
bool GScope::ReadsOwnVariablesOnly() const { return typeid(*this) == typeid(GScope); }

refptr<GVarNode> GScope::FirstVariable() {
  // The cursor belongs to the ZenHash, so an alias and its target share it: a walk started through
  // one restarts a walk under way through the other.
  ZenHash* variables = Target().variables_.get();
  return variables ? variables->First() : nullptr;
}

refptr<GVarNode> GScope::NextVariable() {
  ZenHash* variables = Target().variables_.get();
  return variables ? variables->Next() : nullptr;
}
