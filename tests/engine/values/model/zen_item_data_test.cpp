/*
 * Exercises ZenItemData, a reference-counted value that holds one payload at a time and can be
 * switched in place from one type to another. Most tests set a value, change it through a setter,
 * a copy or Clear, and then look at the payload together with its attributes: precision, the
 * encoded mark, the source span and the cached text. Two concerns recur: a setter must leave
 * nothing behind from the previous payload, and a copy must own what it may later change while
 * sharing what is reference-counted. The later tests turn to lists, hashes, regular expressions
 * and datetimes, with a separate fixture for the cases that raise an error.
 */
#include "engine/values/model/zen_item_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <iterator>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/regexp/zen_regexp.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/fakes/fake_zen_obj.h"

namespace {

// A value without a source position reports -1 for both ends of the span but 0 for the line, so
// the three are checked together here.
void ExpectNoSpan(const ZenItemData& value) {
  EXPECT_EQ(value.GetSourceStart(), -1);
  EXPECT_EQ(value.GetSourceEnd(), -1);
  EXPECT_EQ(value.GetSourceLine(), 0);
}

// Constructor and setter must limit the precision alike. A negative one becomes 9 and one above 16
// becomes 16, so -3 is stored as 9 and 40 as 16, while 0, 9 and 16 stay as given.
TEST(ZenItemData, NumberPrecisionIsClamped) {
  struct Case {
    int given, stored;
  };
  for (const Case c : {Case{-3, 9}, Case{-1, 9}, Case{0, 0}, Case{9, 9}, Case{16, 16}, Case{17, 16}, Case{40, 16}}) {
    const ZenItemData made(1.5, c.given);
    EXPECT_EQ(made.GetPrecision(), c.stored) << c.given;
    ZenItemData set;
    set.SetNumber(1.5, c.given);
    EXPECT_EQ(set.GetPrecision(), c.stored) << c.given;
  }
}

TEST(ZenItemData, ConstructorsGiveTheirTypesAndStartWithoutSpan) {
  ZenItemData undef, boolean(true), number(2.0, 3), string("abc", -1, false), binary("ab", 2);
  // The cast picks the ZenObj constructor, as a bare nullptr would fit the GDateTime one as well.
  // A null object gives an undefined value, not an object value holding null.
  ZenItemData date(new GDateTime(2451545)), object(new FakeZenObj(1)), no_object(static_cast<ZenObj*>(nullptr));
  EXPECT_EQ(undef.GetType(), ZEN_UNDEF);
  EXPECT_EQ(boolean.GetType(), ZEN_BOOL);
  EXPECT_EQ(number.GetType(), ZEN_NUMBER);
  EXPECT_EQ(string.GetType(), ZEN_STRING);
  EXPECT_EQ(binary.GetType(), ZEN_BINARY);
  EXPECT_EQ(date.GetType(), ZEN_DATETIME);
  EXPECT_EQ(object.GetType(), ZEN_OBJECT);
  EXPECT_EQ(no_object.GetType(), ZEN_UNDEF);
  for (const ZenItemData* value : {&undef, &boolean, &number, &string, &binary, &date, &object}) {
    ExpectNoSpan(*value);
    EXPECT_FALSE(value->IsEncoded());
  }
  EXPECT_EQ(string.GetPrecision(), 0);
}

TEST(ZenItemData, StringsAreCopiesCutAtLengthOrNul) {
  // The array has a NUL after "hello", so a length of 11 reaches past it. The stored text still
  // ends at that NUL, whereas a length of 3 cuts before it and -1 means up to the NUL.
  const char text[] = "hello\0world";
  EXPECT_STREQ(ZenItemData(text, 3, false).GetStringValue(), "hel");
  EXPECT_STREQ(ZenItemData(text, 11, false).GetStringValue(), "hello");
  EXPECT_STREQ(ZenItemData(text, -1, false).GetStringValue(), "hello");
  // With the last argument true, backslash escapes are resolved: \t becomes a tab, a doubled
  // backslash becomes one, and the unknown \q just loses its backslash.
  EXPECT_STREQ(ZenItemData("a\\tb\\\\c\\q", -1, true).GetStringValue(), "a\tb\\cq");

  // Null text with a length asks for a zeroed buffer to be written later. Comparing 5 bytes for a
  // length of 4 takes in the terminator, which is why the four characters copied in below need no
  // NUL of their own.
  ZenItemData buffer(nullptr, 4, false);
  ASSERT_NE(buffer.GetStringBuffer(), nullptr);
  EXPECT_EQ(std::memcmp(buffer.GetStringBuffer(), "\0\0\0\0", 5), 0);
  std::memcpy(buffer.GetStringBuffer(), "wxyz", 4);
  EXPECT_STREQ(buffer.GetString(), "wxyz");
  // Null text with a negative length has nothing to measure and gives the empty string.
  EXPECT_STREQ(ZenItemData(nullptr, -5, false).GetStringValue(), "");
}

TEST(ZenItemData, ASetterMayTakeTheValuesOwnText) {
  ZenItemData value("abcdef", -1, false);
  // The source pointer lies inside the array that is being replaced: from "abcdef", offset 2 and
  // length 3 give "cde". A setter that freed or overwrote its array before reading the new text
  // would break this.
  value.SetString(value.GetString() + 2, 3, false);
  EXPECT_STREQ(value.GetString(), "cde");
  value.SetRegexpText("/x+/g", -1, true);
  // The same hazard with a regexp: pattern and flags belong to the very object that the call
  // replaces.
  value.SetRegexp(value.GetRegexp()->GetPattern(), value.GetRegexp()->GetFlags());
  EXPECT_STREQ(value.GetString(), "~/x+/g");
}

// Short texts live in the value itself, longer ones on the heap: every way
// from one size to another keeps the text (a sanitizer run also sees that
// no array is freed that was not allocated).
TEST(ZenItemData, StringsOfEverySizeReplaceEachOtherAndCopy) {
  // The two loops run through the 49 ordered pairs of these lengths, equal ones included. The
  // steps of one from 20 to 23 catch a size that is miscounted by a single character, such as a
  // forgotten NUL.
  const size_t lengths[] = {0, 1, 20, 21, 22, 23, 100};
  for (const size_t from : lengths) {
    for (const size_t to : lengths) {
      const std::string where = std::to_string(from) + " to " + std::to_string(to);
      const std::string first(from, 'a'), second(to, 'b');
      ZenItemData value(first.c_str(), -1, false);
      const ZenItemData copy_of_first(value);
      value.SetString(second.c_str(), -1, false);
      EXPECT_EQ(value.GetString(), second) << where;
      EXPECT_EQ(copy_of_first.GetString(), first) << where;
      // Both sides are character pointers, so this compares addresses and not text. It holds even
      // when both strings are empty: a copy never points into the array of its source.
      EXPECT_NE(copy_of_first.GetString(), value.GetString()) << where;

      // Stepping one character on is allowed only when there is one; for an empty string the
      // offset stays 0. With 21 characters the value keeps 20.
      value.SetString(value.GetString() + (to > 0 ? 1 : 0), -1, false);  // its own text, one on
      EXPECT_EQ(value.GetString(), std::string(to > 0 ? to - 1 : 0, 'b')) << where;
      // The caller gets room for the given number of characters and writes exactly those. As
      // memset adds no NUL and the text still compares equal, the terminator must already be in
      // place.
      char* unfilled = value.SetUnfilledString(static_cast<int>(from));
      std::memset(unfilled, 'c', from);
      EXPECT_EQ(value.GetString(), std::string(from, 'c')) << where;
      const ZenItemData copy_of_unfilled(value);
      EXPECT_TRUE(copy_of_unfilled.IsEqual(value)) << where;
      // The source becomes a number before the copy is read again, so a copy that leaned on the
      // source's characters would fail here.
      value.SetNumber(1, 0);
      EXPECT_EQ(copy_of_unfilled.GetString(), std::string(from, 'c')) << where;
    }
  }
}

TEST(ZenItemData, BinaryArraysAreReusedWhenLargeEnough) {
  ZenItemData value;
  // Null data with a length gives zeroed bytes. The capacity is the length plus one for a closing
  // zero, hence 6 for 5 bytes.
  value.SetBinary(nullptr, 5);
  EXPECT_EQ(value.GetBinaryLength(), 5);
  EXPECT_EQ(value.GetBinaryCapacity(), 6);
  EXPECT_EQ(std::memcmp(value.GetBinaryData(), "\0\0\0\0\0", 6), 0);
  const unsigned char* array = value.GetBinaryData();
  // A span is set before the next call to show that reusing the array still resets the attributes.
  value.SetSource(1, 2, 3);
  // Three bytes and the closing zero need 4 of the 6 places, so the array and its capacity stay
  // and only the length drops. The fourth byte compared below is that zero.
  value.SetBinary("xyz", 3);
  EXPECT_EQ(value.GetBinaryData(), array);
  EXPECT_EQ(value.GetBinaryCapacity(), 6);
  EXPECT_EQ(value.GetBinaryLength(), 3);
  EXPECT_EQ(std::memcmp(value.GetBinaryData(), "xyz\0", 4), 0);
  ExpectNoSpan(value);

  value.SetBinary("0123456789", 10);  // too long: a new array
  EXPECT_EQ(value.GetBinaryCapacity(), 11);
  // A length of 0 does not reuse the array, although it would fit; it lets the array go and leaves
  // a null pointer.
  value.SetBinary(nullptr, 0);
  EXPECT_EQ(value.GetBinaryData(), nullptr);
  EXPECT_EQ(value.GetBinaryCapacity(), 0);
  EXPECT_EQ(value.GetBinaryLength(), 0);
}

// RefillString hands back the present array for overwriting, or returns null and leaves the value
// as it was. A caller therefore has to check for null and set the text some other way.
TEST(ZenItemData, AStringIsRefilledOnlyWhenItsArrayHasRoom) {
  struct Case {
    const char* start;  // a string of this text, or another type for null
    int length;
    bool refilled;
  };
  // The old text with its NUL sets the room: "abcdef" takes 7 places, so length 6 fits and length
  // 7, which needs 8, is refused. A negative length and a value that is not a string are refused
  // as well.
  const Case cases[] = {
      {"abcdef", 6, true},  // the whole array
      {"abcdef", 2, true},
      {"abcdef", 0, true},
      {"abcdef", 7, false},  // no room for the NUL
      {"", 0, true},
      {"", 1, false},
      {"abc", -1, false},
      {nullptr, 0, false},
  };
  for (const Case& c : cases) {
    const std::string where = std::string(c.start ? c.start : "(number)") + " to " + std::to_string(c.length);
    ZenItemData value = c.start ? ZenItemData(c.start, -1, false) : ZenItemData(2.5, 3);
    value.SetSource(3, 9, 2);
    value.SetEncoded(true);
    // This pointer serves both outcomes: after a refusal its text must still be the value's text,
    // and after a refill its address must be the one returned.
    const char* before = value.GetString();  // a number's text is cached
    const uint16_t unchanged = value.Checksum();
    char* characters = value.RefillString(c.length);
    if (!c.refilled) {
      // A refusal must have no side effect, so checksum, text and encoded mark are compared with
      // their state before the call.
      EXPECT_EQ(characters, nullptr) << where;
      EXPECT_EQ(value.Checksum(), unchanged) << where;
      EXPECT_STREQ(value.GetString(), before) << where;
      EXPECT_TRUE(value.IsEncoded()) << where;
      continue;
    }
    // The assertion stops the test here on a mismatch, because the next step writes through the
    // returned pointer.
    ASSERT_EQ(characters, before) << where;  // the same array
    std::memset(characters, 'z', static_cast<size_t>(c.length));
    const std::string expected(static_cast<size_t>(c.length), 'z');
    EXPECT_STREQ(value.GetString(), expected.c_str()) << where;
    // As a new string of that text.
    const ZenItemData fresh(expected.c_str(), -1, false);
    // The checksum was already taken once for the old text. A value that went on using that result
    // would differ here from a newly made string.
    EXPECT_EQ(value.Checksum(), fresh.Checksum()) << where;
    EXPECT_TRUE(value.IsEqual(fresh)) << where;
    EXPECT_EQ(value.GetPrecision(), 0) << where;
    EXPECT_FALSE(value.IsEncoded()) << where;
    ExpectNoSpan(value);
  }
}

// Runs ten starting states against four setters and compares each outcome with the same setter
// applied to a new value, so no expected results need to be written out.
TEST(ZenItemData, NumberAndBoolSettersReplaceAValueOfEveryType) {
  // The test keeps its own reference, so the object outlives the values and its count can still be
  // read after they let go.
  const refptr<FakeZenObj> object = new FakeZenObj(1);
  const std::function<void(ZenItemData&)> starts[] = {
      [](ZenItemData&) {},
      [](ZenItemData& value) { value.SetBool(true); },
      [](ZenItemData& value) { value.SetNumber(7.125, 3); },
      [](ZenItemData& value) { value.SetString("text", -1, false); },
      [](ZenItemData& value) { value.SetBinary("ab", 2); },
      [](ZenItemData& value) { value.SetDateTime(new GDateTime(2451545)); },
      [](ZenItemData& value) { value.SetList(); },
      [](ZenItemData& value) { value.SetHash(); },
      [&](ZenItemData& value) { value.SetObject(object.get()); },
      [](ZenItemData& value) { value.SetRegexp("x+", "g"); },
  };
  const std::function<void(ZenItemData&)> setters[] = {
      [](ZenItemData& value) { value.SetNumber(2.5, 1); },
      [](ZenItemData& value) { value.SetNumber(-4, 40); },
      [](ZenItemData& value) { value.SetBool(false); },
      [](ZenItemData& value) { value.SetBool(true); },
  };
  for (size_t start = 0; start < std::size(starts); ++start) {
    for (size_t setter = 0; setter < std::size(setters); ++setter) {
      // Taken before the value exists and compared while it is still alive, so the reference must
      // be given up by the setter and not by the destructor.
      const int references = object->RefCount();
      ZenItemData value;
      starts[start](value);
      // Span and mark are set after the starting state, because the setters reset them and would
      // undo an earlier assignment.
      value.SetSource(3, 9, 2);
      value.SetEncoded(true);
      value.GetString();  // a text form cached for the old value
      setters[setter](value);
      // The new value is the yardstick. For SetNumber(-4, 40), for example, both must end with the
      // same limited precision and the same text.
      ZenItemData fresh;
      setters[setter](fresh);
      const std::string where = "start " + std::to_string(start) + " setter " + std::to_string(setter);
      EXPECT_EQ(value.GetType(), fresh.GetType()) << where;
      EXPECT_TRUE(value.IsEqual(fresh)) << where;
      EXPECT_EQ(value.Checksum(), fresh.Checksum()) << where;
      EXPECT_EQ(value.GetPrecision(), fresh.GetPrecision()) << where;
      EXPECT_STREQ(value.GetString(), fresh.GetString()) << where;
      EXPECT_FALSE(value.IsEncoded()) << where;
      EXPECT_EQ(value.GetBinaryCapacity(), 0) << where;
      ExpectNoSpan(value);
      EXPECT_EQ(object->RefCount(), references) << where;  // an object is let go
    }
  }
}

TEST(ZenItemData, ClearFreesThePayloadAndResetsTheAttributes) {
  ZenItemData value(2.5, 3);
  value.SetSource(4, 8, 1);
  value.SetEncoded(true);
  value.Clear();
  EXPECT_EQ(value.GetType(), ZEN_UNDEF);
  EXPECT_EQ(value.GetPrecision(), 0);
  EXPECT_FALSE(value.IsEncoded());
  ExpectNoSpan(value);
}

// Positions are limited to the 16-bit range instead of wrapping. Cutting 40000 to 16 bits would
// give -25536, a plausible but wrong position; limiting it gives 32767.
TEST(ZenItemData, SpansSaturateAtSixteenBits) {
  ZenItemData value;
  value.SetSource(40000, -40000, 70000);
  EXPECT_EQ(value.GetSourceStart(), 32767);
  EXPECT_EQ(value.GetSourceEnd(), -32768);
  EXPECT_EQ(value.GetSourceLine(), 32767);
}

// A copy duplicates plain payloads, dates included, but takes another reference to an object.
// Precision and the encoded mark come along; the span stays with the source.
TEST(ZenItemData, ADeepCopyKeepsPrecisionAndMarkButNoSpan) {
  ZenItemData number(1.25, 2);
  number.SetEncoded(true);
  number.SetSource(1, 5, 2);
  number.GetString();
  const ZenItemData copy(number);
  EXPECT_EQ(copy.GetNumberValue(), 1.25);
  EXPECT_EQ(copy.GetPrecision(), 2);
  EXPECT_TRUE(copy.IsEncoded());
  ExpectNoSpan(copy);

  // The zero byte in the middle shows that binary data is copied by length and not as a C string.
  // The capacity is again length plus one, 4 for 3 bytes.
  ZenItemData binary("a\0b", 3);
  const ZenItemData binary_copy(binary);
  EXPECT_NE(binary_copy.GetBinaryData(), binary.GetBinaryData());
  EXPECT_EQ(std::memcmp(binary_copy.GetBinaryData(), "a\0b\0", 4), 0);
  EXPECT_EQ(binary_copy.GetBinaryCapacity(), 4);

  ZenItemData date(new GDateTime(2451545));
  const ZenItemData date_copy(date);
  EXPECT_NE(date_copy.GetDateTime(), date.GetDateTime());
  EXPECT_TRUE(date_copy.IsEqual(date));

  refptr<FakeZenObj> object = new FakeZenObj(7);
  {
    ZenItemData value(object.get());
    const ZenItemData object_copy(value);
    EXPECT_EQ(object_copy.GetObject(), object.get());
    // Three references: the test's own, the value's and the copy's. The copy adds one to the same
    // object instead of cloning it, and leaving the block brings the count back to 1.
    EXPECT_EQ(object->RefCount(), 3);
  }
  EXPECT_EQ(object->RefCount(), 1);
}

// Copying a list makes a new ZenItem for an element but lets it point to the same ZenItemData.
// Names can then differ at once, while a value is separated only when one side writes to it.
TEST(ZenItemData, ACopiedListHasNewHoldersSharingTheValues) {
  ZenItemData list;
  list.SetList();
  // Seventeen elements exceed the 16 slots a list first grows to, so the capacities compared below
  // are those of a list that has grown again.
  for (int i = 0; i < 17; ++i) {
    const ZenItem element(static_cast<double>(i), 0);
    list.AddListItem(&element, i == 0 ? "First" : nullptr, true);
  }
  const ZenItemData copy(list);
  EXPECT_EQ(copy.GetListCount(), 17);
  EXPECT_EQ(copy.GetList()->GetCapacity(), list.GetList()->GetCapacity());
  const refptr<ZenItem> source_first = list.GetListItem(0);
  const refptr<ZenItem> copy_first = copy.GetListItem(0);
  EXPECT_NE(copy_first.get(), source_first.get());
  EXPECT_EQ(copy_first->GetValue(), source_first->GetValue());
  EXPECT_EQ(copy_first->GetName(), "first");

  // The name belongs to the holder, so renaming the copy's element must not reach the source even
  // though their value is still shared.
  copy_first->SetLowerName("renamed");
  EXPECT_EQ(source_first->GetName(), "first");
  copy_first->SetNumber(99, 0);  // copy on write: the source keeps its value
  EXPECT_EQ(source_first->GetNumber(), 0);
  EXPECT_EQ(copy.GetListItem(0)->GetNumber(), 99);
}

TEST(ZenItemData, ACopiedHashHasTheSameBucketsAndNewHolders) {
  ZenItemData hash;
  hash.SetHash();
  for (int i = 0; i < 9; ++i) {
    // A new holder is made for each entry, because the hash stores the holder it is given and not
    // a copy.
    refptr<ZenItem> entry = new ZenItem(static_cast<double>(i), 0);
    entry->SetLowerName("own");
    hash.SetHashItem(entry.get(), GStr::Format("k%d", i));
  }
  const ZenItemData copy(hash);
  EXPECT_EQ(copy.GetHashCount(), 9);
  EXPECT_EQ(copy.GetHash()->GetBucketCount(), 64);
  const refptr<ZenItem> source_entry = hash.GetItemByName("k3");
  const refptr<ZenItem> copy_entry = copy.GetItemByName("k3");
  EXPECT_NE(copy_entry.get(), source_entry.get());
  EXPECT_EQ(copy_entry->GetValue(), source_entry->GetValue());
  // The key "k3" and the holder's own name "own" are separate; a copy has to carry both over.
  EXPECT_EQ(copy_entry->GetName(), "own");
  EXPECT_TRUE(copy.IsEqual(hash));
}

TEST(ZenItemData, CloneIfSharedCopiesOnlySharedValues) {
  refptr<ZenItemData> value = new ZenItemData(1.0, 0);
  // With a single reference the value itself comes back and nothing is copied. Once a second
  // reference exists, the call gives a new value whose only reference is the one taken here.
  EXPECT_EQ(value->CloneIfShared(), value.get());
  refptr<ZenItemData> second = value;
  refptr<ZenItemData> clone = value->CloneIfShared();
  EXPECT_NE(clone.get(), value.get());
  EXPECT_EQ(clone->GetNumberValue(), 1.0);
  EXPECT_EQ(clone->RefCount(), 1);
}

// Asking the wrong type is not an error: counts give -1, lookups give null and removals give
// false. Only additions are strict, as the fixture tests further down show.
TEST(ZenItemData, ListAndHashAccessAnswersOnlyItsOwnType) {
  ZenItemData list, hash, number(1.0, 0);
  list.SetList();
  hash.SetHash();
  EXPECT_EQ(hash.GetListCount(), -1);
  EXPECT_EQ(list.GetHashCount(), -1);
  EXPECT_EQ(number.GetListCount(), -1);
  EXPECT_EQ(number.GetHashCount(), -1);
  EXPECT_EQ(number.GetListItem(0), nullptr);
  EXPECT_EQ(number.GetItemByName("a"), nullptr);
  EXPECT_EQ(list.GetItemByName(nullptr), nullptr);
  EXPECT_FALSE(number.RemoveListItem(0));
  EXPECT_FALSE(number.RemoveItemByName("a"));
  EXPECT_FALSE(hash.RemoveItemByName(nullptr));

  const ZenItem one(1.0, 0), two(2.0, 0);
  // The last argument false means that an element of the same name is replaced. "NAME" therefore
  // overwrites "Name" and the count stays 1.
  list.AddListItem(&one, "Name", false);
  list.AddListItem(&two, "NAME", false);  // replaces by name without regard to case
  EXPECT_EQ(list.GetListCount(), 1);
  EXPECT_EQ(list.GetListItem(0)->GetName(), "name");
  EXPECT_EQ(list.GetItemByName("nAmE")->GetNumber(), 2);
  list.AddListItem(&one, "name", true);  // appended whatever the name
  list.AddListItem(&one, "", false);
  EXPECT_EQ(list.GetListCount(), 3);
  EXPECT_EQ(list.GetListItem(-1), nullptr);
  EXPECT_EQ(list.GetListItem(3), nullptr);
  // Two elements are called "name" at this point, and removal by name takes just one of them: the
  // count goes from 3 to 2.
  EXPECT_TRUE(list.RemoveItemByName("NAME"));
  EXPECT_EQ(list.GetListCount(), 2);
  EXPECT_TRUE(list.RemoveListItem(1));
  // After the removal only index 0 is left, so the same call now fails.
  EXPECT_FALSE(list.RemoveListItem(1));

  // Hashes differ from lists in two ways: they keep the given holder and match keys with regard to
  // case.
  refptr<ZenItem> entry = new ZenItem(3.0, 0);
  hash.SetHashItem(entry.get(), "Key");
  EXPECT_EQ(hash.GetItemByName("Key"), entry) << "the holder itself is stored";
  EXPECT_EQ(hash.GetItemByName("key"), nullptr) << "keys match exactly";
  EXPECT_FALSE(hash.RemoveItemByName("key"));
  EXPECT_TRUE(hash.RemoveItemByName("Key"));
  EXPECT_EQ(hash.GetHashCount(), 0);
}

// A suite name of its own is needed, since GoogleTest does not allow TEST and TEST_F in the same
// suite.
class ZenItemDataAssertions : public ErrorTestFixture {};

TEST_F(ZenItemDataAssertions, ContainerAdditionsToOtherTypesFailTheirChecks) {
  ZenItemData number(1.0, 0);
  const ZenItem element(true);
  struct Case {
    std::function<void()> act;
    // Compared character by character with the reported condition, so it must match the spelling
    // and spacing of the check in ZenItemData.
    const char* expression;
  };
  const Case cases[] = {
      {[&] { number.AddListItem(&element, "a", false); }, "_type==ZEN_LIST"},
      {[&] { number.SetHashItem(nullptr, "a"); }, "_type==ZEN_HASH"},
  };
  for (const Case& c : cases) {
    try {
      c.act();
      ADD_FAILURE() << c.expression;
    } catch (GFatalExc* raised) {
      // The exception is thrown as a pointer, so whoever catches it has to delete it; the
      // unique_ptr does so even if an expectation fails.
      std::unique_ptr<GFatalExc> exception(raised);
      EXPECT_EQ(exception->GetError()->GetCode(), "W001");
      EXPECT_EQ(exception->GetError()->Attributes().Find("expr")->text, c.expression);
    }
  }
}

TEST_F(ZenItemDataAssertions, ARegexpThatDoesNotCompileStaysARegexpValue) {
  ZenItemData value(1.0, 0);
  try {
    // The open group makes the pattern invalid. The error is raised, yet the number is already
    // gone: the value is a regexp with its pattern and flags kept, but not compiled.
    value.SetRegexp("(", "i");
    ADD_FAILURE();
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> exception(raised);
    EXPECT_EQ(exception->GetError()->GetCode(), "S050");
  }
  EXPECT_EQ(value.GetType(), ZEN_REGEXP);
  EXPECT_FALSE(value.GetRegexp()->IsCompiled());
  EXPECT_STREQ(value.GetString(), "~/(/i");
}

TEST(ZenItemData, RegexpTextSplitsAtTheLastSlash) {
  struct Case {
    const char* text;
    bool split;
    const char* pattern;
    const char* flags;
  };
  // A leading slash or tilde is dropped and the last slash divides pattern from flags: "/a/b/gi"
  // gives "a/b" and "gi". In "/abc" the only slash is also the last, so the pattern is empty and
  // "abc" becomes the flags. Without splitting, the whole text is the pattern.
  const Case cases[] = {
      {"/a/b/gi", true, "a/b", "gi"}, {"~x+/", true, "x+", ""},  {"abc", true, "abc", ""},
      {"/a/b/gi", false, "/a/b/gi", ""}, {"/abc", true, "", "abc"},
  };
  for (const Case& c : cases) {
    ZenItemData value;
    value.SetRegexpText(c.text, -1, c.split);
    EXPECT_EQ(value.GetRegexp()->GetPattern(), c.pattern) << c.text;
    EXPECT_EQ(value.GetRegexp()->GetFlags(), c.flags) << c.text;
  }
  ZenItemData cut;
  // The length cuts before the split: five characters leave "/ab/g", so the flags are "g" and not
  // "gi".
  cut.SetRegexpText("/ab/gi-and-more", 5, true);
  EXPECT_STREQ(cut.GetString(), "~/ab/g");
}

TEST(ZenItemData, DatetimesTakeTheDatesPrecision) {
  auto date = std::make_unique<GDateTime>();
  date->SetNow();
  // The value takes over the date, hence the release. Its precision of 3 comes from the date set
  // by SetNow, as none is passed.
  ZenItemData value(date.release());
  EXPECT_EQ(value.GetPrecision(), 3);
  // Unlike a null object, a null date keeps the datetime type and leaves an existing GDateTime
  // without a date.
  value.SetDateTime(nullptr);
  EXPECT_EQ(value.GetType(), ZEN_DATETIME);
  EXPECT_FALSE(value.GetDateTime()->HasDate());
}

}  // namespace
