// FastProgram: a straight-line form of a compiled expression (ExprProgram)
// whose operations all lie in a small set: constants, variables read through
// their kept lookup slots, members of hashes by name, the arithmetic,
// logical, comparison and unary operators on numbers, bools and texts, the
// conditional operator, spans, and the result. It runs on plain slots (a number with its precision, a bool, a
// value borrowed from a variable or a constant, a new text) instead of the
// driver's counted registers, and makes a holder's value only for the result.
//
// It gives exactly what the full replay gives, or nothing: any condition it
// does not handle as the operations do (another type, an error, a division
// by zero, a lookup whose slot is not kept, a missing member, no request)
// makes Run return false, and the caller replays the program in full. Up to
// then it has changed nothing the full replay would not change the same way:
// it writes only the spans the same operations write into variables' values,
// and reads a variable's span only after its own operation wrote it.
//
// Nothing it runs calls out of the evaluation (no function, no store), so
// the variables it borrows stay as they are while it runs.
//
// Like its program, it belongs to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

class ExprProgram;
class GScope;
class ScopeStack;

class FastProgram {
 public:
  // The fast form of the finished program, or null when one of its
  // operations lies outside the set.
  static std::unique_ptr<FastProgram> Compile(const ExprProgram& program);

  // Runs the program's operations. True: `result` (empty on entry) holds
  // the full replay's result, name and span. False: the full replay must run.
  bool Run(ExprProgram& program, ZenItem& result);

  // How many runs gave the result.
  uint64_t GetCompletedRuns() const { return completed_runs_; }
  // What it holds, in bytes, roughly.
  size_t GetFootprint() const;

  // A register's content: a number or bool with its span; a value that is
  // a constant's (span here) or a variable's or a new text (span in the
  // value, as the registers have it); a name with its span.
  struct Slot {
    enum Kind : uint8_t { kNumber, kBool, kConstant, kVariable, kMade, kName };
    Kind kind;
    bool boolean;
    int8_t precision;
    int16_t start, end, line;
    double number;
    ZenItemData* value;
    const GStr* name;
  };

 private:
  enum class Code : uint8_t {
    kName,
    kNumber,
    kBool,
    kConstant,
    kLookup,
    kMember,
    kBinary,
    kCompare,
    kNegate,
    kNot,
    kTest,
    kSelect,
    kSpan,
  };

  struct Op {
    Code code;
    int16_t operation = 0;
    int32_t a = -1, b = -1, c = -1, d = -1;
    int32_t slot = -1;  // kLookup: the program's lookup slot
    // Tokens: their span; numbers and bools their value.
    int16_t start = -1, end = -1, line = 0;
    int8_t precision = 0;
    bool boolean = false;
    double number = 0;
    const ZenItemData* constant = nullptr;  // kConstant: the prototype's value
    const GStr* name = nullptr;             // kName: the identifier
    GStr path;                              // kMember: the path built once
    bool path_built = false;
  };

  bool Execute(Op& op, ExprProgram& program);
  bool RunBinary(const Op& op);
  bool RunCompare(const Op& op);
  bool RunMember(Op& op);
  bool RunUnary(const Op& op);
  bool SetResult(const Slot& slot, ZenItem& result) const;
  void SetSpan(Slot& slot, int start, int end, int line);

  std::vector<Op> ops_;
  int result_register_ = -1;
  std::vector<Slot> slots_;
  std::vector<refptr<ZenItemData>> made_;  // the new texts of one run
  // One run's stack, and a scope found sound in it (nothing changes the
  // scopes while it runs).
  ScopeStack* stack_ = nullptr;
  const GScope* checked_scope_ = nullptr;
  uint64_t completed_runs_ = 0;
};
