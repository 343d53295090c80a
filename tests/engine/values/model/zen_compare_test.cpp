// Equality, checksum and digest text of values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/model/zen_item_data.h"
#include "tests/fakes/fake_zen_obj.h"

namespace {

// One value of each type; two calls give two separate, equal values.
refptr<ZenItemData> Sample(int type) {
  // An undef value is the start for every type; the types without a case stay undef.
  refptr<ZenItemData> value = new ZenItemData();
  switch (type) {
    case ZEN_BOOL: value->SetBool(true); break;
    case ZEN_NUMBER: value->SetNumber(1.5, 1); break;
    case ZEN_STRING: value->SetString("abc", -1, false); break;
    case ZEN_DATETIME: value->SetDateTime(new GDateTime(2451545)); break;
    case ZEN_IDENTIFIER: value->SetIdentifier(); break;
    case ZEN_LIST: {
      value->SetList();
      // These holders are locals and go when the case ends, so the list must not depend on them
      // afterwards. The last one has no value, which puts an element without value into the list.
      const ZenItem one(1.0, 0), text("a"), none;
      value->AddListItem(&one, "one", true);
      value->AddListItem(&text, nullptr, true);
      value->AddListItem(&none, nullptr, true);
      break;
    }
    // The length 3 takes the NUL and the b along.
    case ZEN_BINARY: value->SetBinary("a\0b", 3); break;
    case ZEN_OBJECT: value->SetObject(new FakeZenObj(1)); break;
    case ZEN_HASH:
      value->SetHash();
      value->SetHashItem(new ZenItem(1.0, 0), "x");
      value->SetHashItem(new ZenItem("y"), "y");
      break;
    case ZEN_REGEXP: value->SetRegexp("a+", "i"); break;
    default: break;
  }
  return value;
}

TEST(ZenEquality, TheElevenByElevenMatrix) {
  for (int a = 0; a < kZenTypeCount; ++a) {
    for (int b = 0; b < kZenTypeCount; ++b) {
      // Both sides are made anew, so the diagonal shows that equal content is enough and the same
      // value object is not needed. Off the diagonal nothing is converted: values of different
      // types are unequal.
      EXPECT_EQ(Sample(a)->IsEqual(*Sample(b)), a == b) << ZenTypeName(a) << " vs " << ZenTypeName(b);
    }
  }
}

TEST(ZenEquality, ValuesOfOneTypeThatDiffer) {
  struct Case {
    const char* what;
    refptr<ZenItemData> a, b;
    bool equal;
  };
  auto hash = [](std::initializer_list<const char*> keys) {
    refptr<ZenItemData> value = new ZenItemData();
    value->SetHash();
    // The key is stored here as given, unlike through the holder's SetHashItem, so "Key" and "key"
    // can be told apart below.
    for (const char* key : keys) value->SetHashItem(new ZenItem(key), key);
    return value;
  };
  auto list = [](std::initializer_list<const char*> texts) {
    refptr<ZenItemData> value = new ZenItemData();
    value->SetList();
    for (const char* text : texts) {
      const ZenItem element(text);
      value->AddListItem(&element, nullptr, true);
    }
    return value;
  };
  // Nine keys push the hash past its first eight buckets. Seven removals leave a and b, the same
  // entries as in the small hash it is compared with, but reached by another path.
  refptr<ZenItemData> spread = hash({"a", "b", "c", "d", "e", "f", "g", "h", "i"});
  for (const char* key : {"c", "d", "e", "f", "g", "h", "i"}) spread->RemoveItemByName(key);
  // Content decides: order matters in a list but not in a hash, precision is left out, and NaN
  // equals nothing, not even another NaN. Binaries are compared past a NUL, and a null one equals
  // an empty one. Two objects with the number 1 still differ when their classes do.
  const Case cases[] = {
      {"NaN", new ZenItemData(NAN, 2), new ZenItemData(NAN, 2), false},
      {"number precision", new ZenItemData(1.0, 0), new ZenItemData(1.0, 5), true},
      {"false", new ZenItemData(false), new ZenItemData(true), false},
      {"Key vs key", new ZenItemData("Key", -1, false), new ZenItemData("key", -1, false), false},
      {"hash keys by case", hash({"Key"}), hash({"key"}), false},
      {"hash order", hash({"a", "b", "c"}), hash({"c", "a", "b"}), true},
      {"hash buckets", spread, hash({"b", "a"}), true},
      {"hash size", hash({"a"}), hash({"a", "b"}), false},
      {"list order", list({"a", "b"}), list({"b", "a"}), false},
      {"list size", list({"a"}), list({"a", "a"}), false},
      {"binary bytes", new ZenItemData("a\0b", 3), new ZenItemData("a\0c", 3), false},
      {"binary length", new ZenItemData("ab", 2), new ZenItemData("ab", 1), false},
      {"empty binaries", new ZenItemData("", 0), new ZenItemData(nullptr, 0), true},
      {"object identity", new ZenItemData(new FakeZenObj(1)), new ZenItemData(new FakeZenObj(2)), false},
      {"object class", new ZenItemData(new FakeZenObj(1)), new ZenItemData(new OtherZenObj(1)), false},
      {"regexp flags", Sample(ZEN_REGEXP), [] {
         // The pattern is the same as in Sample, so only the flags g and i can make the
         // difference.
         refptr<ZenItemData> r = new ZenItemData();
         r->SetRegexp("a+", "g");
         return r;
       }(), false},
      {"dates", new ZenItemData(new GDateTime(2451545)), new ZenItemData(new GDateTime(2451546)), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a->IsEqual(*c.b), c.equal) << c.what;
    // The reversed call catches a comparison that walks one side only and misses extra entries on
    // the other.
    EXPECT_EQ(c.b->IsEqual(*c.a), c.equal) << c.what;
  }
}

TEST(ZenEquality, AHashEqualsItself) {
  ZenItem h;
  h.SetHash();
  h.SetHashItem(new ZenItem(1.0, 0), "a");
  h.SetHashItem(new ZenItem(2.0, 0), "b");
  const ZenItem same(h);
  EXPECT_TRUE(h.IsEqual(same));
  EXPECT_TRUE(h.IsEqual(h));
  h.GetHash()->First();  // a walk under way changes nothing
  EXPECT_TRUE(h.IsEqual(same));
  // First stood on a, so getting b shows that the comparison did not move the cursor.
  EXPECT_EQ(h.GetHash()->Next()->GetName(), "b");
}

TEST(ZenEquality, HoldersWithoutValue) {
  // Holders without value and holders of an undef value both report ZEN_UNDEF as type, yet they
  // are not equal to each other.
  const ZenItem none, other_none, undef(new ZenItemData(), false);
  EXPECT_TRUE(none.IsEqual(other_none));
  EXPECT_FALSE(none.IsEqual(undef));
  EXPECT_FALSE(undef.IsEqual(none));
  EXPECT_TRUE(undef.IsEqual(ZenItem(new ZenItemData(), false)));
  EXPECT_FALSE(ZenItem(1.0, 0).IsEqual(ZenItem("1")));
}

TEST(ZenChecksum, CoversTypeAttributesSpanAndContent) {
  struct Case {
    const char* what;
    refptr<ZenItemData> value;
    uint16_t checksum;
  };
  refptr<ZenItemData> spanned = new ZenItemData("abc", -1, false);
  spanned->SetSource(2, 5, 7);
  refptr<ZenItemData> encoded = new ZenItemData();
  encoded->SetEncoded(true);
  refptr<ZenItemData> list = new ZenItemData();
  list->SetList();
  const ZenItem one(1.0, 0), none;
  list->AddListItem(&one, nullptr, true);
  list->AddListItem(&none, nullptr, true);
  // The sums are pinned, so a change in how they are mixed shows up here. Rows that differ in one
  // thing show what it adds: the encoded mark turns 0x0007 into 0xABCA, and the span turns 0xB067
  // into 0xB2B0.
  const Case cases[] = {
      {"undef", new ZenItemData(), 0x0007},
      {"encoded undef", encoded, 0xABCA},
      {"true", new ZenItemData(true), 0x1CFA},
      {"false", new ZenItemData(false), 0x0DEB},
      {"1 p0", new ZenItemData(1.0, 0), 0x1BFD},
      {"0.1 p9", new ZenItemData(0.1, 9), 0x38F3},
      {"abc", new ZenItemData("abc", -1, false), 0xB067},
      {"abc with a span", spanned, 0xB2B0},
      {"list of 1 and nothing", list, 0xF80B},
      {"regexp", Sample(ZEN_REGEXP), 0x2FE7},
      {"empty binary", new ZenItemData("", 0), 0xBF41},
      {"object", Sample(ZEN_OBJECT), 0xBF20},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value->Checksum(), c.checksum) << c.what;
  // Equal values can thus have different checksums, so unequal checksums do not prove that two
  // values differ.
  EXPECT_TRUE(spanned->IsEqual(ZenItemData("abc", -1, false))) << "spans take no part in equality";
}

TEST(ZenChecksum, AHashSumsItsEntriesInAnyOrder) {
  refptr<ZenItemData> a = new ZenItemData(), b = new ZenItemData();
  a->SetHash();
  b->SetHash();
  // Both hashes get the same two entries in opposite order; since the parts are combined by
  // exclusive or, the order cancels out.
  a->SetHashItem(new ZenItem(1.0, 0), "x");
  a->SetHashItem(nullptr, "y");
  b->SetHashItem(nullptr, "y");
  b->SetHashItem(new ZenItem(1.0, 0), "x");
  EXPECT_EQ(a->Checksum(), b->Checksum());
  // The product is taken before the exclusive ors: 9 * 3581 is 0x7DE5, the three constants give
  // 0x0007, and together they make 0x7DE2.
  const uint16_t hash_base = (0x00CD ^ 0xFF7D ^ 0xFFB7 ^ 9 * 3581) & 0xFFFF;
  // With 0x1BFD, the sum of the same number in the table above, and 0xB01F the expected result is
  // 0xD600.
  EXPECT_EQ(a->Checksum(), hash_base ^ 0x1BFD ^ 0xB01F) << "the number 1 p0 and an entry without value";
}

std::string DigestOf(const ZenItemData& value) {
  GMD5 digest;
  // Dump feeds its text to the digest and returns none, so the tests compare digests; a failure
  // shows two digests and not the differing text.
  value.Dump(digest);
  return digest.HexDigest();
}

std::string DigestOfText(const std::string& text) {
  // The size is passed along so that a NUL inside the text is digested too.
  GMD5 digest(text.data(), static_cast<int>(text.size()));
  return digest.HexDigest();
}

TEST(ZenDump, FeedsTheTypedText) {
  struct Case {
    int type;
    std::string text;
  };
  // An undef and an identifier feed nothing, so their digest is that of empty text. The number is
  // written with more decimals than its precision of 1. The list's third element, which has no
  // value, leaves no trace. The binary text has 13 bytes: 8 for the type, 2 quotes and 3 of data.
  const Case cases[] = {
      {ZEN_UNDEF, ""},
      {ZEN_BOOL, "(bool)true"},
      {ZEN_NUMBER, "(number)1.500000000000000"},
      {ZEN_STRING, "(string)'abc'"},
      {ZEN_DATETIME, "(datetime)2000-01-01"},
      {ZEN_IDENTIFIER, ""},
      {ZEN_LIST, "(list)((number)1.000000000000000(string)'a')"},
      {ZEN_BINARY, std::string("(binary)'a\0b'", 13)},
      {ZEN_OBJECT, "(object)Fake::fake"},
      {ZEN_HASH, "(hash){x(number)1.000000000000000y(string)'y'}"},
      {ZEN_REGEXP, "(regexp)~/a+/i"},
  };
  for (const Case& c : cases) EXPECT_EQ(DigestOf(*Sample(c.type)), DigestOfText(c.text)) << ZenTypeName(c.type);
  EXPECT_EQ(DigestOf(ZenItemData(false)), DigestOfText("(bool)false"));
}

}  // namespace
