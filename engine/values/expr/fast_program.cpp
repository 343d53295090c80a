#include "engine/values/expr/fast_program.h"

#include <cstring>
#include <string_view>

#include "engine/values/access/access_support.h"
#include "engine/values/expr/expr_program.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/operators/scalar_rules.h"
#include "engine/values/scopes/scope_stack.h"
#include "engine/values/scopes/variable_path.h"

namespace {

// Which registers the operations so far set, and which of them hold an
// identifier's name and span, not yet read as a variable.
class Registers {
 public:
  explicit Registers(int count) : set_(static_cast<size_t>(count), false), names_(set_.size(), nullptr) {}
  bool IsSet(int reg) const { return reg >= 0 && reg < static_cast<int>(set_.size()) && set_[reg]; }
  // The identifier's name; null for a register that holds none.
  const GStr* NameOf(int reg) const { return IsSet(reg) ? names_[reg] : nullptr; }
  void Unset(int reg) { set_[reg] = false; }
  bool Set(int reg, const GStr* name) {
    if (reg < 0 || reg >= static_cast<int>(set_.size())) return false;
    set_[reg] = true;
    names_[reg] = name;
    return true;
  }

 private:
  std::vector<bool> set_;
  std::vector<const GStr*> names_;
};

// An access the fast form may run: no assignment follows it, and the
// parser had read its lookahead (else the text after the token decides).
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

std::string_view TextOf(const ZenItemData& value) {
  const char* text = value.GetStringValue();
  return text ? std::string_view(text, std::strlen(text)) : std::string_view();
}

}  // namespace

std::unique_ptr<FastProgram> FastProgram::Compile(const ExprProgram& program) {
  const std::vector<ExprOp>& ops = program.GetOps();
  if (ops.empty() || ops.back().code != ExprOpCode::kSetResult) return nullptr;
  std::unique_ptr<FastProgram> fast(new FastProgram());
  Registers registers(program.GetRegisterCount());
  for (size_t i = 0; i + 1 < ops.size(); ++i) {
    const ExprOp& op = ops[i];
    Op step;
    step.a = op.a;
    step.b = op.b;
    step.c = op.c;
    step.d = op.d;
    step.operation = op.operation;
    switch (op.code) {
      case ExprOpCode::kToken: {
        const ZenItem& prototype = program.GetToken(op.payload);
        step.start = SaturateSpanField(op.token_start);
        step.end = SaturateSpanField(op.token_end);
        step.line = SaturateSpanField(op.line_count);
        if (op.operation != 0) {
          // A name read for its name and span.
          if (!prototype.HasName()) return nullptr;
          step.code = Code::kName;
          step.name = &prototype.GetName();
          if (!registers.Set(op.a, step.name)) return nullptr;
          break;
        }
        const ZenItemData* value = prototype.GetValue();
        if (prototype.HasName() || !value || value->IsEncoded()) return nullptr;
        switch (value->GetType()) {
          case ZEN_NUMBER:
            step.code = Code::kNumber;
            step.number = value->GetNumberValue();
            step.precision = static_cast<int8_t>(ClampNumberPrecision(value->GetPrecision()));
            break;
          case ZEN_BOOL:
            step.code = Code::kBool;
            step.boolean = value->GetBoolValue();
            break;
          case ZEN_STRING:
          case ZEN_UNDEF:  // a token that gives only its span
            step.code = Code::kConstant;
            step.constant = value;
            break;
          default: return nullptr;
        }
        if (!registers.Set(op.a, nullptr)) return nullptr;
        break;
      }
      case ExprOpCode::kCheck:
        // A replayed constant never carries an error of its own.
        if (!registers.IsSet(op.a)) return nullptr;
        continue;
      case ExprOpCode::kLookup: {
        const GStr* name = registers.NameOf(op.a);
        if (!name || !PlainAccess(op) || op.payload < 0) return nullptr;
        // The variable's holder keeps the identifier's name only when that
        // is in lower case already.
        GStr lowered;
        LowerView(name->c_str(), lowered);
        if (!lowered.IsEmpty()) return nullptr;
        step.code = Code::kLookup;
        step.slot = op.payload;
        registers.Set(op.a, nullptr);
        break;
      }
      case ExprOpCode::kMember:
        if (!registers.IsSet(op.a) || registers.NameOf(op.a) || !registers.NameOf(op.b) || !PlainAccess(op)) {
          return nullptr;
        }
        step.code = Code::kMember;
        break;
      case ExprOpCode::kBinary:
        if (!SupportedBinary(op.operation) || !registers.IsSet(op.a) || !registers.IsSet(op.b)) return nullptr;
        step.code = Code::kBinary;
        break;
      case ExprOpCode::kCompare:
        if (op.operation < zenop::kEqual || op.operation > zenop::kGreaterEqual || !registers.IsSet(op.a) ||
            !registers.IsSet(op.b)) {
          return nullptr;
        }
        step.code = Code::kCompare;
        break;
      case ExprOpCode::kNegate:
      case ExprOpCode::kNot:
        if (!registers.IsSet(op.a) || !registers.IsSet(op.b) || registers.NameOf(op.b)) return nullptr;
        step.code = op.code == ExprOpCode::kNegate ? Code::kNegate : Code::kNot;
        registers.Set(op.a, nullptr);
        break;
      case ExprOpCode::kTestCondition:
        if (!registers.IsSet(op.a) || registers.NameOf(op.a)) return nullptr;
        step.code = Code::kTest;
        break;
      case ExprOpCode::kSelect:
        // c becomes the chosen holder itself; the branches are read no more
        // (else the program has no fast form).
        if (!registers.IsSet(op.a) || registers.NameOf(op.a) || !registers.IsSet(op.b) || registers.NameOf(op.b) ||
            !registers.IsSet(op.d) || registers.NameOf(op.d) || !registers.Set(op.c, nullptr)) {
          return nullptr;
        }
        if (op.b != op.c) registers.Unset(op.b);
        if (op.d != op.c) registers.Unset(op.d);
        step.code = Code::kSelect;
        break;
      case ExprOpCode::kSpan:
        if (!registers.IsSet(op.a) || !registers.IsSet(op.b) || !registers.IsSet(op.c)) return nullptr;
        step.code = Code::kSpan;
        break;
      default: return nullptr;
    }
    fast->ops_.push_back(step);
  }
  fast->result_register_ = ops.back().a;
  if (!registers.IsSet(fast->result_register_)) return nullptr;
  fast->slots_.resize(static_cast<size_t>(program.GetRegisterCount()));
  return fast;
}

namespace {

using Slot = FastProgram::Slot;

int TypeOf(const Slot& slot) {
  switch (slot.kind) {
    case Slot::kNumber: return ZEN_NUMBER;
    case Slot::kBool: return ZEN_BOOL;
    case Slot::kName: return ZEN_IDENTIFIER;
    default: return slot.value->GetType();
  }
}

// Only for numbers and bools, as the registers read them.
zenop::NumberValue NumberOf(const Slot& slot) {
  switch (slot.kind) {
    case Slot::kNumber: return {slot.number, slot.precision};
    case Slot::kBool: return {slot.boolean ? 1.0 : 0.0, 0};
    default: return {slot.value->GetNumber(), slot.value->GetPrecision()};
  }
}

// As a register reads it (never asked of a name).
bool BoolOf(const Slot& slot) {
  switch (slot.kind) {
    case Slot::kBool: return slot.boolean;
    case Slot::kNumber: return slot.number != 0;
    default: return slot.value->GetBool();
  }
}

// Whether the span lies in the slot's value (as in a register that shares a
// variable's value or holds a new text) or in the slot itself.
bool SpanInValue(const Slot& slot) { return slot.kind == Slot::kVariable || slot.kind == Slot::kMade; }

int StartOf(const Slot& slot) { return SpanInValue(slot) ? slot.value->GetSourceStart() : slot.start; }
int EndOf(const Slot& slot) { return SpanInValue(slot) ? slot.value->GetSourceEnd() : slot.end; }
int LineOf(const Slot& slot) { return SpanInValue(slot) ? slot.value->GetSourceLine() : slot.line; }

void SetNumber(Slot& slot, const zenop::NumberValue& number) {
  slot.kind = Slot::kNumber;
  slot.number = number.number;
  slot.precision = static_cast<int8_t>(ClampNumberPrecision(number.precision));
  slot.name = nullptr;
}

void SetBool(Slot& slot, bool value) {
  slot.kind = Slot::kBool;
  slot.boolean = value;
  slot.precision = 0;
  slot.name = nullptr;
}

}  // namespace

void FastProgram::SetSpan(Slot& slot, int start, int end, int line) {
  if (SpanInValue(slot)) {
    slot.value->SetSource(start, end, line);
    return;
  }
  slot.start = SaturateSpanField(start);
  slot.end = SaturateSpanField(end);
  slot.line = SaturateSpanField(line);
}

bool FastProgram::Run(ExprProgram& program, ZenItem& result) {
  bool completed = true;
  for (Op& op : ops_) {
    if (!Execute(op, program)) {
      completed = false;
      break;
    }
  }
  completed = completed && SetResult(slots_[result_register_], result);
  made_.clear();
  stack_ = nullptr;
  checked_scope_ = nullptr;
  if (completed) ++completed_runs_;
  return completed;
}

bool FastProgram::Execute(Op& op, ExprProgram& program) {
  Slot& slot = slots_[op.a];
  switch (op.code) {
    case Code::kName:
      slot = Slot{Slot::kName, false, 0, op.start, op.end, op.line, 0, nullptr, op.name};
      return true;
    case Code::kNumber:
      slot = Slot{Slot::kNumber, false, op.precision, op.start, op.end, op.line, op.number, nullptr, nullptr};
      return true;
    case Code::kBool:
      slot = Slot{Slot::kBool, op.boolean, 0, op.start, op.end, op.line, 0, nullptr, nullptr};
      return true;
    case Code::kConstant:
      slot = Slot{Slot::kConstant, false, 0, op.start, op.end, op.line, 0, const_cast<ZenItemData*>(op.constant),
                  nullptr};
      return true;
    case Code::kLookup: {
      // Only a variable found where its slot kept it: anything else resolves.
      if (!stack_) {
        ValuesRequest* request = zenop::CurrentRequest();
        if (!request) return false;
        stack_ = &request->GetScopeStack();
      }
      const ZenItem* found = stack_->FindKeptQuietly(program.GetLookupSlot(op.slot), checked_scope_);
      ZenItemData* value = found ? found->GetValue() : nullptr;
      if (!value) return false;
      value->SetSource(slot.start, slot.end, slot.line);
      slot.kind = Slot::kVariable;
      slot.value = value;  // named by the identifier still
      return true;
    }
    case Code::kMember: return RunMember(op);
    case Code::kBinary: return RunBinary(op);
    case Code::kCompare: return RunCompare(op);
    case Code::kNegate:
    case Code::kNot: return RunUnary(op);
    case Code::kTest: return TypeOf(slot) == ZEN_BOOL;
    case Code::kSelect:
      slots_[op.c] = BoolOf(slot) ? slots_[op.b] : slots_[op.d];
      return true;
    case Code::kSpan:
      if (slot.kind == Slot::kName) return false;
      SetSpan(slot, StartOf(slots_[op.b]), EndOf(slots_[op.c]), 0);
      return true;
  }
  return false;
}

bool FastProgram::RunMember(Op& op) {
  Slot& holder = slots_[op.a];
  const Slot& identifier = slots_[op.b];
  // Entries of a hash variable (or member) only, found with a value.
  if (holder.kind != Slot::kVariable || holder.value->GetType() != ZEN_HASH) return false;
  const int start = holder.value->GetSourceStart(), line = holder.value->GetSourceLine();
  const GVarNode* node = holder.value->GetHash()->Find(identifier.name->c_str());
  ZenItemData* value = node && node->GetItem() ? node->GetItem()->GetValue() : nullptr;
  if (!value) return false;
  if (!op.path_built) {
    // The same names on every run: the path is built once.
    ZenItem named;
    named.SetName(holder.name);
    op.path = zenop::MemberPath(named, identifier.name->view());
    op.path_built = true;
  }
  value->SetSource(start, identifier.end, line);
  holder.value = value;
  holder.name = &op.path;
  return true;
}

bool FastProgram::RunBinary(const Op& op) {
  Slot& left = slots_[op.a];
  const Slot& right = slots_[op.b];
  const int start = StartOf(left), end = EndOf(right), line = LineOf(left);
  const int left_type = TypeOf(left), right_type = TypeOf(right);
  if (op.operation == kOpLogicalAnd || op.operation == kOpLogicalOr) {
    if (left_type != ZEN_BOOL || right_type != ZEN_BOOL) return false;
    const bool first = BoolOf(left), second = BoolOf(right);
    SetBool(left, op.operation == kOpLogicalAnd ? first && second : first || second);
  } else if (op.operation == kOpAdd && left_type == ZEN_STRING && right_type == ZEN_STRING) {
    refptr<ZenItemData> joined = zenop::JoinedText(TextOf(*left.value), TextOf(*right.value));
    if (!joined) return false;
    left.kind = Slot::kMade;
    left.value = joined.get();
    left.name = nullptr;
    made_.push_back(std::move(joined));
  } else {
    if (left_type != ZEN_NUMBER || right_type != ZEN_NUMBER) return false;
    const zenop::NumberValue first = NumberOf(left), second = NumberOf(right);
    zenop::NumberValue number{};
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
  SetSpan(left, start, end, line);
  return true;
}

bool FastProgram::RunUnary(const Op& op) {
  Slot& result = slots_[op.a];
  const Slot& operand = slots_[op.b];
  const int start = StartOf(operand), end = EndOf(operand), line = LineOf(operand);
  const int type = TypeOf(operand);
  if (op.code == Code::kNot && type == ZEN_BOOL) {
    SetBool(result, !BoolOf(operand));
  } else if (type == ZEN_NUMBER) {
    const zenop::NumberValue number = NumberOf(operand);
    SetNumber(result, op.code == Code::kNegate ? zenop::NegationOf(number) : zenop::NumberNotOf(number));
  } else {
    return false;
  }
  SetSpan(result, start, end, line);
  return true;
}

bool FastProgram::RunCompare(const Op& op) {
  Slot& left = slots_[op.a];
  const Slot& right = slots_[op.b];
  const int start = StartOf(left), end = EndOf(right), line = LineOf(left);
  const int type = TypeOf(left);
  if (TypeOf(right) != type) return false;
  bool holds = false;
  switch (type) {
    case ZEN_BOOL:
    case ZEN_NUMBER: holds = zenop::ComparisonHolds(op.operation, NumberOf(left).number, NumberOf(right).number); break;
    case ZEN_STRING:
      // strcmp orders the bytes as unsigned characters.
      holds = zenop::ComparisonHolds(op.operation, std::strcmp(left.value->GetString(), right.value->GetString()));
      break;
    default: return false;
  }
  SetBool(left, holds);
  SetSpan(left, start, end, line);
  return true;
}

bool FastProgram::SetResult(const Slot& slot, ZenItem& result) const {
  refptr<ZenItemData> value;
  switch (slot.kind) {
    case Slot::kName: return false;
    case Slot::kVariable:
      result.ShareValue(slot.value);
      result.SetName(slot.name);
      return true;
    case Slot::kMade:
      result.ShareValue(slot.value);
      return true;
    // What a register gives when its number, bool or constant copy leaves it.
    case Slot::kNumber: value = new ZenItemData(slot.number, slot.precision); break;
    case Slot::kBool: value = new ZenItemData(slot.boolean); break;
    case Slot::kConstant: value = new ZenItemData(*slot.value); break;
  }
  value->SetSource(slot.start, slot.end, slot.line);
  result.ShareValue(value.get());
  return true;
}

size_t FastProgram::GetFootprint() const {
  return sizeof(*this) + ops_.capacity() * sizeof(Op) + slots_.capacity() * sizeof(Slot);
}
