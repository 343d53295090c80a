#include "engine/values/expr/fast_program.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <typeinfo>

#include "engine/foundation/text/cp1252_chars.h"
#include "engine/values/access/access_support.h"
#include "engine/values/access/call_operators.h"
#include "engine/values/access/scanner_view.h"
#include "engine/values/access/variable_access.h"
#include "engine/values/expr/expr_program.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/numbers/number_text.h"
#include "engine/values/operators/scalar_rules.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"
#include "engine/values/scopes/variable_path.h"

namespace {

// What a register holds after the operations so far, as far as the text
// decides it.
enum class Role : uint8_t {
  kUnset,   // nothing, or nothing that may be read again
  kValue,   // a value
  kList,    // a new list that takes elements
  kHash,    // a new hash that takes entries
  kKeyed,   // a value named for a hash entry ("key => value"), read only by the entry's store
  kCast,    // a converted value, which keeps the holder's name: read only as an operand
  kElement, // a variable's list element to be stored (a[i] followed by '=')
  kName,    // an identifier's name and span, not read as a variable
  kCallee,  // a called function's name
  kArguments,  // the argument list of the call that gives the result (no slot)
};

class Registers {
 public:
  explicit Registers(int count) : roles_(static_cast<size_t>(count), Role::kUnset), names_(roles_.size(), nullptr) {}
  Role RoleOf(int reg) const { return InRange(reg) ? roles_[reg] : Role::kUnset; }
  // A value the operations may read (not a name).
  bool IsValue(int reg) const {
    return RoleOf(reg) == Role::kValue || RoleOf(reg) == Role::kList || RoleOf(reg) == Role::kHash;
  }
  // A value an operator may read (its name is not read).
  bool IsOperand(int reg) const { return IsValue(reg) || RoleOf(reg) == Role::kCast; }
  const GStr* NameOf(int reg) const { return RoleOf(reg) == Role::kName ? names_[reg] : nullptr; }
  bool Set(int reg, Role role, const GStr* name = nullptr) {
    if (!InRange(reg)) return false;
    roles_[reg] = role;
    names_[reg] = name;
    return true;
  }

 private:
  bool InRange(int reg) const { return reg >= 0 && reg < static_cast<int>(roles_.size()); }

  std::vector<Role> roles_;
  std::vector<const GStr*> names_;
};

// An access the fast form reads: no assignment follows it, and the parser
// had read its lookahead (else the text after the token decides).
bool PlainAccess(const ExprOp& op) { return op.lookahead != zenop::kNoLookahead && op.lookahead != '='; }

bool SupportedBinary(int operation) {
  switch (operation) {
    case kOpLogicalOr:
    case kOpLogicalAnd:
    case kOpAdd:
    case kOpSubtract:
    case kOpMultiply:
    case kOpDivide:
    case kOpModulus: return true;
    default: return false;
  }
}

// Whether an assignment follows an access, as the access itself finds it:
// by its lookahead, or by the text after its token when the parser had not
// read one.
bool AssignmentFollowsAccess(const ExprProgram& program, const ExprOp& op) {
  class TextAfterToken final : public ScannerView {
   public:
    explicit TextAfterToken(std::string_view text) : text_(text) {}
    std::string_view GetTextAfterToken() const override { return text_; }
    int GetStrictness() const override { return 0; }

   private:
    std::string_view text_;
  };
  const std::string_view text = program.GetText();
  const TextAfterToken after(text.substr(std::min<size_t>(static_cast<size_t>(std::max(op.token_end, 0)), text.size())));
  return zenop::AssignmentFollows(op.lookahead, after) == zenop::kAssignment;
}

// The lookup slot of the access that left the name in `reg` for the store
// at `store`, which keeps where the store put the variable (no read fills
// it: the access read nothing); -1 when another operation set the register.
int32_t NameLookupSlot(const std::vector<ExprOp>& ops, size_t store, int reg) {
  for (size_t i = store; i-- > 0;) {
    const ExprOp& op = ops[i];
    if (op.a != reg) continue;
    return op.code == ExprOpCode::kLookup && op.lookahead == '=' ? op.payload : -1;
  }
  return -1;
}

}  // namespace

std::unique_ptr<FastProgram> FastProgram::Compile(ExprProgram& program) {
  const std::vector<ExprOp>& ops = program.GetOps();
  if (ops.empty() || ops.back().code != ExprOpCode::kSetResult) return nullptr;
  const size_t last = ops.size() - 1;
  std::unique_ptr<FastProgram> fast(new FastProgram());
  Registers registers(program.GetRegisterCount());
  bool exits = false;  // a call or store gives the result
  // The argument list of a call that gives the result is passed as its
  // arguments, without a list value.
  int call_arguments = -1;
  if (last > 0 && ops[last - 1].code == ExprOpCode::kFunctionCall) call_arguments = ops[last - 1].b;
  if (last > 0 && ops[last - 1].code == ExprOpCode::kMethodCall) call_arguments = ops[last - 1].c;
  // Per register: the key a "key => value" gave it; for an element to be
  // stored, the index's register and how many steps were compiled then.
  std::vector<GStr> keys(static_cast<size_t>(program.GetRegisterCount()));
  struct ElementTarget {
    int32_t index = -1;
    size_t steps = 0;
    VariableSlot* kept = nullptr;  // the list variable's lookup slot
  };
  std::vector<ElementTarget> elements(keys.size());
  for (size_t i = 0; i < last; ++i) {
    const ExprOp& op = ops[i];
    Op step;
    step.a = op.a;
    step.b = op.b;
    step.c = op.c;
    step.d = op.d;
    step.operation = op.operation;
    step.op_index = i;
    switch (op.code) {
      case ExprOpCode::kToken: {
        const ZenItem& prototype = program.GetToken(op.payload);
        const ZenItemData* value = prototype.GetValue();
        step.token = &prototype;
        step.start = SaturateSpanField(op.token_start);
        step.end = SaturateSpanField(op.token_end);
        step.line = SaturateSpanField(op.line_count);
        Role role = Role::kValue;
        if (op.operation != 0) {
          // A name read for its name and span.
          if (!prototype.HasName()) return nullptr;
          step.code = Code::kName;
          role = Role::kName;
        } else if (!value || value->IsEncoded()) {
          return nullptr;
        } else if (value->GetType() == ZEN_IDENTIFIER) {
          // A function's result starts as a new identifier (RunCall).
          if (!prototype.HasName() || value->GetPrecision() != 0) return nullptr;
          step.code = Code::kCallee;
          role = Role::kCallee;
        } else if (prototype.HasName()) {
          return nullptr;
        } else if (value->GetType() == ZEN_NUMBER) {
          step.code = Code::kNumber;
          step.number = value->GetNumberValue();
          step.precision = static_cast<int8_t>(ClampNumberPrecision(value->GetPrecision()));
        } else if (value->GetType() == ZEN_BOOL) {
          step.code = Code::kBool;
          step.boolean = value->GetBoolValue();
        } else if (value->GetType() == ZEN_STRING || value->GetType() == ZEN_UNDEF) {
          step.code = Code::kConstant;  // undef: a token that gives only its span
        } else {
          return nullptr;
        }
        if (!registers.Set(op.a, role, role == Role::kName ? &prototype.GetName() : nullptr)) return nullptr;
        break;
      }
      case ExprOpCode::kCheck:
        // A replayed constant never carries an error of its own.
        if (!registers.IsValue(op.a)) return nullptr;
        continue;
      case ExprOpCode::kLookup: {
        const GStr* name = registers.NameOf(op.a);
        if (!name || op.payload < 0) return nullptr;
        // Followed by '=' the lookup leaves the name for the store.
        if (op.lookahead == '=') continue;
        if (!PlainAccess(op)) return nullptr;
        // The variable's holder keeps the identifier's name only when that
        // is in lower case already.
        GStr lowered;
        LowerView(name->c_str(), lowered);
        if (!lowered.IsEmpty()) return nullptr;
        step.code = Code::kLookup;
        step.slot = op.payload;
        step.kept = &program.GetLookupSlot(op.payload);
        if (name->Find(':') < 0 && name->Find('.') < 0) step.word = name;
        registers.Set(op.a, Role::kValue);
        // The name's own step folds into the lookup. The parser may have
        // read the next token (an operator, a parenthesis) in between: such
        // steps read no register, so the name's step moves past them.
        if (const auto named = NameStepOf(fast->ops_, op.a); named != fast->ops_.end()) {
          step.token = named->token;
          step.name = &named->token->GetName();
          step.start = named->start;
          step.end = named->end;
          step.line = named->line;
          fast->ops_.erase(named);
          step.code = Code::kNamedLookup;
        }
        break;
      }
      case ExprOpCode::kArrayIndex: {
        // Only as the target of the store that ends the program: an element
        // of a variable's value, named by its path (kAssign below).
        if (!AssignmentFollowsAccess(program, op) || !registers.IsValue(op.a) || !registers.IsValue(op.b)) {
          return nullptr;
        }
        const auto read = std::find_if(fast->ops_.rbegin(), fast->ops_.rend(),
                                       [&](const Op& step) { return WrittenRegister(step) == op.a; });
        if (read == fast->ops_.rend() || (read->code != Code::kLookup && read->code != Code::kNamedLookup)) {
          return nullptr;
        }
        registers.Set(op.a, Role::kElement);
        step.code = Code::kElementSpan;
        step.c = op.b;
        elements[op.a] = ElementTarget{op.b, fast->ops_.size() + 1, read->kept};
        break;
      }
      case ExprOpCode::kCast: {
        // The plain conversions of numbers, texts and bools (RunCast).
        const GStr* word = registers.NameOf(op.a);
        if (!word || !IsPlainConversion(*word) || !registers.IsOperand(op.b)) return nullptr;
        step.code = Code::kCast;
        step.path = *word;
        registers.Set(op.b, Role::kCast);
        break;
      }
      case ExprOpCode::kNameFrom: {
        // The key of a hash entry, the same on every run.
        const GStr* name = registers.NameOf(op.b);
        if (!name || !registers.IsValue(op.a)) return nullptr;
        keys[op.a] = cp1252::Lower(name->view());  // as the register's name is lowered
        registers.Set(op.a, Role::kKeyed);
        continue;
      }
      case ExprOpCode::kNewHash:
        if (!registers.Set(op.c, Role::kHash)) return nullptr;
        step.code = Code::kNewHash;
        step.a = op.c;
        break;
      case ExprOpCode::kStore:
        // Entries named by a key only; the entry's register gives its value up.
        if (registers.RoleOf(op.a) != Role::kHash || registers.RoleOf(op.b) != Role::kKeyed) return nullptr;
        step.code = Code::kStore;
        step.path = keys[op.b];
        registers.Set(op.b, Role::kUnset);
        break;
      case ExprOpCode::kMember:
        if (!registers.IsValue(op.a) || !registers.NameOf(op.b) || !PlainAccess(op)) return nullptr;
        step.code = Code::kMember;
        step.gives_result = i + 1 == last && ops[last].a == op.a;
        registers.Set(op.a, Role::kValue);
        break;
      case ExprOpCode::kBinary:
        if (!SupportedBinary(op.operation) || !registers.IsOperand(op.a) || !registers.IsOperand(op.b)) return nullptr;
        step.code = Code::kBinary;
        registers.Set(op.a, Role::kValue);
        break;
      case ExprOpCode::kCompare:
        if (op.operation < zenop::kEqual || op.operation > zenop::kGreaterEqual || !registers.IsOperand(op.a) ||
            !registers.IsOperand(op.b)) {
          return nullptr;
        }
        step.code = Code::kCompare;
        registers.Set(op.a, Role::kValue);
        break;
      case ExprOpCode::kNegate:
      case ExprOpCode::kNot:
        // a: the operator's own token.
        if (!registers.IsValue(op.a) || !registers.IsOperand(op.b)) return nullptr;
        step.code = op.code == ExprOpCode::kNegate ? Code::kNegate : Code::kNot;
        registers.Set(op.a, Role::kValue);
        break;
      case ExprOpCode::kTestCondition:
        if (!registers.IsValue(op.a)) return nullptr;
        step.code = Code::kTest;
        break;
      case ExprOpCode::kSelect:
        // c becomes the chosen holder itself; the branches are read no more
        // (else the program has no fast form).
        if (!registers.IsValue(op.a) || !registers.IsValue(op.b) || !registers.IsValue(op.d) ||
            !registers.Set(op.c, Role::kValue)) {
          return nullptr;
        }
        if (op.b != op.c) registers.Set(op.b, Role::kUnset);
        if (op.d != op.c) registers.Set(op.d, Role::kUnset);
        step.code = Code::kSelect;
        break;
      case ExprOpCode::kNewList:
        if (op.c == call_arguments) {
          // Not a step: the call reads its arguments' registers.
          if (!registers.Set(op.c, Role::kArguments)) return nullptr;
          continue;
        }
        if (!registers.Set(op.c, Role::kList)) return nullptr;
        step.code = Code::kNewList;
        step.a = op.c;
        break;
      case ExprOpCode::kAppend:
        if (registers.RoleOf(op.a) == Role::kArguments) {
          // The call reads the register as it is now; no later step writes
          // it (checked below), and it is read no more.
          if (!registers.IsValue(op.b)) return nullptr;
          registers.Set(op.b, Role::kUnset);
          fast->argument_registers_.push_back(op.b);
          continue;
        }
        // The element's register gave its value up to the list.
        if (registers.RoleOf(op.a) != Role::kList || !registers.IsValue(op.b) || op.a == op.b) return nullptr;
        registers.Set(op.b, Role::kUnset);
        step.code = Code::kAppend;
        break;
      case ExprOpCode::kSpan:
        if (registers.RoleOf(op.c) == Role::kUnset || registers.RoleOf(op.c) == Role::kArguments) return nullptr;
        if (registers.RoleOf(op.a) == Role::kArguments) {
          // ')' ends the call's argument list, which keeps the start it was
          // made with: the call reads the end.
          if (op.b != op.a) return nullptr;
          fast->arguments_end_register_ = op.c;
          continue;
        }
        if (!registers.IsValue(op.a) || registers.RoleOf(op.b) == Role::kUnset ||
            registers.RoleOf(op.b) == Role::kArguments) {
          return nullptr;
        }
        step.code = Code::kSpan;
        break;
      case ExprOpCode::kFunctionCall:
        // The last operation before the result, which is the call's.
        if (i + 1 != last || ops[last].a != op.a || registers.RoleOf(op.a) != Role::kCallee ||
            registers.RoleOf(op.b) != Role::kArguments) {
          return nullptr;
        }
        step.code = Code::kCall;
        // The name the registry is asked for, found once.
        for (auto callee = fast->ops_.rbegin(); callee != fast->ops_.rend(); ++callee) {
          if (callee->code == Code::kCallee && callee->a == op.a) {
            step.path = zenop::FunctionName(*callee->token);
            break;
          }
        }
        exits = true;
        break;
      case ExprOpCode::kMethodCall:
        // The last operation before the result, which is the object's
        // register the call fills.
        if (i + 1 != last || ops[last].a != op.a || !registers.IsValue(op.a) ||
            (registers.RoleOf(op.b) != Role::kName && registers.RoleOf(op.b) != Role::kCallee) ||
            registers.RoleOf(op.c) != Role::kArguments) {
          return nullptr;
        }
        step.code = Code::kMethodCall;
        exits = true;
        break;
      case ExprOpCode::kAssign:
        // The last operation before the result, which is the store's (empty).
        if (i + 1 != last || ops[last].a != op.c || !registers.IsValue(op.b)) return nullptr;
        if (registers.RoleOf(op.a) == Role::kElement) {
          // The list's and the index's registers as the element's access
          // left them.
          const ElementTarget& element = elements[op.a];
          for (size_t later = element.steps; later < fast->ops_.size(); ++later) {
            const int32_t written = WrittenRegister(fast->ops_[later]);
            if (written == op.a || written == element.index) return nullptr;
          }
          step.code = Code::kAssignElement;
          step.c = element.index;
          step.kept = element.kept;
        } else {
          if (!registers.NameOf(op.a)) return nullptr;
          step.code = Code::kAssign;
          step.slot = NameLookupSlot(ops, i, op.a);
        }
        exits = true;
        break;
      default: return nullptr;
    }
    // A call's argument is read as the register is when appended.
    const int32_t written = WrittenRegister(step);
    if (written >= 0 && std::find(fast->argument_registers_.begin(), fast->argument_registers_.end(), written) !=
                            fast->argument_registers_.end()) {
      return nullptr;
    }
    fast->ops_.push_back(step);
  }
  fast->result_register_ = ops[last].a;
  if (!exits && !registers.IsValue(fast->result_register_)) return nullptr;
  fast->slots_.resize(static_cast<size_t>(program.GetRegisterCount()));
  fast->element_names_.resize(fast->argument_registers_.size(), nullptr);
  // The call's own holders (a function's name; an object's and a method's
  // or property's name) and one per argument.
  if (call_arguments >= 0) {
    const size_t own_holders = ops[last - 1].code == ExprOpCode::kMethodCall ? 2 : 1;
    fast->call_registers_.Prepare(fast->argument_registers_.size() + own_holders);
  } else if (!fast->ops_.empty() && fast->ops_.back().gives_result) {
    fast->call_registers_.Prepare(2);
  }
  fast->FillConstants();
  // Whether the result is a variable's or member's value read by the last
  // step that writes its register: only then may it be the last result's.
  for (auto step = fast->ops_.rbegin(); step != fast->ops_.rend(); ++step) {
    if (WrittenRegister(*step) != fast->result_register_) continue;
    fast->result_is_read_ =
        step->code == Code::kNamedLookup || step->code == Code::kLookup || step->code == Code::kMember;
    break;
  }
  return fast;
}

bool FastProgram::IsPlainConversion(const GStr& word) {
  static constexpr const char* kWords[] = {"string", "num", "number", "int", "bool"};
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [&](const char* plain) { return cp1252::EqualNoCase(word.c_str(), plain); });
}

bool FastProgram::IsToken(Code code) {
  return code == Code::kName || code == Code::kCallee || code == Code::kNumber || code == Code::kBool ||
         code == Code::kConstant;
}

std::vector<FastProgram::Op>::iterator FastProgram::NameStepOf(std::vector<Op>& ops, int32_t reg) {
  for (auto step = ops.end(); step != ops.begin();) {
    --step;
    if (step->code == Code::kName && step->a == reg) return step;
    if (!IsToken(step->code) || step->a == reg) break;
  }
  return ops.end();
}

int32_t FastProgram::WrittenRegister(const Op& op) {
  switch (op.code) {
    case Code::kTest:
    case Code::kAppend:
    case Code::kStore:
    case Code::kCall:
    case Code::kMethodCall:
    case Code::kAssign:
    case Code::kElementSpan:
    case Code::kAssignElement: return -1;
    case Code::kSelect: return op.c;
    case Code::kCast: return op.b;
    default: return op.a;
  }
}

void FastProgram::FillConstants() {
  // A token's slot that no later step writes holds the same on every run.
  std::vector<bool> written(slots_.size(), false);
  for (const Op& op : ops_) {
    const int32_t reg = WrittenRegister(op);
    if (reg >= 0 && !IsToken(op.code)) written[reg] = true;
  }
  std::vector<Op> kept;
  for (Op& op : ops_) {
    if (IsToken(op.code) && !written[op.a]) {
      SetToken(op);
    } else {
      kept.push_back(std::move(op));
    }
  }
  ops_.swap(kept);
}

namespace {

using Slot = FastProgram::Slot;

// Whether the slot reads through a value (a constant's, a variable's or a
// new text or list) rather than holding its number or bool itself.
inline bool ReadsValue(const Slot& slot) { return slot.kind >= Slot::kConstant && slot.kind <= Slot::kMade; }

inline int TypeOf(const Slot& slot) {
  switch (slot.kind) {
    case Slot::kNumber: return ZEN_NUMBER;
    case Slot::kBool: return ZEN_BOOL;
    case Slot::kName: return ZEN_IDENTIFIER;  // as the identifier's value
    default: return slot.value->GetType();
  }
}

// As a register reads it (never asked of a name).
inline bool BoolOf(const Slot& slot) {
  switch (slot.kind) {
    case Slot::kBool: return slot.boolean;
    case Slot::kNumber: return slot.number != 0;
    default: return slot.value->GetBool();
  }
}

// The number of a slot whose type is a number (TypeOf gives ZEN_NUMBER);
// false for any other type.
inline bool ReadNumber(const Slot& slot, zenop::NumberValue& number) {
  if (slot.kind == Slot::kNumber) {
    number = {slot.number, slot.precision};
    return true;
  }
  if (!ReadsValue(slot) || slot.value->GetType() != ZEN_NUMBER) return false;
  number = {slot.value->GetNumberValue(), slot.value->GetPrecision()};
  return true;
}

// The same for a bool.
inline bool ReadBool(const Slot& slot, bool& value) {
  if (slot.kind == Slot::kBool) {
    value = slot.boolean;
    return true;
  }
  if (!ReadsValue(slot) || slot.value->GetType() != ZEN_BOOL) return false;
  value = slot.value->GetBoolValue();
  return true;
}

// The characters of a slot whose type is a string; null for any other type.
inline const char* ReadText(const Slot& slot) { return ReadsValue(slot) ? slot.value->GetStringValue() : nullptr; }

// Whether the span lies in the slot's value (as in a register that shares a
// variable's value or holds a new text or list) or in the slot itself.
inline bool SpanInValue(const Slot& slot) { return slot.kind == Slot::kVariable || slot.kind == Slot::kMade; }

inline int StartOf(const Slot& slot) { return SpanInValue(slot) ? slot.value->GetSourceStart() : slot.start; }
inline int EndOf(const Slot& slot) { return SpanInValue(slot) ? slot.value->GetSourceEnd() : slot.end; }
inline int LineOf(const Slot& slot) { return SpanInValue(slot) ? slot.value->GetSourceLine() : slot.line; }

// A stored variable's holder keeps the key as its name, unless something
// renamed it since.
inline void KeepKeyAsName(ZenItem& variable, const GStr& key) {
  if (!variable.HasName() || !(variable.GetName() == key)) variable.SetName(&key);
}

inline void SetNumber(Slot& slot, const zenop::NumberValue& number) {
  slot.kind = Slot::kNumber;
  slot.number = number.number;
  slot.precision = static_cast<int8_t>(ClampNumberPrecision(number.precision));
}

inline void SetBool(Slot& slot, bool value) {
  slot.kind = Slot::kBool;
  slot.boolean = value;
  slot.precision = 0;
}

// A number or bool slot into a holder through its setters, which keep it in
// the holder itself when it allows that, as a register's own would stay.
void PutScalar(ZenItem& holder, const Slot& slot) {
  if (slot.kind == Slot::kNumber) {
    holder.SetNumber(slot.number, slot.precision);
  } else {
    holder.SetBool(slot.boolean);
  }
  holder.SetSource(slot.start, slot.end, slot.line);
}

}  // namespace

inline void FastProgram::SetSpan(Slot& slot, int start, int end, int line) {
  if (SpanInValue(slot)) {
    slot.value->SetSource(start, end, line);
    return;
  }
  // Spans read from slots and values lie in the stored range already.
  slot.start = static_cast<int16_t>(start);
  slot.end = static_cast<int16_t>(end);
  slot.line = static_cast<int16_t>(line);
}

inline bool FastProgram::AttachStack() {
  if (stack_) return true;
  ValuesRequest* request = zenop::CurrentRequest();
  if (!request) return false;
  stack_ = &request->GetScopeStack();
  checked_from_ = ScopeStack::kNoneChecked;
  return true;
}

inline bool FastProgram::RunLookup(const Op& op) {
  // Only a variable found where its slot kept it, or a word found again in
  // the innermost scope (a new call's scope, the stack changed since): anything
  // else resolves.
  ZenItemData* value;
  if (bound_) {
    value = bound_value_;
  } else {
    if (!AttachStack()) return false;
    const ZenItem* found = stack_->FindKeptQuietly(*op.kept, checked_from_);
    if (!found && op.word) found = stack_->RefindWord(*op.word, *op.kept, checked_from_);
    value = found ? found->GetValue() : nullptr;
  }
  if (!value) return false;
  Slot& slot = slots_[op.a];
  if (op.code == Code::kNamedLookup) {
    // The name's own step.
    slot.token = op.token;
    slot.start = op.start;
    slot.end = op.end;
    slot.line = op.line;
    slot.name = op.name;
  } else {
    slot.name = &slot.token->GetName();
  }
  value->SetSource(slot.start, slot.end, slot.line);
  slot.kind = Slot::kVariable;
  slot.value = value;
  return true;
}

inline bool FastProgram::RunMember(Op& op) {
  Slot& holder = slots_[op.a];
  const Slot& identifier = slots_[op.b];
  // Entries of a hash variable (or member) only, found with a value.
  if (holder.kind != Slot::kVariable || holder.value->GetType() != ZEN_HASH) return false;
  const int start = holder.value->GetSourceStart(), line = holder.value->GetSourceLine();
  const GStr& member = identifier.token->GetName();
  const ZenHash* hash = holder.value->GetHash();
  // The step reads the same key on every run (its name's token).
  if (hash != op.member_hash || hash->GetChangeStamp() != op.member_stamp) {
    op.member_node = hash->Find(member.view());
    op.member_hash = op.member_node ? hash : nullptr;
    op.member_stamp = hash->GetChangeStamp();
  }
  const GVarNode* node = op.member_node;
  ZenItemData* value = node && node->GetItem() ? node->GetItem()->GetValue() : nullptr;
  if (!value) return false;
  if (!op.path_built) {
    // The same names on every run: the path is built once.
    ZenItem named;
    named.SetName(holder.name);
    op.path = zenop::MemberPath(named, member.view());
    op.path_built = true;
  }
  value->SetSource(start, identifier.end, line);
  holder.value = value;
  holder.name = &op.path;
  return true;
}

// The steps up to the result. Without `result` (a bound run for the value
// alone) a call, store or property read is left to the replay; such a run
// has none anyway.
[[gnu::always_inline]] inline FastProgram::StepsEnd FastProgram::RunSteps(ExprProgram& program, ZenItem* result,
                                                                          const FreshRegister* fresh_register,
                                                                          refptr<ZenItemData>& parked) {
  for (Op& op : ops_) {
    // The reads of variables and members and the operators, the most
    // frequent steps, here; the rest through Execute.
    switch (op.code) {
      case Code::kNamedLookup:
      case Code::kLookup:
        if (!RunLookup(op)) return StepsEnd::kLeftToReplay;
        continue;
      case Code::kBinary:
        if (!RunBinary(op)) return StepsEnd::kLeftToReplay;
        continue;
      case Code::kMember:
        if (RunMember(op)) continue;
        // The property of an object that gives the result, read as the
        // last step (nothing after it could see what the object did); not
        // in a bound run, where the object could miss the unset variable.
        if (!result || !op.gives_result || bound_ || !CallsObject(slots_[op.a]) || call_registers_.IsBusy()) {
          return StepsEnd::kLeftToReplay;
        }
        parked = nullptr;
        ++completed_runs_;
        return RunPropertyRead(op, *result) ? StepsEnd::kGaveResult : StepsEnd::kFailed;
      case Code::kCall:
      case Code::kMethodCall:
      case Code::kAssign:
      case Code::kAssignElement: {
        if (!result) return StepsEnd::kLeftToReplay;
        // A nested run of this program while its call runs: nothing done yet.
        if ((op.code == Code::kCall || op.code == Code::kMethodCall) && call_registers_.IsBusy()) {
          return StepsEnd::kLeftToReplay;
        }
        // The methods of objects only: other values call the function of
        // the method's name, and an object value without object reports.
        if (op.code == Code::kMethodCall && !CallsObject(slots_[op.a])) return StepsEnd::kLeftToReplay;
        if (op.code == Code::kAssignElement && !CanStoreElement(op)) return StepsEnd::kLeftToReplay;
        // The store's in-place writes and what the function does see the
        // counts a parse gives.
        parked = nullptr;
        ++completed_runs_;
        bool done;
        if (op.code == Code::kCall) {
          done = RunCall(op, *result);
        } else if (op.code == Code::kMethodCall) {
          done = RunMethodCall(op, *result);
        } else if (op.code == Code::kAssign) {
          done = RunAssign(op, program, *fresh_register);
        } else {
          done = RunAssignElement(op, *fresh_register);
        }
        return done ? StepsEnd::kGaveResult : StepsEnd::kFailed;
      }
      default:
        if (!Execute(op)) return StepsEnd::kLeftToReplay;
    }
  }
  return StepsEnd::kAtResult;
}

FastProgram::Outcome FastProgram::Run(ExprProgram& program, ZenItem& result, const FreshRegister& fresh_register,
                                      refptr<ZenItemData>& parked) {
  // A result that is no variable's value never takes the last one back:
  // let it go now, so that this run's steps see the counts a parse gives
  // (a joined text the program keeps is refilled only when it alone holds it).
  if (!result_is_read_) parked = nullptr;
  const EndOfRun end_of_run{*this};
  switch (RunSteps(program, &result, &fresh_register, parked)) {
    case StepsEnd::kAtResult: break;
    case StepsEnd::kGaveResult: return Outcome::kDone;
    case StepsEnd::kLeftToReplay: return Outcome::kLeftToReplay;
    case StepsEnd::kFailed: return Outcome::kFailed;
  }
  // The result takes the register's name and value, as in the full replay.
  const Slot& slot = slots_[result_register_];
  switch (slot.kind) {
    case Slot::kName:
    case Slot::kCallee: return Outcome::kLeftToReplay;
    case Slot::kNumber:
    case Slot::kBool: PutScalar(result, slot); break;
    case Slot::kConstant: result.ShareValue(ValueOf(slot).get()); break;
    case Slot::kVariable:
      // The same variable's value as last time, mostly: the driver's
      // reference goes back without a count change.
      if (slot.value == parked.get()) {
        result.ShareValue(std::move(parked));
      } else {
        result.ShareValue(slot.value);
      }
      // The program's own name or path, which the driver keeps while the
      // result stays with it.
      result.BorrowName(*slot.name);
      break;
    case Slot::kMade: result.ShareValue(TakeMade(slot.value)); break;
  }
  ++completed_runs_;
  return Outcome::kDone;
}

bool FastProgram::ReadsOnly(const GStr& word) const {
  return std::all_of(ops_.begin(), ops_.end(), [&](const Op& op) {
    switch (op.code) {
      case Code::kCall:
      case Code::kMethodCall:
      case Code::kAssign:
      case Code::kAssignElement: return false;
      case Code::kLookup:
      case Code::kNamedLookup: return op.word && *op.word == word;
      default: return true;
    }
  });
}

FastProgram::Outcome FastProgram::RunBound(ExprProgram& program, ZenItem& result, const FreshRegister& fresh_register,
                                           refptr<ZenItemData>& parked, ZenItemData* value) {
  bound_ = true;
  bound_value_ = value;
  return Run(program, result, fresh_register, parked);  // EndRun unbinds
}

FastProgram::Outcome FastProgram::RunBoundForValue(ExprProgram& program, ZenItemData* value,
                                                   refptr<ZenItemData>& taken) {
  bound_ = true;
  bound_value_ = value;
  const EndOfRun end_of_run{*this};
  refptr<ZenItemData> no_parked;  // no result holder keeps a last value
  if (RunSteps(program, nullptr, nullptr, no_parked) != StepsEnd::kAtResult) return Outcome::kLeftToReplay;
  // What the result holder's value would be: a number or bool made a value
  // as a holder makes one when asked, a variable's value shared.
  const Slot& slot = slots_[result_register_];
  switch (slot.kind) {
    case Slot::kName:
    case Slot::kCallee: return Outcome::kLeftToReplay;
    case Slot::kMade: taken = TakeMade(slot.value); break;
    default: taken = ValueOf(slot); break;
  }
  ++completed_runs_;
  return Outcome::kDone;
}

refptr<ZenItemData> FastProgram::TakeMade(ZenItemData* value) {
  // Mostly the last one made.
  for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
    if (made->get() == value) return std::move(*made);
  }
  return value;
}

void FastProgram::EndRun() {
  bound_ = false;
  bound_value_ = nullptr;
  if (!made_.empty()) made_.clear();
  stack_ = nullptr;
}

bool FastProgram::Execute(Op& op) {
  Slot& slot = slots_[op.a];
  switch (op.code) {
    case Code::kName:
    case Code::kCallee:
    case Code::kNumber:
    case Code::kBool:
    case Code::kConstant: SetToken(op); return true;
    case Code::kNamedLookup:
    case Code::kLookup:
    case Code::kMember:
    case Code::kCall:
    case Code::kMethodCall:
    case Code::kAssign:
    case Code::kAssignElement:
    case Code::kBinary: break;  // RunSteps' own
    case Code::kCompare: return RunCompare(op);
    case Code::kNegate:
    case Code::kNot: return RunUnary(op);
    case Code::kTest: return TypeOf(slot) == ZEN_BOOL;
    case Code::kSelect:
      slots_[op.c] = BoolOf(slot) ? slots_[op.b] : slots_[op.d];
      return true;
    case Code::kNewList:
    case Code::kNewHash: {
      refptr<ZenItemData> made = MakeRef<ZenItemData>();
      if (op.code == Code::kNewList) {
        made->SetList();
      } else {
        made->SetHash();
      }
      slot = Slot{Slot::kMade, false, 0, -1, -1, 0, 0, made.get(), nullptr, nullptr};
      made_.push_back(std::move(made));
      return true;
    }
    case Code::kAppend: RunAppend(op); return true;
    case Code::kStore: {
      // The entry's own holder shares the value, under the key.
      const refptr<ZenItemData> value = ValueOf(slots_[op.b]);
      const refptr<ZenItem> entry = new ZenItem(value.get(), false);
      slot.value->GetHash()->Set(new GVarNode(op.path, entry.get()));
      return true;
    }
    case Code::kCast: return RunCast(op);
    case Code::kSpan:
      SetSpan(slot, StartOf(slots_[op.b]), EndOf(slots_[op.c]), 0);
      return true;
    case Code::kElementSpan:
      element_span_ = ElementSpan{StartOf(slot), EndOf(slots_[op.c]), LineOf(slots_[op.c])};
      return true;
  }
  return false;
}

void FastProgram::SetToken(const Op& op) {
  Slot& slot = slots_[op.a];
  slot = Slot{Slot::kConstant, op.boolean, op.precision, op.start, op.end, op.line, op.number, nullptr, op.token, nullptr};
  switch (op.code) {
    case Code::kName: slot.kind = Slot::kName; break;
    case Code::kNumber: slot.kind = Slot::kNumber; break;
    case Code::kBool: slot.kind = Slot::kBool; break;
    case Code::kCallee: slot.kind = Slot::kCallee; [[fallthrough]];
    default: slot.value = const_cast<ZenItemData*>(op.token->GetValue()); break;  // the prototype's
  }
}

// The operators' steps are a few dozen instructions each: inline where the
// run dispatches them, without a call's saving of registers.
[[gnu::always_inline]] inline bool FastProgram::RunBinary(Op& op) {
  Slot& left = slots_[op.a];
  const Slot& right = slots_[op.b];
  const int start = StartOf(left), end = EndOf(right), line = LineOf(left);
  switch (op.operation) {
    case kOpLogicalAnd:
    case kOpLogicalOr: {
      bool first = false, second = false;
      if (!ReadBool(left, first) || !ReadBool(right, second)) return false;
      SetBool(left, op.operation == kOpLogicalAnd ? first && second : first || second);
      break;
    }
    case kOpAdd:
      if (const char* first = ReadText(left)) {
        const char* second = ReadText(right);
        if (!second) return false;
        ZenItemData* joined = JoinTexts(op, first, second);
        if (!joined) return false;
        left.kind = Slot::kMade;
        left.value = joined;
        break;
      }
      [[fallthrough]];
    default: {
      zenop::NumberValue first{}, second{}, number{};
      if (!ReadNumber(left, first) || !ReadNumber(right, second)) return false;
      switch (op.operation) {
        case kOpAdd: number = zenop::SumOf(first, second); break;
        case kOpSubtract: number = zenop::DifferenceOf(first, second); break;
        case kOpMultiply: number = zenop::ProductOf(first, second); break;
        case kOpDivide:
          if (!zenop::QuotientOf(first, second, number)) return false;
          break;
        default:
          if (!zenop::RemainderOf(first, second, number)) return false;
          break;
      }
      SetNumber(left, number);
    }
  }
  SetSpan(left, start, end, line);
  return true;
}

bool FastProgram::RunUnary(const Op& op) {
  Slot& result = slots_[op.a];
  const Slot& operand = slots_[op.b];
  const int start = StartOf(operand), end = EndOf(operand), line = LineOf(operand);
  bool truth = false;
  zenop::NumberValue number{};
  if (op.code == Code::kNot && ReadBool(operand, truth)) {
    SetBool(result, !truth);
  } else if (ReadNumber(operand, number)) {
    SetNumber(result, op.code == Code::kNegate ? zenop::NegationOf(number) : zenop::NumberNotOf(number));
  } else {
    return false;
  }
  SetSpan(result, start, end, line);
  return true;
}

ZenItemData* FastProgram::JoinTexts(Op& op, const char* first, const char* second) {
  const size_t first_length = std::strlen(first), second_length = std::strlen(second);
  const size_t length = first_length + second_length;
  if (length < kKeptTextBytes) {
    // The text of the last run, when no one took it, is filled again: a
    // value no one else sees is the same as a new one. It is never one of
    // the operands: those are variables', constants' or other steps' values.
    ZenItemData* kept = op.text.get();
    char* out = kept && kept->RefCount() == 1 ? kept->RefillString(static_cast<int>(length)) : nullptr;
    if (out) {
      std::memcpy(out, first, first_length);
      std::memcpy(out + first_length, second, second_length);
      return kept;
    }
  }
  refptr<ZenItemData> joined =
      zenop::JoinedText(std::string_view(first, first_length), std::string_view(second, second_length));
  if (!joined) return nullptr;
  if (length < kKeptTextBytes) {
    op.text = std::move(joined);
    return op.text.get();
  }
  made_.push_back(std::move(joined));
  return made_.back().get();
}

[[gnu::always_inline]] inline bool FastProgram::RunCompare(const Op& op) {
  Slot& left = slots_[op.a];
  const Slot& right = slots_[op.b];
  const int start = StartOf(left), end = EndOf(right), line = LineOf(left);
  const int type = TypeOf(left);
  if (TypeOf(right) != type) return false;
  bool holds = false;
  switch (type) {
    case ZEN_BOOL: {
      // Bools compare as the numbers 0 and 1.
      bool first = false, second = false;
      ReadBool(left, first);
      ReadBool(right, second);
      holds = zenop::ComparisonHolds(op.operation, first ? 1.0 : 0.0, second ? 1.0 : 0.0);
      break;
    }
    case ZEN_NUMBER: {
      zenop::NumberValue first{}, second{};
      ReadNumber(left, first);
      ReadNumber(right, second);
      holds = zenop::ComparisonHolds(op.operation, first.number, second.number);
      break;
    }
    case ZEN_STRING:
      // strcmp orders the bytes as unsigned characters.
      holds = zenop::ComparisonHolds(op.operation,
                                     std::strcmp(left.value->GetStringValue(), right.value->GetStringValue()));
      break;
    default: return false;
  }
  SetBool(left, holds);
  SetSpan(left, start, end, line);
  return true;
}

void FastProgram::RunAppend(const Op& op) {
  const Slot& element = slots_[op.b];
  // The element shares the value, named by its variable's path.
  static const GStr kNoName;
  const refptr<ZenItemData> value = ValueOf(element);
  const GStr& name = element.kind == Slot::kVariable ? *element.name : kNoName;
  ZenItemData& list = *slots_[op.a].value;
  if (ZenList* elements = list.GetList()) {
    elements->Append(value.get(), name);
    return;
  }
  const ZenItem holder(value.get(), false);
  list.AddListItem(&holder, name.c_str(), true);  // raises as for any other value
}

bool FastProgram::RunCast(const Op& op) {
  Slot& operand = slots_[op.b];
  const int type = TypeOf(operand);
  if (type != ZEN_NUMBER && type != ZEN_STRING && type != ZEN_BOOL) return false;
  // From the word's start to the operand's end, line 0.
  const int start = StartOf(slots_[op.a]), end = EndOf(operand);
  ZenItem holder(ValueOf(operand).get(), false);
  zenop::CastTo(holder, holder, op.path.c_str());
  ZenItemData* converted = holder.GetValue();
  if (holder.GetError() || !converted) return false;
  converted->SetSource(start, end, 0);
  operand.kind = Slot::kMade;
  operand.value = converted;
  made_.emplace_back(converted);
  return true;
}

void FastProgram::FillArgument(ZenItem& holder, size_t index) {
  const Slot& slot = slots_[argument_registers_[index]];
  switch (slot.kind) {
    // A number or bool stays in the register until someone asks for its value.
    case Slot::kNumber:
    case Slot::kBool: PutScalar(holder, slot); break;
    case Slot::kVariable:
      holder.ShareValue(slot.value);
      // The program's own name or path, copied if the holder leaves.
      if (element_names_[index] == slot.name) {
        holder.BorrowName(*slot.name);
      } else {
        ZenList::NameAsElement(holder, *slot.name);
        if (ZenList::IsElementName(*slot.name)) element_names_[index] = slot.name;
      }
      break;
    default: holder.ShareValue(ValueOf(slot).get()); break;
  }
}

void FastProgram::FillArguments(PositionalArguments& arguments, size_t first) {
  for (size_t i = 0; i < argument_registers_.size(); ++i) {
    ZenItem& holder = call_registers_[first + i];
    FillArgument(holder, i);
    arguments.Set(static_cast<int>(i), holder);
  }
  made_.clear();  // the values are the registers' alone
}

bool FastProgram::TakeCallResult(const Op& op, ZenItem& call, ZenItem& result) {
  if (call.GetError()) {
    failure_ = Failure{op.op_index, &call};
    return false;
  }
  // The result takes the register's name and value, as the full replay's.
  if (call.RefCount() == 1) {
    result.TakeFrom(call);
  } else {
    result = call;
  }
  return true;
}

// The argument list keeps the start a new list value has.
constexpr int kNewListStart = -1;

bool FastProgram::RunCall(const Op& op, ZenItem& result) {
  const Slot& callee = slots_[op.a];
  // What the full replay hands the function: its name's register, an
  // identifier with the token's span, and each argument in a register of
  // its own, as its element of the argument list would be.
  const int end = arguments_end_register_ >= 0 ? EndOf(slots_[arguments_end_register_]) : -1;
  const CallRegisters::Use in_use(call_registers_);
  ZenItem& call = call_registers_[0];
  call.SetIdentifierBorrowing(callee.token->GetName(), callee.start, callee.end, callee.line);
  PositionalArguments arguments(static_cast<int>(argument_registers_.size()), kNewListStart, end);
  FillArguments(arguments, 1);
  zenop::FunctionCall(call, call, op.path, arguments);
  return TakeCallResult(op, call, result);
}

bool FastProgram::CallsObject(const Slot& object) {
  return object.kind == Slot::kVariable && object.value->GetType() == ZEN_OBJECT && object.value->GetObject();
}

ZenItem& FastProgram::FillObjectRegisters(const Op& op) {
  const Slot& object = slots_[op.a];
  const Slot& member = slots_[op.b];
  ZenItem& target = call_registers_[0];
  target.ShareValue(object.value);
  target.BorrowName(*object.name);
  call_registers_[1].SetIdentifierBorrowing(member.token->GetName(), member.start, member.end, member.line);
  return target;
}

bool FastProgram::RunPropertyRead(const Op& op, ZenItem& result) {
  const CallRegisters::Use in_use(call_registers_);
  ZenItem& read = FillObjectRegisters(op);
  made_.clear();
  zenop::PropertyRead(read, call_registers_[1]);
  return TakeCallResult(op, read, result);
}

bool FastProgram::RunMethodCall(const Op& op, ZenItem& result) {
  // What the full replay hands the method: the object's and name's
  // registers, and each argument in a register of its own.
  const int end = arguments_end_register_ >= 0 ? EndOf(slots_[arguments_end_register_]) : -1;
  const CallRegisters::Use in_use(call_registers_);
  ZenItem& call = FillObjectRegisters(op);
  PositionalArguments arguments(static_cast<int>(argument_registers_.size()), kNewListStart, end);
  FillArguments(arguments, 2);
  zenop::MethodCall(call, call_registers_[1], call, arguments);
  return TakeCallResult(op, call, result);
}

bool FastProgram::RunAssign(const Op& op, ExprProgram& program, const FreshRegister& fresh_register) {
  const Slot& target = slots_[op.a];
  const Slot& right = slots_[op.b];
  VariableSlot* const kept = op.slot >= 0 ? &program.GetLookupSlot(op.slot) : nullptr;
  // Where the last store of this name put the variable, when nothing moved
  // it since (the store's own checks made as a resolving store makes them):
  // the variable's holder takes the value as the store would give it. Only
  // a store the scope took fills the slot (no read fills it), so the scope
  // takes stores.
  ZenItem* const variable = kept && AttachStack() ? stack_->FindKeptQuietly(*kept, checked_from_) : nullptr;
  if (variable && target.token->GetValue()) {
    StoreKept(*variable, kept->node->GetName(), target, right);
    return true;
  }
  // The name's register shares the prototype's value, and its span goes
  // there, as in the full replay.
  ZenItem& holder = fresh_register();
  holder = *target.token;
  holder.SetSource(target.start, target.end, target.line);
  const refptr<ZenItemData> value = ValueOf(right);
  const ZenItem given(value.get(), false);
  zenop::Assign(holder, given, kept);
  if (holder.GetError()) {
    failure_ = Failure{op.op_index, &holder};
    return false;
  }
  return true;  // the result: the store's new register, empty
}

bool FastProgram::CanStoreElement(const Op& op) const {
  const Slot& list = slots_[op.a];
  const Slot& index = slots_[op.c];
  // A hash's error, and indexes of other types, are the full replay's.
  if (list.kind != Slot::kVariable || list.value->GetType() == ZEN_HASH) return false;
  return TypeOf(index) == ZEN_NUMBER || TypeOf(index) == ZEN_STRING;
}

GStr FastProgram::ElementPath(const Op& op) const {
  const Slot& list = slots_[op.a];
  const Slot& index = slots_[op.c];
  zenop::NumberValue number{};
  if (ReadNumber(index, number)) {
    // "#" and the number as a whole one.
    char key[16] = "#";
    const char* end = std::to_chars(key + 1, key + sizeof key, ToInt32(number.number)).ptr;
    return zenop::MemberPath(list.name->view(), std::string_view(key, static_cast<size_t>(end - key)));
  }
  return zenop::MemberPath(list.name->view(), zenop::PathKey(ReadText(index)).view());
}

bool FastProgram::RunAssignElement(const Op& op, const FreshRegister& fresh_register) {
  if (StoreListElement(op)) return true;
  // The element's holder as its access left it: undefined, named by its
  // path, spanning the list and the index.
  ZenItem& holder = fresh_register();
  zenop::BecomeUndef(holder, ElementPath(op));
  holder.SetSource(element_span_.start, element_span_.end, element_span_.line);
  const refptr<ZenItemData> value = ValueOf(slots_[op.b]);
  const ZenItem given(value.get(), false);
  zenop::Assign(holder, given);
  if (holder.GetError()) {
    failure_ = Failure{op.op_index, &holder};
    return false;
  }
  return true;  // the result: the store's new register, empty
}

bool FastProgram::StoreListElement(const Op& op) {
  // A list in a plain scope that takes stores, where the lookup found it,
  // and an index up to one past its end: the store the assignment makes
  // through the element's path, without reading the path. Anything else
  // goes that way.
  const Slot& list = slots_[op.a];
  const Slot& index = slots_[op.c];
  const Slot& right = slots_[op.b];
  zenop::NumberValue number{};
  if (!op.kept || !ReadNumber(index, number) || !AttachStack()) return false;
  ZenItem* variable = stack_->FindKeptQuietly(*op.kept, checked_from_);
  const GScope* scope = op.kept->scope;
  if (!variable || variable->GetValue() != list.value || list.value->GetType() != ZEN_LIST ||
      typeid(*scope) != typeid(GScope) || scope->GetAliasTarget() || scope->IsReadOnly()) {
    return false;
  }
  const int position = ToInt32(number.number);
  const int count = variable->GetListCount();
  if (position < 0 || position > count) return false;
  // The stored value spans from the list's start to the right end, on the
  // index's line, as the element's holder would.
  const refptr<ZenItemData> value = ValueOf(right);
  value->SetSource(element_span_.start, EndOf(right), element_span_.line);
  variable->MakeWritable();
  if (position == count) variable->AddToList(nullptr, nullptr, true);
  const refptr<ZenItem> element = variable->GetListItem(position);
  // Last: releasing the replaced value may run an object's destructor.
  element->ShareValue(value.get());
  return true;
}

[[gnu::always_inline]] inline void FastProgram::StoreKept(ZenItem& variable, const GStr& key, const Slot& target, const Slot& right) const {
  // The stored value spans from the name's start to the right end, on the
  // name's line. A number or bool replaces a scalar that only the variable
  // holds in place, as a setter of its holder would (a new value is the same
  // to everyone else).
  const int end = EndOf(right);
  ZenItemData* stored = variable.GetValue();
  const bool scalar_right = right.kind == Slot::kNumber || right.kind == Slot::kBool;
  if (scalar_right && stored && stored->GetType() <= ZEN_STRING && stored->RefCount() == 1) {
    // Undef, bool, number or string.
    if (right.kind == Slot::kNumber) {
      stored->SetNumber(right.number, right.precision);
    } else {
      stored->SetBool(right.boolean);
    }
    stored->SetSource(target.start, end, target.line);
    KeepKeyAsName(variable, key);
    return;
  }
  refptr<ZenItemData> made = ValueOf(right);
  made->SetSource(target.start, end, target.line);
  KeepKeyAsName(variable, key);
  // Last: releasing the replaced value may run an object's destructor.
  variable.ShareValue(std::move(made));
}

refptr<ZenItemData> FastProgram::ValueOf(const Slot& slot) const {
  refptr<ZenItemData> value;
  switch (slot.kind) {
    case Slot::kVariable:
    case Slot::kMade: return slot.value;
    case Slot::kName:
    case Slot::kCallee: return nullptr;
    // What a register's own number, bool or constant copy becomes.
    case Slot::kNumber: value = MakeRef<ZenItemData>(slot.number, slot.precision); break;
    case Slot::kBool: value = MakeRef<ZenItemData>(slot.boolean); break;
    case Slot::kConstant: value = MakeRef<ZenItemData>(*slot.value); break;
  }
  value->SetSource(slot.start, slot.end, slot.line);
  return value;
}

size_t FastProgram::GetFootprint() const {
  // Each '+' may come to keep a text.
  size_t joins = 0;
  for (const Op& op : ops_) joins += op.code == Code::kBinary && op.operation == kOpAdd ? 1 : 0;
  return sizeof(*this) + ops_.capacity() * sizeof(Op) + slots_.capacity() * sizeof(Slot) +
         argument_registers_.capacity() * sizeof(int32_t) + element_names_.capacity() * sizeof(const GStr*) +
         call_registers_.GetFootprint() + joins * (sizeof(ZenItemData) + kKeptTextBytes);
}
