// Damaged or hostile serial forms (a session row, a data file) give C005
// with a clear detail, never a crash, a huge allocation or a silent stop.
// Run under the address sanitizer (make sanitize SANITIZE=address).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/foundation/time/gdatetime.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/engine/values/serial/serial_text.h"

using namespace std::string_literals;

namespace {

class ZenSerialMalformedTest : public ErrorTestFixture {};

// One holder of every type, nested, with names, spans and NULs.
std::string RichSample() {
  ZenItem list;
  list.SetList();
  const ZenItem number(2.5, 2);
  list.AddToList(&number, "Amount", true);
  const ZenItem text("a:b\n");
  list.AddToList(&text, nullptr, true);
  // The length is given as 3 because the bytes begin with a NUL, so no terminator could mark their
  // end.
  const ZenItem binary("\0x\0"s.data(), 3);
  list.AddToList(&binary, "bin", true);
  GDateTime date;
  date.Parse("2026-01-02 03:04:05");
  const ZenItem when(date);
  list.AddToList(&when, nullptr, true);
  ZenItem hash;
  hash.SetHash();
  hash.SetHashItem(new ZenItem(true), "Flag");
  hash.SetHashItem(new ZenItem(), "none");
  list.AddToList(&hash, "h", true);
  ZenItem regexp;
  regexp.SetRegexp("a(b)", "i");
  list.AddToList(&regexp, nullptr, true);
  list.SetSource(1, 2, 3);
  return SerialOf(list);
}

// A header reads type.precision,start,end, so Z2.300,-1,-1 is type 2 with precision 300. A type
// too large for 64 bits is reported as the largest signed value. For type 3 a length of 1000000000
// is accepted as a length and fails for want of data, while 2147483648 is refused outright.
TEST_F(ZenSerialMalformedTest, BadFormsGiveC005WithWhatWasWrong) {
  struct Case {
    std::string form;
    const char* detail;
  };
  // 600 list headers without content, 7200 characters in all. The limit of 512 is met before the
  // input runs out, so the expected detail is about nesting and not about the end of data.
  const std::string deep_lists = [] {
    std::string form;
    for (int i = 0; i < 600; ++i) form += "Z6.0,-1,-1::";
    return form;
  }();
  const Case cases[] = {
      {"Q2.2,-1,-1:2.50#", "ZenItem: Expected 'Z' got 'Q'"},
      {"\x01", "ZenItem: Expected 'Z' got byte 0x01"},
      {"Z2.2,-1,-1;2.50#", "ZenItemData: Expected ':' got ';'"},
      {"Z11.0,-1,-1:", "ZenItem: invalid type 11"},
      {"Z-1.0,-1,-1:", "ZenItem: invalid type -1"},
      {"Z99999999999.0,-1,-1:", "ZenItem: invalid type 99999999999"},
      {"Z99999999999999999999.0,-1,-1:", "ZenItem: invalid type 9223372036854775807"},
      {"Z.0,-1,-1:", "ZenItem: expected the type as a number, got '.'"},
      {"Z3.0,-1,-1:-1=abc", "ZenItemData: invalid length -1"},
      {"Z3.0,-1,-1:2147483648=abc", "ZenItemData: invalid length 2147483648"},
      {"Z7.0,-1,-1:-5=abc", "ZenItemData: invalid length -5"},
      {"Z7.0,-1,-1:2147483647=abc", "ZenItemData: invalid length 2147483647"},
      {"Z3.0,-1,-1:1000000000=abc", "ZenItemData: unexpected end of data"},
      {"Z2.0,-1,-1:abc#", "ZenItemData: invalid number"},
      {"Z2.0,-1,-1:.#", "ZenItemData: invalid number"},
      {"Z2.0,-1,-1:1e#", "ZenItemData: invalid number"},
      {"Z2.0,-1,-1:1.#XYZ#", "ZenItemData: invalid number"},
      {"Z2.0,-1,-1:1e999#", "ZenItemData: invalid number"},
      {"Z2.300,-1,-1:1#", "ZenItemData: invalid precision 300"},
      {"Z2.0,40000,-1:1#", "ZenItemData: invalid source start 40000"},
      {"Z2.0,-1,-40000:1#", "ZenItemData: invalid source end -40000"},
      {"", "ZenItem: unexpected end of data"},
      {"  \n", "ZenItem: unexpected end of data"},
      {"Z6.0,-1,-1::Q", "ZenItem: Expected 'Z' got 'Q'"},
      {"Z9.0,-1,-1::key", "ZenItemData: unexpected end of data"},
      {deep_lists, "ZenItem: nesting deeper than 512 levels"},
  };
  for (const Case& c : cases) {
    // 40 characters tell the cases apart and keep the 7200 of deep_lists out of a failure message.
    SCOPED_TRACE(c.form.substr(0, 40));
    const ReadFailure failure = ReadFailureOf(c.form);
    EXPECT_EQ(failure.code, "C005");
    EXPECT_EQ(failure.detail, c.detail);
  }
}

TEST_F(ZenSerialMalformedTest, EveryTruncationOfASampleIsC005) {
  const std::string sample = RichSample();
  // The whole sample has to read first; otherwise the failures below could come from the sample
  // and not from the cut.
  ASSERT_NE(ReadSerial(sample), nullptr);
  // Stops one short of the full size, so even the loss of the last byte has to be an error.
  for (size_t length = 0; length < sample.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(ReadFailureOf(sample.substr(0, length)).code, "C005");
  }
}

TEST_F(ZenSerialMalformedTest, TheStreamIsLeftFailedAndAtItsEnd) {
  std::istringstream in("Z3.0,-1,-1:5=ab");
  ZenItem holder;
  EXPECT_ANY_THROW({
    try {
      in >> holder;
    } catch (GFatalExc* raised) {
      // The error is a heap object that the catcher frees. The bare throw passes on just the
      // pointer, which EXPECT_ANY_THROW does not look into.
      delete raised;
      throw;
    }
  });
  EXPECT_TRUE(in.fail());
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(holder.GetValue(), nullptr);  // a failed read leaves the holder as it was
}

TEST_F(ZenSerialMalformedTest, AWrongColonLeavesTheValueWithItsHeader) {
  ZenItemData value(1.0, 0);
  // The form of a ZenItemData has no leading Z and type: this is precision 3, start 5, end 6, then
  // ';' where ':' belongs. The header is stored before the separator is checked.
  std::istringstream in("3,5,6;1#");
  try {
    in >> value;
    FAIL() << "no error";
  } catch (GFatalExc* raised) {
    delete raised;
  }
  EXPECT_EQ(value.GetSourceStart(), 5);
  EXPECT_EQ(value.GetSourceEnd(), 6);
}

TEST_F(ZenSerialMalformedTest, TheDataFileIsNamedThroughTheApplication) {
  try {
    ReadSerial("X");
    FAIL() << "no error";
  } catch (GFatalExc* raised) {
    const std::unique_ptr<GFatalExc> owned(raised);
    EXPECT_EQ(owned->GetError()->Attributes().Find("file")->text, "test.wad");
  }
}

// TEST and not TEST_F: the set-up of ErrorTestFixture does not run, and code and detail have to
// come out right without it.
TEST(ZenSerialWithoutApplicationTest, TheReaderStillRaisesC005) {
  const ReadFailure failure = ReadFailureOf("X");
  EXPECT_EQ(failure.code, "C005");
  EXPECT_EQ(failure.detail, "ZenItem: Expected 'Z' got 'X'");
}

TEST_F(ZenSerialMalformedTest, AnUncompilableRegexpIsS050) {
  // The form is complete, with both NULs kept by the s suffix, but the group in "a(" is never
  // closed. The error is therefore the regexp's own and not the C005 of a damaged form.
  EXPECT_EQ(ReadFailureOf("Z10.0,-1,-1:a(\0\0"s).code, "S050");
}

TEST_F(ZenSerialMalformedTest, TheWriterRefusesNestingTheReaderWouldRefuse) {
  refptr<ZenItem> outer = new ZenItem();
  outer->SetList();
  refptr<ZenItem> innermost = outer;
  // After k passes k + 1 lists are nested, so 512 passes give 513 with the outermost. outer holds
  // the tree while innermost walks down it.
  for (int i = 0; i < kMaxSerialNesting; ++i) {
    innermost->AddToList(nullptr, nullptr, true);
    innermost = innermost->GetListItem(0);
    innermost->SetList();
  }
  const std::string form = SerialOf(*outer);  // 513 holders deep: still readable
  EXPECT_EQ(ReadSerial(form)->GetListCount(), 1);
  // The 514th level: the writer has to raise the error, or it would produce a form that ReadSerial
  // rejects.
  innermost->AddToList(nullptr, nullptr, true);
  innermost->GetListItem(0)->SetList();
  try {
    SerialOf(*outer);
    FAIL() << "no error";
  } catch (GFatalExc* raised) {
    const std::unique_ptr<GFatalExc> owned(raised);
    EXPECT_EQ(owned->GetError()->GetCode(), "C005");
  }
}

}  // namespace
