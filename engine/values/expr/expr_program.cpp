/*
 * Builds an expression's operation list during recording and tidies it once for replay. Tokens and
 * messages go into side tables, and operations refer to them by index. Finish needs the final
 * register count and operation list, since it sizes its tables by the one and scans the other.
 */
#include "engine/values/expr/expr_program.h"

ExprProgram::~ExprProgram() = default;

int ExprProgram::AddToken(const refptr<ZenItem>& token) {
  tokens_.push_back(token);
  return static_cast<int>(tokens_.size() - 1);
}

int ExprProgram::AddMessage(const char* message) {
  messages_.emplace_back(message);
  return static_cast<int>(messages_.size() - 1);
}

void ExprProgram::Finish() {
  std::vector<bool> read(register_count_, false), called(register_count_, false);
  for (const ExprOp& op : ops_) {
    // A token operation writes its register; counting that as a read would keep every token.
    if (op.code == ExprOpCode::kToken) continue;
    for (const int32_t reg : {op.a, op.b, op.c, op.d}) {
      if (reg >= 0 && reg < register_count_) read[reg] = true;
    }
    if (op.code == ExprOpCode::kFunctionCall) called[op.a] = true;
  }
  std::vector<ExprOp> kept;
  kept.reserve(ops_.size());
  for (ExprOp op : ops_) {
    if (op.code == ExprOpCode::kToken) {
      if (!read[op.a]) {
        // The slot is emptied, not erased, so the payload indices of later tokens stay valid.
        tokens_[op.payload] = nullptr;
        continue;
      }
      op.operation = tokens_[op.payload]->GetType() == ZEN_IDENTIFIER && !called[op.a];
    }
    if (op.code == ExprOpCode::kLookup) {
      // The first lookup gets slot 0, the next 1; Execute passes no slot while the payload is
      // negative.
      op.payload = static_cast<int32_t>(lookup_slots_.size());
      lookup_slots_.emplace_back();
    }
    kept.push_back(op);
  }
  ops_.swap(kept);
  ops_.shrink_to_fit();
  fast_ = FastProgram::Compile(*this);
}

void ExprProgram::KeepCompiledRegexp(size_t op_index, const ZenItem& compiled) {
  ExprOp& op = ops_[op_index];
  // Reusing the literal's own index leaves the payload right, so changing the code is enough to
  // make later replays skip compiling.
  tokens_[op.payload] = new ZenItem(compiled, true);
  op.code = ExprOpCode::kToken;
}

size_t ExprProgram::GetFootprint() const {
  // A token holder with its value and name, roughly.
  constexpr size_t kTokenBytes = 160;
  size_t bytes = sizeof(*this) + text_.capacity() + ops_.capacity() * sizeof(ExprOp) +
                 tokens_.capacity() * (sizeof(refptr<ZenItem>) + kTokenBytes) +
                 lookup_slots_.capacity() * sizeof(VariableSlot);
  for (const std::string& message : messages_) bytes += sizeof(message) + message.capacity();
  if (fast_) bytes += fast_->GetFootprint();
  return bytes;
}
