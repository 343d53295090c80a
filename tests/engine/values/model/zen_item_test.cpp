/*
 * Exercises ZenItem, a light holder that carries a name, an optional error and a reference to a
 * ZenItemData that other holders may share. Copying a holder shares the value, and a write first
 * separates it if someone else still refers to it, so many tests keep a second holder and check
 * that it did not change. Setters drop the name, whereas CopyValue keeps it and TakeFrom brings
 * the source's name along. A holder may also have no value at all, which differs from a value of
 * undefined type, and its accessors must cope with that.
 */
#include "engine/values/model/zen_item.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/zen_list.h"
#include "tests/fakes/fake_zen_obj.h"

namespace {

// Gives a holder with a name and a number, so that a test can see whether an operation keeps,
// drops or replaces either of them.
ZenItem Named(const char* name, double number) {
  ZenItem item(number, 0);
  item.SetLowerName(name);
  return item;
}

TEST(ZenItem, SettersDropTheNameAndCopyOnWrite) {
  ZenItem x = Named("x", 1);
  ZenItem y(x);  // shares the value
  EXPECT_EQ(y.GetName(), "x");
  EXPECT_EQ(y.GetValue(), x.GetValue());
  // The value has two holders here, so x gets a new one instead of changing it. That leaves y as
  // the only holder, which is why its reference count is 1 below.
  x.SetString("changed");
  EXPECT_FALSE(x.HasName());
  EXPECT_EQ(x.GetName(), "");
  EXPECT_STREQ(x.GetString(), "changed");
  EXPECT_EQ(y.GetNumber(), 1) << "the other holder keeps the old value";
  EXPECT_EQ(y.GetValue()->RefCount(), 1);

  // The address is remembered because an equal number alone would not show whether the value was
  // reused or replaced.
  ZenItemData* alone = y.GetValue();
  y.SetNumber(2, 0);
  EXPECT_EQ(y.GetValue(), alone) << "an unshared value changes in place";
}

TEST(ZenItem, EverySetterMakesItsType) {
  struct Case {
    const char* what;
    void (*set)(ZenItem&);
    // A plain function pointer is enough, since the lambdas below capture nothing.
    int type;
  };
  const Case cases[] = {
      {"undef", [](ZenItem& i) { i.SetUndef(); }, ZEN_UNDEF},
      {"bool", [](ZenItem& i) { i.SetBool(true); }, ZEN_BOOL},
      {"number", [](ZenItem& i) { i.SetNumber(1, 2); }, ZEN_NUMBER},
      {"string", [](ZenItem& i) { i.SetString("s"); }, ZEN_STRING},
      {"binary", [](ZenItem& i) { i.SetBinary("b", 1); }, ZEN_BINARY},
      {"datetime", [](ZenItem& i) { i.SetDateTimeString("2026-12-10"); }, ZEN_DATETIME},
      {"days", [](ZenItem& i) { i.SetDateTimeFromDays(2451545.5, 0); }, ZEN_DATETIME},
      {"copy", [](ZenItem& i) { i.SetDateTimeCopy(GDateTime(2451545)); }, ZEN_DATETIME},
      {"list", [](ZenItem& i) { i.SetList(); }, ZEN_LIST},
      {"hash", [](ZenItem& i) { i.SetHash(); }, ZEN_HASH},
      {"object", [](ZenItem& i) { i.SetObject(new FakeZenObj(1)); }, ZEN_OBJECT},
      {"no object", [](ZenItem& i) { i.SetObject(nullptr); }, ZEN_UNDEF},
      {"regexp", [](ZenItem& i) { i.SetRegexp("a", "g"); }, ZEN_REGEXP},
      {"regexp text", [](ZenItem& i) { i.SetRegexpText("/a/g", -1, true); }, ZEN_REGEXP},
  };
  // Each setter runs once on a value of its own and once on a shared one. Writing in place and
  // replacing the value are different paths, and both must end with the same type, no name and no
  // span.
  for (const Case& c : cases) {
    for (bool shared : {false, true}) {
      ZenItem item = Named("v", 5);
      item.GetValue()->SetSource(1, 2, 3);
      const ZenItem other(item);
      // MakeWritable separates item from other beforehand, so the setter then finds an unshared
      // value. In the other round the setter has to do the separating itself, and other must still
      // hold 5.
      if (!shared) item.MakeWritable();
      c.set(item);
      EXPECT_EQ(item.GetType(), c.type) << c.what;
      EXPECT_FALSE(item.HasName()) << c.what;
      EXPECT_EQ(item.GetSourceStart(), -1) << c.what;
      EXPECT_EQ(other.GetNumber(), 5) << c.what;
    }
  }
}

// For SetStringOrNull, empty text and null both mean no value: the holder's pointer becomes null
// and no empty string is stored. The name goes too.
TEST(ZenItem, SetStringOrNullAndIdentifiers) {
  ZenItem item = Named("v", 1);
  item.SetStringOrNull("");
  EXPECT_EQ(item.GetValue(), nullptr);
  EXPECT_FALSE(item.HasName());
  item.SetStringOrNull(nullptr);
  EXPECT_EQ(item.GetValue(), nullptr);
  item.SetStringOrNull("t");
  EXPECT_STREQ(item.GetString(), "t");

  // An identifier lives in the name, lower-cased, while its string form stays empty. The lowering
  // also covers letters beyond ASCII, here the single byte C5 to E5.
  item.SetIdentifier("Total\xC5");  // TotalÅ
  EXPECT_EQ(item.GetType(), ZEN_IDENTIFIER);
  EXPECT_EQ(item.GetName(), "total\xE5");
  EXPECT_STREQ(item.GetString(), "");
}

TEST(ZenItem, WritableBuffersAfterSettingALength) {
  ZenItem text;
  // Null text with a length reserves zeroed characters. The sharer is made before the buffer is
  // fetched, so GetStringBuffer has to copy the value first, or the write would show through both
  // holders.
  text.SetString(nullptr, 3);
  const ZenItem sharer(text);
  char* buffer = text.GetStringBuffer();
  ASSERT_NE(buffer, nullptr);
  std::memcpy(buffer, "abc", 3);
  EXPECT_STREQ(text.GetString(), "abc");
  EXPECT_STREQ(sharer.GetString(), "") << "a shared value is copied before writing";

  ZenItem bytes;
  bytes.SetBinary(nullptr, 2);
  bytes.GetBinaryBuffer()[1] = 'z';
  // Three bytes are compared for a length of 2: the untouched zero, the written 'z' and the
  // closing zero.
  EXPECT_EQ(std::memcmp(bytes.GetBinaryData(), "\0z\0", 3), 0);
  // A buffer is given only for the matching type; a number has no string buffer and a string has
  // no binary one.
  EXPECT_EQ(ZenItem(1.0, 0).GetStringBuffer(), nullptr);
  EXPECT_EQ(ZenItem("s").GetBinaryBuffer(), nullptr);
}

TEST(ZenItem, StringFilledInPlaceLeavesSharersAlone) {
  ZenItem text("old value, named");
  const GStr name("n");
  text.SetName(&name);
  const ZenItem sharer(text);
  // The callback receives the array and writes exactly the promised number of characters; the
  // terminator is not its business. The old value is longer and shared, so reusing its array here
  // would change the sharer.
  text.SetStringFilledBy(4, [](char* characters) { std::memcpy(characters, "wxyz", 4); });
  EXPECT_EQ(text.GetType(), ZEN_STRING);
  EXPECT_STREQ(text.GetString(), "wxyz") << "the NUL follows the four characters";
  EXPECT_FALSE(text.HasName()) << "dropped as by every setter";
  EXPECT_STREQ(sharer.GetString(), "old value, named") << "a shared value is not written through";

  ZenItem empty(1.0, 0);
  // With length 0 the callback has nothing to write, and the number still turns into an empty
  // string, not into a holder without value.
  empty.SetStringFilledBy(0, [](char*) {});
  EXPECT_EQ(empty.GetType(), ZEN_STRING);
  EXPECT_STREQ(empty.GetString(), "");
}

TEST(ZenItem, SqlDatesTimesAndTimestamps) {
  // The last field counts nanoseconds, so 250000000 is a quarter of a second and prints as .250 at
  // precision 3 and as .25 at precision 2.
  const GTimestampRecord record{2026, 12, 10, 14, 30, 15, 250000000};
  const GTimestampRecord whole{2026, 12, 10, 14, 30, 15, 0};
  struct Case {
    // Only a reference is kept, so the two records must outlive the table; both are locals
    // declared before it.
    const GTimestampRecord& record;
    int c_type;
    int precision;
    const char* text;
  };
  // The C type decides which parts are kept, date, time or both, and the precision gives the
  // digits after the seconds. A precision of 9 is cut to 6 digits, and a negative one shows none.
  const Case cases[] = {
      {record, 11, 3, "2026-12-10 14:30:15.250"},
      {record, 93, 9, "2026-12-10 14:30:15.250000"},
      {whole, 93, 6, "2026-12-10 14:30:15"},  // 6 without fraction becomes 0
      {record, 93, -2, "2026-12-10 14:30:15"},
      {record, kSqlCDate, 0, "2026-12-10"},
      {record, kSqlCTime, 0, "14:30:15"},
      {record, kSqlCServerTime, 2, "14:30:15.25"},
  };
  for (const Case& c : cases) {
    ZenItem item = Named("d", 1);
    item.SetSQLDateTime(c.record, c.c_type, c.precision);
    EXPECT_EQ(item.GetType(), ZEN_DATETIME);
    EXPECT_STREQ(item.GetString(), c.text) << c.c_type << " p" << c.precision;
  }
}

TEST(ZenItem, TakeFromMovesNameAndValue) {
  ZenItem target = Named("t", 1);
  ZenItem source = Named("s", 2);
  // The source ends up with neither name nor value; the value is handed over, not shared.
  target.TakeFrom(source);
  EXPECT_EQ(target.GetName(), "s");
  EXPECT_EQ(target.GetNumber(), 2);
  EXPECT_FALSE(source.HasName());
  EXPECT_EQ(source.GetValue(), nullptr);

  ZenItem sharer(target);
  sharer.SetLowerName("other");
  target.TakeFrom(sharer);  // one value already: both keep it
  EXPECT_EQ(target.GetName(), "other");
  EXPECT_EQ(sharer.GetValue(), target.GetValue());
  // Taking from itself must change nothing. Without a check for this case, emptying the source
  // would also empty the target.
  target.TakeFrom(target);
  EXPECT_EQ(target.GetName(), "other");
}

// CopyValue replaces only the value: name and error belong to the target holder and stay. The new
// value is a separate one even though the source could have been shared.
TEST(ZenItem, CopyValueMakesADeepCopyAndKeepsNameAndError) {
  ZenItem target = Named("t", 1);
  target.SetErrorMessage("kept");
  ZenItem list;
  list.SetList();
  const ZenItem one(1.0, 0);
  list.AddToList(&one, "a", true);
  target.CopyValue(list);
  EXPECT_EQ(target.GetName(), "t");
  EXPECT_NE(target.GetError(), nullptr);
  EXPECT_NE(target.GetValue(), list.GetValue());
  EXPECT_TRUE(target.IsEqual(list));
  // Copying from a holder without value gives the target an undefined value of its own, so its
  // pointer is not null afterwards.
  target.CopyValue(ZenItem());
  EXPECT_EQ(target.GetType(), ZEN_UNDEF);
  EXPECT_NE(target.GetValue(), nullptr);
  ZenItemData* own = target.GetValue();
  // Copying onto itself keeps the same value object instead of making a needless duplicate.
  target.CopyValue(target);
  EXPECT_EQ(target.GetValue(), own);
}

// An error stays with its holder. Assignment takes over name and value but leaves the target's
// error, and a newly copied holder starts without one.
TEST(ZenItem, AssignmentShareResetAndErrors) {
  ZenItem a = Named("a", 1);
  a.SetErrorMessage("mine");
  const ZenItem b = Named("b", 2);
  a = b;
  EXPECT_EQ(a.GetName(), "b");
  EXPECT_EQ(a.GetValue(), b.GetValue());
  EXPECT_NE(a.GetError(), nullptr) << "the error is not copied over";
  EXPECT_EQ(ZenItem(a).GetError(), nullptr);
  a.Reset();
  EXPECT_FALSE(a.HasName());
  EXPECT_EQ(a.GetValue(), nullptr);
  EXPECT_EQ(a.GetType(), ZEN_UNDEF);
  EXPECT_STREQ(a.GetTypeName(), "undef");

  // The text given does not become the message. The error always has code S004 with a general
  // message, and the text is found in its "errmsg" attribute.
  a.SetErrorMessage("Division by zero");
  EXPECT_EQ(a.GetError()->GetCode(), "S004");
  EXPECT_EQ(a.GetError()->GetRawMessage(), "Expression error");
  EXPECT_EQ(a.GetError()->Attributes().Find("errmsg")->text, "Division by zero");
  a.SetError(nullptr);
  EXPECT_EQ(a.GetError(), nullptr);
}

// Without a value, reads answer with neutral results: 0, an empty string, null, or -1 for counts
// and positions.
TEST(ZenItem, AccessorsWithoutValue) {
  ZenItem none;
  EXPECT_EQ(none.GetNumber(), 0);
  EXPECT_EQ(none.GetInt(), 0);
  EXPECT_STREQ(none.GetString(), "");
  EXPECT_EQ(none.GetListCount(), -1);
  EXPECT_EQ(none.GetList(), nullptr);
  EXPECT_EQ(none.GetHash(), nullptr);
  EXPECT_EQ(none.GetListItem(0), nullptr);
  EXPECT_EQ(none.FindMember("a"), nullptr);
  EXPECT_EQ(none.GetDateTime(), nullptr);
  EXPECT_EQ(none.GetObject(), nullptr);
  EXPECT_EQ(none.GetBinaryData(), nullptr);
  EXPECT_EQ(none.GetBinaryLength(), 0);
  EXPECT_EQ(none.GetSourceStart(), -1);
  EXPECT_EQ(none.GetSourceEnd(), -1);
  const ZenItem element(1.0, 0);
  // Writes that need an existing value do nothing here and create none. This is milder than
  // ZenItemData, where adding to a value of another type raises an error.
  none.AddToList(&element, "a", true);
  none.SetHashItem(nullptr, "a");
  none.SetSource(1, 2, 3);
  none.MakeWritable();
  EXPECT_EQ(none.GetValue(), nullptr);
  // With an argument, the name is that of the given type and has nothing to do with the holder; an
  // unknown number gives "unknown".
  EXPECT_STREQ(none.GetTypeName(ZEN_HASH), "hash");
  EXPECT_STREQ(none.GetTypeName(42), "unknown");
}

TEST(ZenItem, AccessorsOfPayloads) {
  // 3e10 does not fit in 32 bits and gives INT32_MIN, not a wrapped number. -2.9 loses its
  // fraction towards zero and gives -2, where rounding would give -3.
  ZenItem big(3e10, 0), fraction(-2.9, 1);
  EXPECT_EQ(big.GetInt(), INT32_MIN);
  EXPECT_EQ(fraction.GetInt(), -2);
  refptr<FakeZenObj> object = new FakeZenObj(3);
  ZenItem holder;
  holder.SetObject(object.get());
  EXPECT_EQ(holder.GetObject(), object.get());
  ZenItem date{GDateTime(2451545)};
  EXPECT_EQ(date.GetDateTime()->GetDayNumber(), 2451545);
  ZenItem list;
  list.SetList();
  list.AddToList(&big, "Big", false);
  EXPECT_EQ(list.GetListCount(), 1);
  EXPECT_EQ(list.FindMember("BIG")->GetNumber(), 3e10);
  EXPECT_EQ(list.GetListItem(0)->GetName(), "big");
  EXPECT_EQ(list.GetList()->GetCount(), 1);
}

// The flag chooses between a value of its own (true) and another reference to the same one
// (false). A null value stays null even when a deep copy is asked for.
TEST(ZenItem, DeepConstructorsCopyTheValue) {
  ZenItem list;
  list.SetList();
  const ZenItem deep(list, true);
  EXPECT_NE(deep.GetValue(), list.GetValue());
  const ZenItem from_value(list.GetValue(), true);
  EXPECT_NE(from_value.GetValue(), list.GetValue());
  const ZenItem shared(list.GetValue(), false);
  EXPECT_EQ(shared.GetValue(), list.GetValue());
  const ZenItem none(static_cast<ZenItemData*>(nullptr), true);
  EXPECT_EQ(none.GetValue(), nullptr);
}

}  // namespace
