// Random value trees written and read back: everything survives except what
// the serial form itself does not keep (source lines, text caches, encoded
// marks, objects, list element names' case, digits beyond a number's
// precision, date parts finer than its precision).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "engine/foundation/text/cp1252_chars.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/regexp/zen_regexp.h"
#include "tests/engine/values/serial/serial_text.h"
#include "tests/fakes/fake_zen_obj.h"

namespace {

// All choices come from one mt19937, whose sequence the standard fixes, and Pick uses a plain
// modulo in place of a library distribution, whose results may differ between libraries. A draw
// added or removed here changes the trees that follow, so a tree number from a failure belongs to
// one state of this code.
class TreeMaker {
 public:
  explicit TreeMaker(uint32_t seed) : random_(seed) {}

  refptr<ZenItem> Make(int depth) {
    refptr<ZenItem> holder = new ZenItem();
    int type = Pick(kZenTypeCount);
    // At depth 0 containers become strings, which ends the recursion: Make(4) can nest lists and
    // hashes at depths 4 to 1 and has leaves at 0.
    if (depth <= 0 && (type == ZEN_LIST || type == ZEN_HASH)) type = ZEN_STRING;
    Fill(*holder, type, depth);
    // Start and end run from -1 to 29998, which the reader accepts. The third argument is not
    // compared by ExpectSameTree.
    if (Pick(3) == 0) holder->SetSource(Pick(30000) - 1, Pick(30000) - 1, Pick(50));
    if (holder->GetType() != ZEN_IDENTIFIER && Pick(2) == 0) {
      const GStr name = Text(Pick(6));
      holder->SetName(&name);
    }
    return holder;
  }

 private:
  // Gives 0 to n - 1; n must be above 0, since it is the divisor.
  int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

  // Bytes of every kind, NUL excepted (texts end at NUL).
  GStr Text(int length) {
    GStr text;
    for (int i = 0; i < length; ++i) text += static_cast<char>(1 + Pick(255));
    return text;
  }

  double Number() {
    switch (Pick(5)) {
      case 0: return Pick(2000) - 1000;
      case 1: return (static_cast<double>(random_()) - 2147483648.0) / 997.0;
      // Scales a 32-bit value by 2 to the power of -60 to 59, so magnitudes reach nearly 2^91 and
      // tiny fractions occur too.
      case 2: return std::ldexp(static_cast<double>(random_()), Pick(120) - 60);
      case 3: return -std::ldexp(static_cast<double>(random_()), Pick(40));
      default: return Pick(2) ? HUGE_VAL : -HUGE_VAL;
    }
  }

  void Fill(ZenItem& holder, int type, int depth) {
    switch (type) {
      case ZEN_UNDEF: holder = ZenItem(new ZenItemData(), false); break;
      case ZEN_BOOL: holder.SetBool(Pick(2) == 0); break;
      case ZEN_NUMBER: holder.SetNumber(Number(), Pick(17)); break;
      case ZEN_STRING: holder.SetString(Text(Pick(40))); break;
      case ZEN_DATETIME: {
        auto* date = new GDateTime(2361331 + Pick(126000));  // 1753 to 2099
        if (Pick(4) == 0) date->SetDayNumber(0);
        // Drawn apart from the day, so a day without a time, day number 0 with a time, both and
        // neither can all occur.
        if (Pick(3) != 0) date->SetSeconds(Pick(86400));
        // Dates are read back through GDateTime::Parse, which keeps fractions to 100 microseconds.
        if (date->HasTime() && Pick(2) == 0) date->SetMicroseconds(Pick(10000) * 100);
        date->SetPrecision(Pick(7));
        holder.SetDateTime(date);
        break;
      }
      case ZEN_IDENTIFIER: holder.SetIdentifier(Text(1 + Pick(8))); break;
      case ZEN_LIST:
        holder.SetList();
        for (int i = Pick(5); i > 0; --i) {
          const refptr<ZenItem> element = Make(depth - 1);
          // The temporary text lives until the whole call is over, so the pointer from c_str() is
          // valid inside AddToList.
          holder.AddToList(element.get(), Pick(2) ? Text(1 + Pick(5)).c_str() : nullptr, true);
        }
        break;
      case ZEN_BINARY: {
        std::string bytes(static_cast<size_t>(Pick(40)), '\0');
        for (char& byte : bytes) byte = static_cast<char>(Pick(256));
        holder.SetBinary(bytes.data(), static_cast<int>(bytes.size()));
        break;
      }
      case ZEN_OBJECT: holder.SetObject(new FakeZenObj(Pick(5))); break;
      case ZEN_HASH:
        holder.SetHash();
        for (int i = Pick(5); i > 0 && depth > 0; --i) holder.SetHashItem(Make(depth - 1).get(), Text(Pick(6)));
        break;
      case ZEN_REGEXP: {
        // Patterns added here must compile, as reading one that does not raises S050, and Pick(5)
        // must follow the size of both arrays.
        static const char* const kPatterns[] = {"a+b", "^(x|y)*$", "[[:alpha:]]\\d{2,}", "", "\\.\\*"};
        static const char* const kFlags[] = {"", "i", "gi", "smx", "u"};
        holder.SetRegexp(kPatterns[Pick(5)], kFlags[Pick(5)]);
        break;
      }
    }
  }

  std::mt19937 random_;
};

std::string Fixed(double number, int precision) {
  // 400 characters hold the longest finite double in fixed form: 309 digits, a sign, a point and
  // up to 16 decimals make 327. An infinity is written as inf.
  char text[400];
  return std::string(text, std::to_chars(text, text + sizeof text, number, std::chars_format::fixed, precision).ptr);
}

// `read` is what `original` becomes through the serial form.
void ExpectSameTree(const ZenItem& original, const ZenItem& read, bool list_element) {
  // A fatal check ends just this call; the caller goes on with its next node. The test therefore
  // asks HasFailure after the whole tree.
  ASSERT_EQ(read.GetType(), original.GetType());
  EXPECT_EQ(read.HasName(), original.HasName());
  EXPECT_EQ(read.GetName(), list_element ? cp1252::Lower(original.GetName().view()) : original.GetName());
  const ZenItemData* a = original.GetValue();
  const ZenItemData* b = read.GetValue();
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (!a) return;
  EXPECT_EQ(b->GetSourceStart(), a->GetSourceStart());
  EXPECT_EQ(b->GetSourceEnd(), a->GetSourceEnd());
  EXPECT_EQ(b->GetPrecision(), a->GetPrecision());
  switch (a->GetType()) {
    case ZEN_NUMBER:
      // Compared as rounded text, since the form drops further digits: 1.239 at precision 2 has to
      // come back as a number that also gives "1.24".
      EXPECT_EQ(Fixed(b->GetNumberValue(), b->GetPrecision()), Fixed(a->GetNumberValue(), a->GetPrecision()));
      break;
    case ZEN_DATETIME: EXPECT_EQ(b->GetDateTime()->Format(), a->GetDateTime()->Format()); break;
    case ZEN_OBJECT: EXPECT_EQ(b->GetObject(), nullptr); break;
    case ZEN_LIST:
      ASSERT_EQ(b->GetListCount(), a->GetListCount());
      for (int i = 0; i < a->GetListCount(); ++i) ExpectSameTree(*a->GetListItem(i), *b->GetListItem(i), true);
      break;
    case ZEN_HASH:
      ASSERT_EQ(b->GetHashCount(), a->GetHashCount());
      a->GetHash()->ForEach([b](const GVarNode& node) {
        const GVarNode* copy = b->GetHash()->Find(node.GetName().view());
        ASSERT_NE(copy, nullptr) << node.GetName().c_str();
        ExpectSameTree(*node.GetItem(), *copy->GetItem(), false);
      });
      break;
    default: EXPECT_TRUE(b->IsEqual(*a)); break;
  }
}

TEST(ZenSerialRoundTripTest, TenThousandRandomTreesComeBack) {
  TreeMaker maker(20260110);
  for (int i = 0; i < 10000; ++i) {
    const refptr<ZenItem> original = maker.Make(4);
    const std::string form = SerialOf(*original);
    const refptr<ZenItem> read = ReadSerial(form);
    SCOPED_TRACE(::testing::Message() << "tree " << i);
    ExpectSameTree(*original, *read, false);
    // What the first writing dropped is already missing from form, so writing the read tree again
    // has to give the same bytes. This also covers parts that ExpectSameTree does not compare.
    ASSERT_EQ(SerialOf(*read), form);
    if (HasFailure()) break;
  }
}

}  // namespace
