// GScope: a named set of variables, as a request's scope stack holds them.
//
// Variables are ZenItem holders under lower-case names; get, set and unset
// take variable paths (variable_path.h) that reach into list elements
// (by name or "#index") and hash entries. Flags:
// - strict: a missing variable is an error (S041) unless the caller's
//   strictness says otherwise (> 0 strict, 0 the scope decides, < 0 never);
// - read-only: set and unset raise S046 unless forced;
// - alias: the scope stands for another scope's variables (under its own
//   flags); the target is not counted and must outlive the alias.
//
// Setting a path creates what is missing on the way: a hash entry, a list
// element of that name, an element appended at index == count (beyond it is
// S053); a value that is neither list nor hash becomes a list holding it as
// its first element. An object on the way takes the rest of the path as a
// property write (S004 "Unable to set property value" when it refuses).
// Values on the way are made unshared first (copy on write), so holders of
// other variables that share them keep what they had.
//
// Self-check: the scope keeps a checksum and a heap copy of its header (name,
// alias, flags) and of its Checksum(); CheckSanity, run by the scope stack at
// every push, pop and lookup, compares them and raises W012 when memory was
// overwritten. The dumps of the corrupted and the expected header go to the
// error log and the trace only, never to a page. The heap copy also keeps
// the name's characters and both checksums as sealed, so that an unchanged
// scope passes by comparing them, without hashing; any difference runs the
// full check, which decides as the checksums alone would.
//
// A GScope belongs to the thread of its request and has no lock; scopes
// shared between requests are GTSScope.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/foundation/text/same_bytes.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_item.h"

class ScopeStack;
class ZenHash;
struct VariableSlot;

class GScope : public RefBase_TS {
 public:
  // A scope named `name` (lower-cased; none for null). With `alias_name`,
  // the scope of that name on `stack` (when found) becomes the alias
  // target, and a scope without own name takes the target's name. `stack` is
  // the scope stack of the request that builds the scope (may be null).
  explicit GScope(const char* name, const char* alias_name = nullptr, bool strict = false, bool read_only = false,
                  ScopeStack* stack = nullptr);
  // A scope with the declaring scope's name, stack and variables: every
  // variable with a holder gets a new holder sharing its value. Not read-only.
  GScope(const GScope& declaring, bool strict);
  // The same, for a call that binds some of them at once: a variable whose
  // flag in `bound` (one per declaring variable, in walking order) is set
  // gets its node, in its place, without holder; the caller gives it one
  // (AdoptWord, SetWord) before anyone reads the scope.
  GScope(const GScope& declaring, bool strict, const std::vector<bool>& bound);
  // An alias of `target` (may be null) under other flags, with its name.
  GScope(bool strict, bool read_only, GScope* target);
  // For a scope the constructor above made of `declaring` that nobody holds
  // any more, so that the next call can use it again: Empty lets go of all
  // its variables' values now (as its destruction would) and keeps their
  // names, in order, with their room; Refill, on the emptied scope, then
  // makes it what that constructor makes, resealed when the strictness
  // changed. `appended` names the variables the call then stores that
  // `declaring` lacks, in the order it stores them: where the kept names are
  // exactly the declared ones and these, they stay in place, without
  // holders but for the defaults, and the call's stores find them;
  // otherwise the scope starts from nothing.
  void Empty();
  void Refill(const GScope& declaring, bool strict, const std::vector<bool>& bound, std::span<const GStr> appended);
  GScope& operator=(const GScope&) = delete;
  ~GScope() override;

  bool HasName() const { return has_name_; }
  const GStr& GetName() const { return name_; }
  GScope* GetAliasTarget() const { return alias_; }
  bool IsStrict() const { return strict_; }
  bool IsReadOnly() const { return read_only_; }
  ScopeStack* GetStack() const { return stack_; }

  // (read-only ? 0xF000 : 0x0F00) ^ (strict ? 0x00F0 : 0x000F) ^ the
  // HashMemory16 of the name (0 without name). The self-check relies on
  // these inputs: an override must read nothing else.
  virtual uint16_t Checksum() const;
  // The holder itself (changes through it change the variable), or null;
  // S041 when missing and strict.
  virtual refptr<ZenItem> GetVariable(const char* name, int strictness);
  // Stores `holder`'s name and shared value at the path (see above); the
  // holder at the path then takes the variable's or the last member's name
  // in lower case (an index element keeps its own). True unless an error is
  // raised. `force` writes even a read-only scope. No scope keeps `holder`
  // itself, so callers may pass one they go on changing.
  virtual bool SetVariable(const char* name, ZenItem* holder, bool force);
  // SetVariable of a name that is one lower-case word (no '.', no ':'): a
  // plain scope (see GetKeepableVariables) finds the variable with one probe
  // and keeps its holder, renamed only when its name is not the key already;
  // any other scope takes SetVariable. When the plain scope stored it, `kept`
  // (may be null) gets the scope, its variables with their change stamp and
  // the variable's node, read before the replaced value is released.
  bool SetWord(const GStr& name, ZenItem& holder, bool force, VariableSlot* kept);
  // For a scope filled before anyone reads it (a call's arguments): a plain
  // scope keeps `holder` itself (not null) as the variable of the lower-case
  // word `name`, named so, in place of the holder it had; a holder got
  // earlier keeps the old value. Any other scope takes SetVariable.
  bool AdoptWord(const GStr& name, refptr<ZenItem> holder, bool force);
  // Removes the variable, or the last member from its list or hash. False
  // when nothing was removed (S041 instead when strict).
  virtual bool UnsetVariable(const char* name, bool force, int strictness);

  // True when the variable is missing or its value differs from `holder`'s;
  // with `store` the variable then holds it (set forced).
  bool UpdateVariable(const char* name, ZenItem* holder, bool store);
  // The variable of exactly this lower-case name, or null.
  refptr<GVarNode> FindVariable(const char* name) const;
  // The variables whose nodes a lookup may keep (VariableSlot, scope_stack.h):
  // those its get reads and nothing else (a class whose get is this one's:
  // ReadsOwnVariablesOnly): its own, or for an alias its target's when the
  // target is such a scope and no alias itself; null for any other.
  const ZenHash* GetKeepableVariables() const;
  // The scope's own variables now (null before the first store).
  const ZenHash* GetOwnVariables() const { return variables_.get(); }
  // The variables its get reads now: the alias target's for an alias. For a
  // kept slot of a scope that was keepable when the slot was filled: its
  // class never changes, nor its alias while it matches its seal.
  const ZenHash* GetReadVariables() const { return alias_ ? alias_->variables_.get() : variables_.get(); }
  // The scope's own cursor over its variables, in a stable order; one walk
  // at a time. Null at the end.
  refptr<GVarNode> FirstVariable();
  refptr<GVarNode> NextVariable();

  // Raises W012 (after reporting it as an unrecoverable error) when the
  // scope's header or checksum no longer match their copies.
  void CheckSanity() const;
  // True when the header, the name and both checksums are as sealed, which
  // implies that the full check passes; reports nothing. Inline: every kept
  // lookup checks the scopes it passes.
  bool MatchesSeal() const {
    // Checksum() reads the flags and the name's presence (all in the header)
    // and the name's characters, so equal inputs give the sealed sums. The
    // header is compared field by field with its sealed bytes, as
    // MakeHeader lays them out, without building it.
    const Sealed* sealed = sealed_.get();
    if (!sealed || header_checksum_ != sealed->header_checksum || member_checksum_ != sealed->member_checksum) {
      return false;
    }
    const char* chars = name_.c_str();
    const char* name = has_name_ ? chars : nullptr;
    const GScope* alias = alias_;
    const unsigned char* bytes = sealed->header.data();
    if (std::memcmp(bytes, &name, sizeof name) != 0 || std::memcmp(bytes + sizeof name, &alias, sizeof alias) != 0 ||
        bytes[2 * sizeof(void*)] != (strict_ ? 1 : 0) || bytes[2 * sizeof(void*) + 1] != (read_only_ ? 1 : 0)) {
      return false;
    }
    const size_t length = static_cast<size_t>(name_.GetLength());
    // With its terminating NUL, as the copy keeps it.
    return length == sealed->name.size() && SameBytes(chars, sealed->name.c_str(), length + 1);
  }

 protected:
  // The scope's own variables (not an alias target's); null before the first store.
  ZenHash* Variables() const { return variables_.get(); }
  ZenHash& MakeVariables();
  void DropVariables();
  // True for a class whose get, set and unset are this class's own, so that
  // a get reads nothing but the scope's own variables. A class that
  // overrides any of them must not answer true.
  virtual bool ReadsOwnVariablesOnly() const;

 private:
  // Name pointer, alias pointer, strict and read-only flags, as bytes.
  using Header = std::array<unsigned char, 2 * sizeof(void*) + 2>;
  friend class GScopeTestAccess;  // tests corrupt a header through it

  // What Seal recorded, on the heap, away from the fields it guards.
  struct Sealed {
    Header header;
    uint16_t header_checksum;
    uint16_t member_checksum;
    std::string name;
  };

  // The node of `key` in the scope's own variables, made when missing,
  // with a holder (a new one named after the key). `text`: the key as a
  // string, when the caller has one to share.
  GVarNode& NodeOf(std::string_view key, const GStr* text);
  // The declaring scope's variables as the call constructor copies them.
  void CopyDeclared(const GScope& declaring, const std::vector<bool>& bound);
  // Refill's use of the kept names: false, with the scope to be cleared,
  // when they are not the declared ones followed by `appended`.
  bool RefillKept(const GScope& declaring, const std::vector<bool>& bound, std::span<const GStr> appended);
  Header MakeHeader() const;
  void Seal();
  [[noreturn]] void ReportCorruption(int fail, const Header& found) const;
  GScope& Target() { return alias_ ? *alias_ : *this; }
  const GScope& Target() const { return alias_ ? *alias_ : *this; }
  bool Strict(int strictness) const { return strictness > 0 || (strictness == 0 && strict_); }

  ScopeStack* stack_ = nullptr;
  GStr name_;
  bool has_name_ = false;
  GScope* alias_ = nullptr;
  bool strict_ = false;
  bool read_only_ = false;
  uint16_t header_checksum_ = 0;
  uint16_t member_checksum_ = 0;
  std::unique_ptr<Sealed> sealed_;
  std::unique_ptr<ZenHash> variables_;
};
