// The operations of the grammar's actions (ExprOpCode), performed on the
// driver's registers. The same code runs for a parse and for a replay.
#include "engine/values/access/call_operators.h"
#include "engine/values/access/variable_access.h"
#include "engine/values/expr/zen_lexer.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/operators/zen_operators.h"

namespace {

using BinaryOperator = ZenItem& (*)(ZenItem&, const ZenItem&, const ZenItem&);

ZenItem& AddAssigning(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return zenop::Add(result, left, right, true);
}
ZenItem& SubtractAssigning(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return zenop::Subtract(result, left, right, true);
}
ZenItem& AddPlain(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return zenop::Add(result, left, right, false);
}
ZenItem& SubtractPlain(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return zenop::Subtract(result, left, right, false);
}

// The operator of an ExprOperation; "+=" and "-=" initialise a missing
// left operand, '+' and '-' do not.
BinaryOperator OperatorOf(int operation, bool assigning) {
  switch (operation) {
    case kOpLogicalOr: return zenop::LogicalOr;
    case kOpLogicalAnd: return zenop::LogicalAnd;
    case kOpBitOr: return zenop::BitOr;
    case kOpBitXor: return zenop::BitXor;
    case kOpBitAnd: return zenop::BitAnd;
    case kOpShiftLeft: return zenop::ShiftLeft;
    case kOpShiftRight: return zenop::ShiftRight;
    case kOpAdd: return assigning ? AddAssigning : AddPlain;
    case kOpSubtract: return assigning ? SubtractAssigning : SubtractPlain;
    case kOpMultiply: return zenop::Multiply;
    case kOpDivide: return zenop::Divide;
    default: return zenop::Modulus;
  }
}

// An entry: a new holder sharing the value, without name.
refptr<ZenItem> ArgumentOf(const ZenItem& argument) { return new ZenItem(argument.GetValue(), false); }

}  // namespace

void ZenLexer::StartCallArguments(int list) {
  // Calls a stopped replay left behind go first.
  while (!pending_calls_.empty() && !PendingCallOf(pending_calls_.back().list)) {
    call_arguments_.resize(pending_calls_.back().first);
    pending_calls_.pop_back();
  }
  pending_calls_.push_back(PendingCall{list, holders_[list], call_arguments_.size()});
}

void ZenLexer::MakeArgumentList(const PendingCall& pending) {
  ZenItem& holder = Holder(pending.list);
  holder.SetList();
  ZenList& list = *holder.GetList();
  for (size_t i = pending.first; i < call_arguments_.size(); ++i) {
    const ZenItem& argument = Holder(call_arguments_[i]);
    list.Append(argument.GetValue(), argument.GetName());
  }
  holder.SetSource(pending.start, pending.end, 0);
  call_arguments_.resize(pending.first);
  pending_calls_.pop_back();  // `pending` with it
}

void ZenLexer::CallWithArgumentsInOrder(const ExprOp& op, const PendingCall& pending) {
  // Each argument's register, named as its list element would be.
  PositionalArguments arguments(static_cast<int>(call_arguments_.size() - pending.first), pending.start, pending.end);
  for (int i = 0; i < arguments.Count(); ++i) {
    ZenItem& argument = Holder(call_arguments_[pending.first + static_cast<size_t>(i)]);
    if (argument.HasName() && !ZenList::IsElementName(argument.GetName())) {
      const GStr name = argument.GetName();
      ZenList::NameAsElement(argument, name);
    }
    arguments.Set(i, argument);
  }
  call_arguments_.resize(pending.first);
  pending_calls_.pop_back();  // `pending` with it
  zenop::FunctionCall(Holder(op.a), Holder(op.a), arguments);
}

ZenLexer::PendingCall* ZenLexer::LastPendingCallIf(int list) {
  PendingCall& call = pending_calls_.back();
  const bool current = call.list == list && static_cast<size_t>(list) < holders_.size() && holders_[list] == call.holder;
  return current ? &call : nullptr;
}

bool ZenLexer::Execute(const ExprOp& op) {
  // False with the holder's error reported when it has one.
  const auto succeeded = [this](const ZenItem& holder) {
    if (!holder.GetError()) return true;
    SetItemError(holder);
    return false;
  };
  switch (op.code) {
    case ExprOpCode::kToken:
    case ExprOpCode::kRegexpToken:
    case ExprOpCode::kSyntaxError:
      return true;  // the scanner's and the parser's own, replayed by Replay
    case ExprOpCode::kClearResult:
      result_->Reset();
      return true;
    case ExprOpCode::kSetResult:
      // The last operation: a register no one else holds gives its name and
      // value up rather than sharing them.
      if (holders_[op.a]->RefCount() == 1) {
        result_->TakeFrom(Holder(op.a));
      } else {
        *result_ = Holder(op.a);
      }
      return true;
    case ExprOpCode::kAssign:
      zenop::Assign(Holder(op.a), Holder(op.b));
      if (!succeeded(Holder(op.a))) return false;
      holders_[op.c] = FreshHolder();
      return true;
    case ExprOpCode::kAssignOperation: {
      // $1 op $3 in $1, then the new value stored under the path $1 had.
      ZenItem& left = Holder(op.a);
      const refptr<ZenItem> target = new ZenItem(left);
      OperatorOf(op.operation, true)(left, left, Holder(op.b));
      if (!succeeded(left)) return false;
      zenop::Assign(*target, left);
      if (!succeeded(*target)) return false;
      holders_[op.c] = FreshHolder();
      return true;
    }
    case ExprOpCode::kTestCondition:
      if (Holder(op.a).GetType() == ZEN_BOOL) return true;
      ParseError("test-expr must be boolean");
      return false;
    case ExprOpCode::kSelect:
      holders_[op.c] = Holder(op.a).GetBool() ? holders_[op.b] : holders_[op.d];
      return true;
    case ExprOpCode::kBinary: {
      ZenItem& left = Holder(op.a);
      OperatorOf(op.operation, false)(left, left, Holder(op.b));
      return succeeded(left);
    }
    case ExprOpCode::kCompare:
      zenop::Compare(Holder(op.a), Holder(op.a), op.operation, Holder(op.b));
      return succeeded(Holder(op.a));
    case ExprOpCode::kCast: {
      ZenItem& operand = Holder(op.b);
      const ZenItem& word = Holder(op.a);
      zenop::CastTo(operand, operand, word.GetName().c_str());
      if (operand.GetError()) {
        operand.SetSource(word.GetSourceStart(), word.GetSourceEnd(), zenop::GetSourceLine(word));
        SetItemError(operand);
        return false;
      }
      operand.SetSource(word.GetSourceStart(), operand.GetSourceEnd(), 0);
      return true;
    }
    case ExprOpCode::kIncDec:
      zenop::IncDec(Holder(op.a), op.operation);
      return succeeded(Holder(op.a));
    case ExprOpCode::kPostIncDec:
      holders_[op.c] = FreshHolder();
      Holder(op.c) = Holder(op.a);
      zenop::IncDec(Holder(op.a), op.operation);
      return succeeded(Holder(op.a));
    case ExprOpCode::kNegate:
      zenop::Negate(Holder(op.a), Holder(op.b));
      return succeeded(Holder(op.a));
    case ExprOpCode::kNot:
      zenop::Not(Holder(op.a), Holder(op.b));
      return succeeded(Holder(op.a));
    case ExprOpCode::kCheck:
      return succeeded(Holder(op.a));
    case ExprOpCode::kLookup:
      zenop::LookupVariable(Holder(op.a), op.lookahead, *this,
                            replayed_ && op.payload >= 0 ? &replayed_->GetLookupSlot(op.payload) : nullptr);
      return succeeded(Holder(op.a));
    case ExprOpCode::kIndirect:
      zenop::Indirect(Holder(op.a), op.lookahead, *this);
      return succeeded(Holder(op.a));
    case ExprOpCode::kMember:
      zenop::MemberAccess(Holder(op.a), Holder(op.b), op.lookahead, *this);
      return succeeded(Holder(op.a));
    case ExprOpCode::kArrayIndex:
      zenop::ArrayIndex(Holder(op.a), Holder(op.b), op.lookahead, *this);
      return succeeded(Holder(op.a));
    case ExprOpCode::kHashIndex:
      zenop::HashIndex(Holder(op.a), Holder(op.b), op.lookahead, *this);
      return succeeded(Holder(op.a));
    case ExprOpCode::kFunctionCall:
      if (PendingCall* pending = PendingCallOf(op.b)) {
        if (pending->named) {
          MakeArgumentList(*pending);
        } else {
          CallWithArgumentsInOrder(op, *pending);
          return succeeded(Holder(op.a));
        }
      }
      zenop::FunctionCall(Holder(op.a), Holder(op.a), Holder(op.b));
      return succeeded(Holder(op.a));
    case ExprOpCode::kMethodCall:
      if (PendingCall* pending = PendingCallOf(op.c)) MakeArgumentList(*pending);
      zenop::MethodCall(Holder(op.a), Holder(op.b), Holder(op.a), Holder(op.c));
      return succeeded(Holder(op.a));
    case ExprOpCode::kSpan:
      // From the first holder's start to the second's end, line 0.
      if (PendingCall* pending = PendingCallOf(op.a)) {
        if (op.b == op.a) {
          // ')' ends a call's arguments: the list keeps the start it was made with.
          pending->end = SourceEndOf(op.c);
          return true;
        }
        MakeArgumentList(*pending);  // a list literal
      }
      Holder(op.a).SetSource(SourceStartOf(op.b), SourceEndOf(op.c), 0);
      return true;
    case ExprOpCode::kNameFrom:
      Holder(op.a).SetLowerName(Holder(op.b).GetName());
      named_register_ = op.a;
      return true;
    case ExprOpCode::kNameFromConstant:
      if (Holder(op.b).GetValue()) {
        Holder(op.a).SetLowerName(Holder(op.b).GetString());
      } else {
        Holder(op.a).SetName(nullptr);
      }
      named_register_ = op.a;
      return true;
    case ExprOpCode::kNewList:
      // Gathered until it shows what it is (see PendingCall).
      holders_[op.c] = FreshHolder();
      StartCallArguments(op.c);
      return true;
    case ExprOpCode::kAppend: {
      const ZenItem& argument = Holder(op.b);
      if (!succeeded(argument)) return false;
      if (PendingCall* pending = PendingCallOf(op.a)) {
        // A name given just before: a named argument (or, left over from
        // another parse, a register that is not; the list form serves both).
        if (op.b == named_register_) pending->named = true;
        call_arguments_.push_back(op.b);
        return true;
      }
      // The list makes its own element holder sharing the value.
      if (ZenList* list = Holder(op.a).GetList()) {
        list->Append(argument.GetValue(), argument.GetName());  // no name: ""
      } else {
        const ZenItem element(argument.GetValue(), false);
        Holder(op.a).AddToList(&element, argument.HasName() ? argument.GetName().c_str() : nullptr, true);
      }
      return true;
    }
    case ExprOpCode::kNewHash:
      holders_[op.c] = FreshHolder();
      Holder(op.c).SetHash();
      return true;
    case ExprOpCode::kStore: {
      const ZenItem& entry = Holder(op.b);
      Holder(op.a).SetHashItem(ArgumentOf(entry).get(), entry.HasName() ? entry.GetName().c_str() : "");
      return true;
    }
  }
  return true;
}
