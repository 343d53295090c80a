// A holder that keeps a scalar in itself (AllowOwnScalar) must be
// indistinguishable from one that keeps the same value on the heap: every
// reading, every way of sharing it and every later setter give the same.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/values/model/zen_item.h"

namespace {

// What anyone can observe of a holder, as text.
std::string Observe(const ZenItem& item) {
  std::string seen = std::string(item.GetTypeName()) + " number=" + std::to_string(item.GetNumber()) +
                     " bool=" + std::to_string(item.GetBool()) + " int=" + std::to_string(item.GetInt()) +
                     " precision=" + std::to_string(item.GetPrecision()) + " span=[" +
                     std::to_string(item.GetSourceStart()) + "," + std::to_string(item.GetSourceEnd()) + ") line=" +
                     std::to_string(item.GetSourceLine()) + " name=" + (item.HasName() ? "'" : "-") +
                     item.GetName().c_str() + (item.HasName() ? "'" : "") + " list=" +
                     std::to_string(item.GetListCount());
  return seen;
}

// The same after asking for the value itself (which makes a kept scalar a value).
std::string ObserveValue(const ZenItem& item) {
  const ZenItemData* value = item.GetValue();
  if (!value) return "no value";
  return std::string(ZenTypeName(value->GetType())) + " '" + item.GetString() + "' precision=" +
         std::to_string(value->GetPrecision()) + " span=[" + std::to_string(value->GetSourceStart()) + "," +
         std::to_string(value->GetSourceEnd()) + ") line=" + std::to_string(value->GetSourceLine()) +
         " encoded=" + std::to_string(value->IsEncoded()) + " " + Observe(item);
}

struct SetterCase {
  const char* what;
  void (*set)(ZenItem&);
};

// Each setter, on a fresh holder and over values it held before (alone or shared).
const SetterCase kSetters[] = {
    {"undef", [](ZenItem& item) { item.SetUndef(); }},
    {"identifier", [](ZenItem& item) { item.SetIdentifier("Total\xC5"); }},
    {"empty identifier", [](ZenItem& item) { item.SetIdentifier(""); }},
    {"number", [](ZenItem& item) { item.SetNumber(2.5, 1); }},
    {"bool", [](ZenItem& item) { item.SetBool(true); }},
    {"undef over a string held alone",
     [](ZenItem& item) {
       item.SetString("text");
       item.SetSource(3, 7, 1);
       item.SetUndef();
     }},
    {"identifier over a named number",
     [](ZenItem& item) {
       item.SetNumber(4, 0);
       item.SetLowerName("x");
       item.SetIdentifier("y");
     }},
    {"undef over an identifier",
     [](ZenItem& item) {
       item.SetIdentifier("a");
       item.SetSource(0, 1, 0);
       item.SetUndef();
     }},
    {"identifier over a shared string",
     [](ZenItem& item) {
       static ZenItem other("shared");
       item.ShareValue(other.GetValue());
       item.SetIdentifier("z");
     }},
};

class OwnScalar : public ::testing::TestWithParam<SetterCase> {
 protected:
  // The same setter on a holder that keeps scalars and on one that does not.
  void SetBoth() {
    kept_.AllowOwnScalar(true);
    GetParam().set(kept_);
    GetParam().set(heap_);
  }
  ZenItem kept_;
  ZenItem heap_;
};

TEST_P(OwnScalar, ReadsAsTheSameValueWithAndWithoutASpan) {
  SetBoth();
  EXPECT_EQ(Observe(kept_), Observe(heap_));
  kept_.SetSource(5, 9, 2);
  heap_.SetSource(5, 9, 2);
  EXPECT_EQ(Observe(kept_), Observe(heap_));
  EXPECT_EQ(ObserveValue(kept_), ObserveValue(heap_));
  EXPECT_TRUE(kept_.IsEqual(heap_));
}

TEST_P(OwnScalar, SharedCopiedOrTakenItIsTheSameValue) {
  SetBoth();
  kept_.SetSource(40000, 2, 1);  // saturates, as a value's span does
  heap_.SetSource(40000, 2, 1);
  const ZenItem copy_of_kept(kept_);
  const ZenItem copy_of_heap(heap_);
  EXPECT_EQ(ObserveValue(copy_of_kept), ObserveValue(copy_of_heap));
  EXPECT_EQ(copy_of_kept.GetValue(), kept_.GetValue()) << "a copy shares the value made";

  SetBoth();
  ZenItem taken_from_kept;
  ZenItem taken_from_heap;
  taken_from_kept.TakeFrom(kept_);
  taken_from_heap.TakeFrom(heap_);
  EXPECT_EQ(ObserveValue(taken_from_kept), ObserveValue(taken_from_heap));
  EXPECT_EQ(Observe(kept_), Observe(heap_)) << "what the source is left with";

  // Taken by a holder that keeps scalars too (as the driver's result),
  // empty or holding one already.
  for (const bool empty : {true, false}) {
    SetBoth();
    ZenItem kept_taker;
    ZenItem heap_taker;
    kept_taker.AllowOwnScalar(true);
    if (!empty) {
      kept_taker.SetBool(false);
      heap_taker.SetBool(false);
    }
    kept_taker.TakeFrom(kept_);
    heap_taker.TakeFrom(heap_);
    EXPECT_EQ(Observe(kept_taker), Observe(heap_taker)) << "empty " << empty;
    EXPECT_EQ(Observe(kept_), Observe(heap_)) << "what the source is left with, empty " << empty;
    EXPECT_EQ(ObserveValue(kept_taker), ObserveValue(heap_taker)) << "empty " << empty;
  }

  SetBoth();
  ZenItem assigned_from_kept;
  ZenItem assigned_from_heap;
  assigned_from_kept = kept_;
  assigned_from_heap = heap_;
  EXPECT_EQ(ObserveValue(assigned_from_kept), ObserveValue(assigned_from_heap));
}

TEST_P(OwnScalar, LeavingTheThreadOrASetterAfterwardsGivesTheSame) {
  SetBoth();
  kept_.SetSource(1, 2, 0);
  heap_.SetSource(1, 2, 0);
  kept_.AllowOwnScalar(false);
  EXPECT_EQ(ObserveValue(kept_), ObserveValue(heap_));

  SetBoth();
  kept_.SetNumber(7, 2);
  heap_.SetNumber(7, 2);
  EXPECT_EQ(ObserveValue(kept_), ObserveValue(heap_));

  SetBoth();
  kept_.SetString("after");
  heap_.SetString("after");
  EXPECT_EQ(ObserveValue(kept_), ObserveValue(heap_));

  SetBoth();
  kept_.Cast(ZEN_STRING);
  heap_.Cast(ZEN_STRING);
  EXPECT_EQ(ObserveValue(kept_), ObserveValue(heap_));
}

TEST_P(OwnScalar, AnIdentifierBorrowingItsNameInOneStepIsTheThreeSteps) {
  // Over the setter's holder, and over it reset (as a driver's register
  // is between calls); keeping scalars and not.
  const GStr name("called");
  for (const bool reset : {false, true}) {
    for (const bool allows : {true, false}) {
      ZenItem one_step;
      ZenItem three_steps;
      one_step.AllowOwnScalar(allows);
      three_steps.AllowOwnScalar(allows);
      GetParam().set(one_step);
      GetParam().set(three_steps);
      if (reset) {
        one_step.Reset();
        three_steps.Reset();
      }
      one_step.SetIdentifierBorrowing(name, 3, 40000, 2);
      three_steps.SetIdentifier("");
      three_steps.BorrowName(name);
      three_steps.SetSource(3, 40000, 2);
      EXPECT_EQ(Observe(one_step), Observe(three_steps)) << "reset " << reset << " allows " << allows;
      EXPECT_EQ(&one_step.GetName() == &name, allows) << "reset " << reset;
      EXPECT_EQ(ObserveValue(one_step), ObserveValue(three_steps)) << "reset " << reset << " allows " << allows;
    }
  }
}

// A borrowed name reads as the name itself, and every way the name can
// outlive the holder's stay with its driver takes a copy of it: what the
// holder (or its copy) shows afterwards is what a holder that copied the
// name at once shows, even when the borrowed text changes and goes.
TEST(BorrowedName, EveryWayOutOfTheDriverTakesACopy) {
  struct Case {
    const char* way;
    // Applies the way to `holder`; gives the holder to look at afterwards.
    const ZenItem& (*apply)(ZenItem& holder, ZenItem& other);
  };
  const Case cases[] = {
      {"read in place", [](ZenItem& holder, ZenItem&) -> const ZenItem& { return holder; }},
      {"copied", [](ZenItem& holder, ZenItem& other) -> const ZenItem& { return other = ZenItem(holder); }},
      {"assigned", [](ZenItem& holder, ZenItem& other) -> const ZenItem& { return other = holder; }},
      {"taken",
       [](ZenItem& holder, ZenItem& other) -> const ZenItem& {
         other.TakeFrom(holder);
         return other;
       }},
      {"left the driver",
       [](ZenItem& holder, ZenItem&) -> const ZenItem& {
         holder.AllowOwnScalar(false);
         return holder;
       }},
      {"cast",
       [](ZenItem& holder, ZenItem&) -> const ZenItem& {
         holder.Cast(ZEN_STRING);
         holder.AllowOwnScalar(false);
         return holder;
       }},
      {"renamed",
       [](ZenItem& holder, ZenItem&) -> const ZenItem& {
         const GStr other("other");
         holder.SetName(&other);
         return holder;
       }},
      {"set anew",
       [](ZenItem& holder, ZenItem&) -> const ZenItem& {
         holder.SetNumber(1, 0);
         return holder;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    for (const bool allows : {true, false}) {
      auto source = std::make_unique<GStr>("total");
      ZenItem borrowing(2.0, 0), copying(2.0, 0), other_borrowing, other_copying;
      borrowing.AllowOwnScalar(allows);
      copying.AllowOwnScalar(allows);
      borrowing.BorrowName(*source);
      copying.SetName(source.get());
      EXPECT_EQ(&borrowing.GetName() == source.get(), allows);
      const ZenItem& seen = c.apply(borrowing, other_borrowing);
      const ZenItem& expected = c.apply(copying, other_copying);
      if (std::string(c.way) != "read in place") {
        *source = GStr("changed");
        source.reset();
      }
      EXPECT_EQ(Observe(seen), Observe(expected)) << (allows ? "borrowed" : "copied at once");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Setters, OwnScalar, ::testing::ValuesIn(kSetters),
                         [](const ::testing::TestParamInfo<SetterCase>& info) {
                           std::string name = info.param.what;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

}  // namespace
