// GProcedure: a named, reusable piece of page template, defined by a
// zprocdef tag, with its declared arguments (GProcArg) and its body.
//
// Life: the definition builds it in this order: constructor, AddArg per
// argument, SetBody, InitDeclScope, Backup. From then on it is shared by
// every request thread and only read; its statistics (the GProfile base)
// change under their own lock. CheckSanity, run before every use, raises
// W012 when the watched fields changed after Backup.
//
// A call (the procedure-call tag) makes a call scope (CreateCallScope),
// binds the arguments in it, pushes it, runs GenerateOutput and gives the
// scope back (EndCallScope) for the next call to fill again; the
// declaration scope, which holds the defaults, is only ever copied.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "common/refptr.h"
#include "engine/core/stats/gprofile.h"
#include "engine/foundation/display/memory_self_check.h"
#include "engine/foundation/text/gstr.h"

class GHttpRequest;
class GPagePart;
class GScope;

// One declared argument. Never changes after construction.
class GProcArg : public RefBase_TS {
 public:
  // `has_default`: the "value" attribute was given, even empty; an
  // argument without a default is required.
  GProcArg(const GStr& name, const GStr& default_value, const GStr& assertion, const GStr& msg, bool has_default)
      : name_(name), default_value_(default_value), assertion_(assertion), msg_(msg), has_default_(has_default) {}

  // As written; compared exactly.
  const GStr& GetName() const { return name_; }
  const GStr& GetDefault() const { return default_value_; }
  // A condition expression; empty for none.
  const GStr& GetAssert() const { return assertion_; }
  const GStr& GetMsg() const { return msg_; }
  bool HasDefault() const { return has_default_; }

 private:
  friend class GProcedureTestPeer;
  GStr name_;
  GStr default_value_;
  GStr assertion_;
  GStr msg_;
  bool has_default_;
};

class GProcedure : public GProfile, public RefBase_TS {
 public:
  // `name` lower case; `model_name` the page that defines it; `line` the
  // begin line of its definition; `strict` the strictness of its call
  // scopes (unless the application's parameter makes all of them strict).
  GProcedure(const GStr& name, const GStr& model_name, int32_t line, bool strict);
  ~GProcedure() override;
  GProcedure(const GProcedure&) = delete;
  GProcedure& operator=(const GProcedure&) = delete;

  void AddArg(const GStr& name, const GStr& default_value, const GStr& assertion, const GStr& msg, bool has_default);
  // The body, detached from its page (no parent); the procedure becomes
  // its owner.
  void SetBody(std::unique_ptr<GPagePart> body);
  // A scope named after the procedure holding every argument with a default
  // as a string variable of its plain text (never evaluated).
  void InitDeclScope();
  // Takes the copies CheckSanity compares with (the body's too); the
  // definition is complete afterwards.
  void Backup();

  // Whether an argument of exactly `name` is declared.
  bool HasArg(const GStr& name) const;
  // A new scope for one call: a copy of the declaration scope, strict when
  // the parameter "strict_varscopes" reads as a non-zero integer, else as
  // the procedure says.
  // `bound` flags the defaults (in the declaration scope's walking order)
  // that the call binds before anyone reads the scope: they are not copied.
  // The scope a finished call gave back (EndCallScope) serves again when
  // there is one; `appended` names what the call stores besides the
  // defaults, in its order, so that variables of the same names stay in
  // place (GScope::Refill).
  refptr<GScope> CreateCallScope(GHttpRequest& request, const std::vector<bool>& bound,
                                 std::span<const GStr> appended) const;
  // Ends a call's use of `scope`, which is null afterwards: its variables'
  // values go now; the scope itself, with their names, is kept for the next
  // call unless someone else still holds it or one is kept already.
  void EndCallScope(refptr<GScope>& scope) const;
  // The body (checked first); nothing without one. The caller has bound
  // the arguments and pushed the call scope.
  void GenerateOutput(GHttpRequest& request);

  // W012 (reported to the application first) when the watched fields, the
  // checksum of the texts or the copy disagree with what Backup took; then
  // the body's tree is checked.
  void CheckSanity() const;
  // The 16-bit checksum of the name, the line, the strictness and every
  // argument's texts.
  uint16_t Checksum() const;

  const GStr& GetName() const { return fields_.name; }
  const GStr& GetModelName() const { return fields_.model_name; }
  int32_t GetLine() const { return fields_.line; }
  bool IsStrict() const { return fields_.strict != 0; }
  const std::deque<refptr<GProcArg>>& GetArgs() const { return fields_.arguments; }
  const GPagePart* GetBody() const { return fields_.body.get(); }
  const refptr<GScope>& GetDeclScope() const { return fields_.declaration_scope; }
  // "from <name> call at ": the location frame a call pushes.
  const GStr& GetCallFrame() const { return call_frame_; }

 private:
  friend class GProcedureTestPeer;

  // The fields the self-check watches: one block without padding.
  struct Fields {
    GStr name;
    GStr model_name;
    std::unique_ptr<GPagePart> body;
    refptr<GScope> declaration_scope;
    std::deque<refptr<GProcArg>> arguments;
    int32_t line = 0;
    int32_t strict = 0;
  };
  static_assert(sizeof(Fields) == 2 * sizeof(GStr) + sizeof(std::unique_ptr<GPagePart>) + sizeof(refptr<GScope>) +
                                      sizeof(std::deque<refptr<GProcArg>>) + 2 * sizeof(int32_t),
                "the watched block has no padding");

  Fields fields_;
  MemorySelfCheck self_check_{&fields_, sizeof fields_};
  // Where the procedure was defined, written when the copy was taken: a
  // report must not read the fields that were overwritten.
  GStr origin_;
  GStr call_frame_;
  // A finished call's scope, emptied, holding one reference: a page calls
  // its procedures by the thousand, and a scope made anew costs more than
  // its refill. Taken and given back by exchange, so any thread may.
  mutable std::atomic<GScope*> spare_call_scope_{nullptr};
};
