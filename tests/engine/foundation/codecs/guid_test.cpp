/*
 * Checks the text form of a GUID in both directions: writing gives braces and upper case, reading
 * takes either case but no other layout. A refused text must return CO_E_IIDSTRING and leave the
 * output as it was.
 */
#include "engine/foundation/codecs/guid.h"

#include <gtest/gtest.h>

namespace {

// The first three fields are numbers, written highest digit first; of the eight single bytes, FE
// DC make the fourth group and the other six the last.
const GUID kSample = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
constexpr const char* kSampleText = "{0123ABCD-4567-89EF-FEDC-BA9876543210}";

TEST(GuidTextTest, WritesTheBracedUpperCaseForm) {
  EXPECT_EQ(ClsidToString(kSample), kSampleText);
  EXPECT_EQ(ClsidToString(GUID{}), "{00000000-0000-0000-0000-000000000000}");
}

TEST(GuidTextTest, RoundTripsAndAcceptsLowerCase) {
  GUID parsed{};
  ASSERT_EQ(StringToGuid(kSampleText, parsed), S_OK);
  EXPECT_EQ(parsed, kSample);
  GUID lower{};
  ASSERT_EQ(StringToGuid("{0123abcd-4567-89ef-fedc-ba9876543210}", lower), S_OK);
  EXPECT_EQ(lower, kSample);
  EXPECT_EQ(ClsidToString(lower), kSampleText);
}

TEST(GuidTextTest, RefusesAnythingButTheBracedForm) {
  const char* const bad[] = {
      "0123ABCD-4567-89EF-FEDC-BA9876543210",     // no braces
      "{0123ABCD-4567-89EF-FEDC-BA9876543210",    // closing brace missing
      "0123ABCD-4567-89EF-FEDC-BA9876543210}",
      "(0123ABCD-4567-89EF-FEDC-BA9876543210)",
      "{0123ABCD-4567-89EF-FEDC-BA987654321}",    // short
      "{0123ABCD-4567-89EF-FEDC-BA98765432100}",  // long
      "{0123ABCD-4567-89EF-FEDC-BA9876543210} ",
      "{0123ABCG-4567-89EF-FEDC-BA9876543210}",   // not a hex digit
      "{0123ABCD-4567-89EF-FEDC-BA987654321X}",
      "{0123ABCD-4567-89EF-FE-DCBA9876543210}",   // dash misplaced
      "{0123ABCD+4567-89EF-FEDC-BA9876543210}",
      "{ 123ABCD-4567-89EF-FEDC-BA9876543210}",
      "",
      nullptr,
  };
  for (const char* text : bad) {
    // Preset to a nonzero value, so that a parser clearing its output before it refuses is
    // noticed.
    GUID guid = kSample;
    EXPECT_EQ(StringToGuid(text, guid), CO_E_IIDSTRING) << (text ? text : "null");
    EXPECT_EQ(guid, kSample) << "a refused text leaves the GUID alone";
  }
  // HRESULT is signed, so the code is compared as unsigned.
  EXPECT_EQ(static_cast<uint32_t>(CO_E_IIDSTRING), 0x800401F4u);
}

}  // namespace
