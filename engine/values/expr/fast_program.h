// FastProgram: a straight-line form of a compiled expression (ExprProgram)
// whose operations all lie in a small set: constants, variables read through
// their kept lookup slots, members of hashes by name, the arithmetic,
// logical, comparison and unary operators on numbers, bools and texts, the
// plain conversions (string, num, int, bool) of such values, the
// conditional operator, lists, hashes of "key => value" entries, spans, the
// result, and as the last operation before the result one function call, one
// method call or property read of an object value or one assignment to a
// variable or to an element of a variable's list. It
// runs on plain slots (a number with its precision, a bool, a value borrowed
// from a variable or a constant, a new text, list or hash) instead of the driver's
// counted registers, and makes a holder only where a value leaves: the
// result, a function's arguments and result, the stored value.
//
// It gives exactly what the full replay gives, or leaves the replay to it:
// any condition before the call or store that it does not handle as the
// operations do (another type, an error, a division by zero, a lookup whose
// slot is not kept, a missing member, no request) makes Run return
// kLeftToReplay, and the caller replays the program in full. Up to then it
// has changed nothing the full replay would not change the same way: it
// writes only the spans the same operations write into variables' values,
// and reads a variable's span only after its own operation wrote it. The call
// or store itself is the operations' own (zenop::FunctionCall,
// zenop::MethodCall, zenop::PropertyRead, zenop::Assign);
// an error it records ends the run with kFailed, for the caller to report as
// the full replay would.
//
// Nothing before the call or store calls out of the evaluation, so the
// variables it borrows stay as they are while it runs.
//
// Like its program, it belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/expr/call_registers.h"
#include "engine/values/model/zen_item.h"

class ExprProgram;
class GVarNode;
class PositionalArguments;
class ScopeStack;
class ZenHash;
struct VariableSlot;

class FastProgram {
 public:
  enum class Outcome : uint8_t {
    kDone,          // the result holds what the full replay gives
    kLeftToReplay,  // nothing done that the full replay would not do: replay in full
    kFailed,        // the call or store recorded an error (TakeFailure)
  };
  // The operation whose holder recorded the error, and that holder.
  struct Failure {
    size_t op_index = 0;
    refptr<ZenItem> holder;
  };
  // A fresh register of the driver for a holder that may leave the
  // evaluation (a function's result and arguments): a plain function and
  // its context, so that a run builds nothing to pass it.
  class FreshRegister {
   public:
    FreshRegister(ZenItem& (*make)(void*), void* context) : make_(make), context_(context) {}
    ZenItem& operator()() const { return make_(context_); }

   private:
    ZenItem& (*make_)(void*);
    void* context_;
  };

  // The fast form of the finished program, or null when one of its
  // operations lies outside the set.
  static std::unique_ptr<FastProgram> Compile(ExprProgram& program);

  // Runs the program's operations; `result` is empty on entry. Exceptions of
  // the call or store pass through, as in the full replay. `parked`: the
  // value the driver's last result held, taken back when the result is the
  // same value, let go at the start when the result is no variable's or
  // member's read and before a call or store; the caller lets go of what
  // is left.
  Outcome Run(ExprProgram& program, ZenItem& result, const FreshRegister& fresh_register,
              refptr<ZenItemData>& parked);
  // Whether the program reads no variable but the one-word name `word` (in
  // lower case), and calls and stores nothing: what it gives then depends on
  // that variable's value alone, and a run changes nothing outside it.
  bool ReadsOnly(const GStr& word) const;
  // Run for a program that ReadsOnly the word: every read of it gives
  // `value` (a holder's value; null gives kLeftToReplay, as a variable
  // without value does) in place of the variable's.
  Outcome RunBound(ExprProgram& program, ZenItem& result, const FreshRegister& fresh_register,
                   refptr<ZenItemData>& parked, ZenItemData* value);
  // RunBound for a caller that keeps only the result's value: `taken` gets
  // the value the result holder would give when asked (a variable's value
  // shared, a number or bool made a value), and no holder is filled.
  Outcome RunBoundForValue(ExprProgram& program, ZenItemData* value, refptr<ZenItemData>& taken);
  // After kFailed: what failed; the program keeps nothing of it.
  Failure TakeFailure() { return std::move(failure_); }

  // How many runs ended in kDone or kFailed.
  uint64_t GetCompletedRuns() const { return completed_runs_; }
  // What it holds, in bytes, roughly.
  size_t GetFootprint() const;

  // A register's content: a number or bool with its span; a value that is
  // a constant's (span here) or a variable's or a new text or list (span in
  // the value, as the registers have it); an identifier's name with its
  // span, or a called function's name.
  struct Slot {
    enum Kind : uint8_t { kNumber, kBool, kConstant, kVariable, kMade, kName, kCallee };
    Kind kind;
    bool boolean;
    int8_t precision;
    int16_t start, end, line;
    double number;
    ZenItemData* value;     // kCallee: the prototype's identifier value
    const ZenItem* token;   // kName, kCallee: the prototype
    const GStr* name;       // kVariable: the variable's path
  };

 private:
  enum class Code : uint8_t {
    kName,
    kCallee,
    kNumber,
    kBool,
    kConstant,
    kLookup,
    kNamedLookup,  // a name's step and its lookup in one
    kMember,
    kBinary,
    kCompare,
    kNegate,
    kNot,
    kTest,
    kSelect,
    kNewList,
    kAppend,
    kNewHash,
    kStore,  // a hash entry under the key in `path`
    kCast,   // the conversion word in `path`
    kSpan,
    kElementSpan,  // a: the list variable's register, c: the index's, read as the element's access reads them
    kCall,
    kMethodCall,  // a: the object's register, b: the method name's
    kAssign,
    kAssignElement,  // a: the list variable's register, c: the index's, b: the value's
  };

  struct Op {
    Code code;
    int16_t operation = 0;
    int32_t a = -1, b = -1, c = -1, d = -1;
    // kLookup: the program's lookup slot; kAssign: its name's lookup slot
    int32_t slot = -1;
    size_t op_index = 0;  // the program's operation
    // Tokens: their span; numbers and bools their value.
    int16_t start = -1, end = -1, line = 0;
    int8_t precision = 0;
    bool boolean = false;
    double number = 0;
    const ZenItem* token = nullptr;  // kName, kCallee, kConstant: the prototype
    GStr path;                       // kMember: the path built once; kCall: the function's name;
                                     // kStore: the key; kCast: the word
    bool path_built = false;
    // kBinary '+': the text it joined last, filled again on a later run
    // when the program alone holds it (no allocation per run).
    refptr<ZenItemData> text;
    // kLookup, kNamedLookup: the program's lookup slot (kAssignElement: the
    // list variable's); kNamedLookup: the variable's name (the prototype's).
    VariableSlot* kept = nullptr;
    const GStr* name = nullptr;
    // kLookup, kNamedLookup: the name when it is one word (no scope part, no
    // member), which a kept slot that no longer matches finds again.
    const GStr* word = nullptr;
    // kMember: the entry found last, and the hash with its change stamp
    // then: while the stamp is the same, the same key finds the same node.
    const ZenHash* member_hash = nullptr;
    uint64_t member_stamp = 0;
    const GVarNode* member_node = nullptr;
    // kMember whose register gives the result: a property of an object is
    // read here too.
    bool gives_result = false;
  };

  static bool IsToken(Code code);
  // A conversion word of plain values: string, num, number, int, bool.
  static bool IsPlainConversion(const GStr& word);
  // The register whose slot the step writes; -1 for none.
  static int32_t WrittenRegister(const Op& op);
  // The step that set the name in `reg` for a lookup, past the token steps
  // of other registers compiled after it; ops.end() when there is none.
  static std::vector<Op>::iterator NameStepOf(std::vector<Op>& ops, int32_t reg);
  // Tokens whose slots no step writes are set once, not on every run.
  void FillConstants();
  void SetToken(const Op& op);
  bool Execute(Op& op);
  // How the steps before the result ended: at the result register, with
  // the result given by a call, store or property read, or as Outcome's.
  enum class StepsEnd : uint8_t { kAtResult, kGaveResult, kLeftToReplay, kFailed };
  StepsEnd RunSteps(ExprProgram& program, ZenItem* result, const FreshRegister* fresh_register,
                    refptr<ZenItemData>& parked);
  // Ends a run however it leaves.
  struct EndOfRun {
    FastProgram& fast;
    ~EndOfRun() { fast.EndRun(); }
  };
  // The request's scope stack, attached for this run; false without request.
  bool AttachStack();
  bool RunLookup(const Op& op);
  bool RunMember(Op& op);
  bool RunBinary(Op& op);
  // Two texts joined into a new string value this run owns (null when it
  // would be too large), the one `op` keeps when it may be filled again.
  ZenItemData* JoinTexts(Op& op, const char* first, const char* second);
  bool RunCompare(const Op& op);
  bool RunUnary(const Op& op);
  // A number, text or bool converted; false (nothing changed) for other
  // values and errors.
  bool RunCast(const Op& op);
  void RunAppend(const Op& op);
  // `holder` as the list form's element of argument `index`.
  void FillArgument(ZenItem& holder, size_t index);
  // The call or store; false when it recorded an error (failure_).
  bool RunCall(const Op& op, ZenItem& result);
  // Whether the register holds an object value with its object, whose
  // method the call asks (anything else the full replay reports or turns
  // into a function call).
  static bool CallsObject(const Slot& object);
  // For an object's method call or property read, what the full replay
  // hands it: the object's register (call register 0, sharing the value
  // under its name, which becomes the result) and the member's name as an
  // identifier with the token's span (call register 1).
  ZenItem& FillObjectRegisters(const Op& op);
  bool RunMethodCall(const Op& op, ZenItem& result);
  bool RunPropertyRead(const Op& op, ZenItem& result);
  // The call that gives the result: the argument holders from index
  // `first` of the call registers, filled, in `arguments`.
  void FillArguments(PositionalArguments& arguments, size_t first);
  // After a call in `call`: its result, or false with the failure kept.
  bool TakeCallResult(const Op& op, ZenItem& call, ZenItem& result);
  bool RunAssign(const Op& op, ExprProgram& program, const FreshRegister& fresh_register);
  // Whether the element store is the fast form's: a variable's value that
  // is no hash (whose error the full replay reports), indexed by a number
  // or a text.
  bool CanStoreElement(const Op& op) const;
  // The path of the element the store writes ("list.#3", "list.key").
  GStr ElementPath(const Op& op) const;
  bool RunAssignElement(const Op& op, const FreshRegister& fresh_register);
  // The element store straight into a list variable found where its lookup
  // kept it; false, with nothing done, where the store must go through the
  // element's path.
  bool StoreListElement(const Op& op);
  // The store through the slot its last store kept: `variable` (under `key`) takes the right value.
  void StoreKept(ZenItem& variable, const GStr& key, const Slot& target, const Slot& right) const;
  // This run's reference to a value it made, handed over (no count change).
  refptr<ZenItemData> TakeMade(ZenItemData* value);
  // What a register gives when its value leaves it; null for a name.
  refptr<ZenItemData> ValueOf(const Slot& slot) const;
  void SetSpan(Slot& slot, int start, int end, int line);
  // Clears what one run used.
  void EndRun();

  std::vector<Op> ops_;
  int result_register_ = -1;
  bool result_is_read_ = false;  // the result register's last step a lookup or member
  std::vector<Slot> slots_;
  // The call that gives the result: its arguments' registers in order
  // (their slots stay as they are once appended), and the register whose
  // end ends the argument list (-1: none).
  std::vector<int32_t> argument_registers_;
  int32_t arguments_end_register_ = -1;
  // Per argument, a variable's name found to be an element's name as it is
  // (names are the program's own, so the same name is the same text).
  std::vector<const GStr*> element_names_;
  // The holders the call hands the function.
  CallRegisters call_registers_;
  std::vector<refptr<ZenItemData>> made_;  // the new texts and lists of one run
  // The bytes of the longest text (with its NUL) a '+' keeps for the next run.
  static constexpr size_t kKeptTextBytes = 256;
  // One run's stack, and the scopes found sound in it (nothing changes the
  // scopes before the call or store): ScopeStack::FindKeptQuietly.
  ScopeStack* stack_ = nullptr;
  int checked_from_ = 0;
  // The span the element store's target has, taken where the element was
  // accessed: what the value side reads later may span the same values anew.
  struct ElementSpan {
    int start = -1, end = -1, line = 0;
  } element_span_;
  // RunBound's value for this run, which every lookup gives.
  bool bound_ = false;
  ZenItemData* bound_value_ = nullptr;
  Failure failure_;
  uint64_t completed_runs_ = 0;
};
