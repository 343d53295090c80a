// Registration: keys, scopes, signatures and the listing of overloads.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/funcs/registry/zen_funcs.h"
#include "tests/engine/funcs/registry/test_tables.h"

namespace {

// Builds a registry from an unscoped and a scoped table, then calls it by name and reads back its
// listings. The handlers answer with a number of their own, so the result of a call tells which
// row ran. Tests that need rows of another shape build a separate registry from a local table.
class FunctionRegistry : public ::testing::Test {
 protected:
  // The row that answered a one-argument call of `name`, -1 when none did.
  int RowOf(const char* name, ZenItem&& argument) {
    PositionalArguments arguments(1, -1, -1);
    arguments.Set(0, argument);
    ZenItem result;
    // A refused call leaves no row number to read; -1 cannot be mistaken for one, as the rows
    // expected here are all positive.
    return registry_.CallPositional(name, result, arguments) ? static_cast<int>(result.GetNumber()) : -1;
  }

  // The order of the families is the order of the listing: the crypt rows come after the unscoped
  // ones.
  ZenFuncs registry_{{nullptr, tables::kDispatch}, {"crypt", tables::kScoped}};
};

// Case is ignored but length is not: a name one letter short or long of "round" finds nothing.
TEST_F(FunctionRegistry, ANameReachesItsKeyInAnyCase) {
  for (const char* name : {"round", "Round", "ROUND", "rOuNd"}) EXPECT_EQ(RowOf(name, ZenItem(1.5, 1)), 1) << name;
  EXPECT_EQ(RowOf("roun", ZenItem(1.5, 1)), -1);
  EXPECT_EQ(RowOf("rounds", ZenItem(1.5, 1)), -1);
}

// A caller's name text is remembered by its address: the same buffer
// holding another name, a prefix or another case, or the same text asked of
// another registry, must each be found afresh.
TEST_F(FunctionRegistry, ANameBufferIsFoundByWhatItHoldsNow) {
  char name[16];
  const auto call = [&](const char* text, ZenFuncs& registry) {
    // Each call overwrites the one buffer, so the address stays the same while the name changes.
    std::snprintf(name, sizeof name, "%s", text);
    PositionalArguments arguments(1, -1, -1);
    ZenItem argument("x"), result;
    arguments.Set(0, argument);
    return registry.CallPositional(name, result, arguments) ? static_cast<int>(result.GetNumber()) : -1;
  };
  // 30 differs from the 7 that registry_ gives for toupper, so an answer carried over from the
  // wrong registry shows.
  static const FuncTableEntry kOther[] = {{"toupper", tables::Row<30>, 1, {ZEN_STRING}}, {nullptr, nullptr, 0, {}}};
  ZenFuncs other{{nullptr, kOther}};
  // The order matters, as each call follows one that could have left a stale answer. The second
  // toupper repeats the first; the fourth call asks the other registry and must give 30, the fifth
  // must be back at 7. After that hit, "toupp" must miss although the remembered name starts with
  // it, and toupper must be found again after "toupperx" missed.
  const struct {
    const char* text;
    ZenFuncs* registry;
    int row;
  } kCalls[] = {
      {"toupper", &registry_, 7}, {"toupper", &registry_, 7}, {"length", &registry_, 9},
      {"toupper", &other, 30},    {"toupper", &registry_, 7}, {"toupp", &registry_, -1},
      {"TOUPPER", &registry_, 7}, {"toupperx", &registry_, -1}, {"toupper", &registry_, 7},
      {"length", &other, -1},
  };
  for (const auto& c : kCalls) EXPECT_EQ(call(c.text, *c.registry), c.row) << c.text;
}

// The scope is part of the key: without it, or with a single colon, nothing is found.
TEST_F(FunctionRegistry, AScopedFunctionIsFoundOnlyWithItsScope) {
  for (const char* name : {"crypt::sha256_hash", "CRYPT::SHA256_HASH", "Crypt::Sha256_Hash"}) {
    EXPECT_EQ(RowOf(name, ZenItem("x")), 20) << name;
  }
  EXPECT_EQ(RowOf("sha256_hash", ZenItem("x")), -1);
  EXPECT_EQ(RowOf("crypt:sha256_hash", ZenItem("x")), -1);
}

TEST_F(FunctionRegistry, SignaturesNameTheTypesInRegistrationOrder) {
  EXPECT_EQ(registry_.ListSignatures("round").str(),
            "ROUND(number), ROUND(number,number), ROUND(datetime), ROUND(datetime,number), "
            "ROUND(number,number,number), ROUND(datetime,number,number)");
  // The listing shows what is registered, not what can be reached: the variadic row takes every
  // call before SHADOW(number) is tried.
  EXPECT_EQ(registry_.ListSignatures("shadow").str(), "SHADOW(...), SHADOW(number)");
  EXPECT_EQ(registry_.ListSignatures("pi").str(), "PI()");
  EXPECT_EQ(registry_.ListSignatures("refuse").str(), "REFUSE(any)");
  EXPECT_EQ(registry_.ListSignatures("length").str(), "LENGTH(undef), LENGTH(string)");
  EXPECT_EQ(registry_.ListSignatures("nosuch").str(), "");
}

TEST_F(FunctionRegistry, ATypeCodeBeyondTheValueTypesPrintsAsQuestionMarks) {
  // The known type after two unknown codes shows that they do not cut the signature short.
  static const FuncTableEntry kOdd[] = {
      {"odd", tables::Row<1>, 3, {ZEN_REGEXP, 11, ZEN_HASH}},
      {nullptr, nullptr, 0, {}},
  };
  ZenFuncs registry{{nullptr, kOdd}};
  EXPECT_EQ(registry.ListSignatures("odd").str(), "ODD(???,???,hash)");
}

TEST_F(FunctionRegistry, EveryRowIsListedARepeatedSignatureToo) {
  std::vector<std::string> signatures;
  for (const RegisteredOverload& overload : registry_.ListOverloads()) signatures.push_back(overload.signature.str());
  // Stops the test on a wrong count, since the fixed indexes below would then read past the end.
  ASSERT_EQ(signatures.size(), 21u);
  EXPECT_EQ(signatures.front(), "ROUND(number)");
  EXPECT_EQ(signatures[19], "CRYPT::SHA256_HASH(string)");
  EXPECT_EQ(signatures[20], "CRYPT::SHA256_HASH(string)");
  EXPECT_EQ(registry_.ListSignatures("crypt::sha256_hash").str(),
            "CRYPT::SHA256_HASH(string), CRYPT::SHA256_HASH(string)");
  // The repeated row can never be chosen.
  EXPECT_EQ(RowOf("crypt::sha256_hash", ZenItem("x")), 20);
  // Eleven keys in at least as many buckets, a power of two.
  EXPECT_EQ(registry_.GetBucketCount(), 16u);
}

// Both rows have a name, so neither passes for the nameless row that ends a table. The refusal
// comes from the constructor, before any call can be made.
TEST_F(FunctionRegistry, ARowWithoutHandlerOrWithTooManyArgumentsIsRefused) {
  static const FuncTableEntry kNoHandler[] = {{"none", nullptr, 0, {}}, {nullptr, nullptr, 0, {}}};
  static const FuncTableEntry kTooMany[] = {{"many", tables::Row<1>, 9, {}}, {nullptr, nullptr, 0, {}}};
  EXPECT_THROW(ZenFuncs({{nullptr, kNoHandler}}), std::logic_error);
  EXPECT_THROW(ZenFuncs({{nullptr, kTooMany}}), std::logic_error);
}

}  // namespace
