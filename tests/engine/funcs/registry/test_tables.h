// Function tables of the registry tests. Each handler answers which row ran
// (its number, 0 decimals), so a test sees the overload dispatch chose.
#pragma once

#include <stdexcept>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/registry/func_table.h"

namespace tables {

template <int kRow>
bool Row(ZenItem& result, const PositionalArguments&) {
  result.SetNumber(kRow, 0);
  return true;
}

inline bool Refuse(ZenItem&, const PositionalArguments&) { return false; }

// S004 "failed"; the registry adds to it.
inline bool Fail(ZenItem&, const PositionalArguments&) {
  const refptr<GErrMsg> error = new GErrMsg('S', 4);
  error->SetAttr("errmsg", "failed");
  throw new GFuncExc(error.get());
}

inline bool Crash(ZenItem&, const PositionalArguments&) { throw std::runtime_error("bad\nthing"); }

constexpr int32_t kNum = ZEN_NUMBER, kStr = ZEN_STRING, kDate = ZEN_DATETIME, kId = ZEN_IDENTIFIER;

// Six overloads of one key, a string-only and an undef row, a variadic row
// before a fixed one, rows without arguments, a refusing, a failing and a
// crashing row (and a variadic failing one), and a key whose signatures run past 256 characters.
inline const FuncTableEntry kDispatch[] = {
    {"round", Row<1>, 1, {kNum}},
    {"round", Row<2>, 2, {kNum, kNum}},
    {"round", Row<3>, 1, {kDate}},
    {"round", Row<4>, 2, {kDate, kNum}},
    {"round", Row<5>, 3, {kNum, kNum, kNum}},
    {"round", Row<6>, 3, {kDate, kNum, kNum}},
    {"toupper", Row<7>, 1, {kStr}},
    {"length", Row<8>, 1, {ZEN_UNDEF}},
    {"length", Row<9>, 1, {kStr}},
    {"shadow", Row<10>, kVariadic, {}},
    {"shadow", Row<11>, 1, {kNum}},
    {"pi", Row<12>, 0, {}},
    {"refuse", Refuse, 1, {kAnyType}},
    {"fail", Fail, 2, {kAnyType, kAnyType}},
    {"failall", Fail, kVariadic, {}},
    {"crash", Crash, 1, {kAnyType}},
    {"wide", Row<13>, 8, {kId, kId, kId, kId, kId, kId, kId, kId}},
    {"wide", Row<14>, 8, {kDate, kDate, kDate, kDate, kDate, kDate, kDate, kDate}},
    {"wide", Row<15>, 8, {kId, kDate, kId, kDate, kId, kDate, kId, kDate}},
    {nullptr, nullptr, 0, {}},
};

// A scoped family, and a row that repeats an earlier signature.
inline const FuncTableEntry kScoped[] = {
    {"sha256_hash", Row<20>, 1, {kStr}},
    {"sha256_hash", Row<21>, 1, {kStr}},
    {nullptr, nullptr, 0, {}},
};

}  // namespace tables
