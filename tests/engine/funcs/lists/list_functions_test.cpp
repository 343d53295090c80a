// Lists as templates measure, order, search, cut, split and join them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/function_cases.h"

namespace {

// Some results need tracing. An allowance drops the rest: split of "a b c" with 2 gives a and b,
// not "b c". splitw tries its separators in list order: on "ab", trying "ab" first leaves one
// empty element, trying "a" first leaves an empty one and "b". sort(l, -1) orders the inner lists
// by their last element, so 3 of [2, 3] comes before 5 and 9. The literal "\xE4" "ba" is written
// in two parts because b and a are hex digits and would otherwise be read into the escape.
constexpr FunctionCase kCases[] = {
    // length of each kind.
    {"", "length(\"abc\")", "number/0 3"},
    {"", "length((binary)\"abc\")", "number/0 3"},
    {"", "length([1, [2, 3]])", "number/0 2"},
    {"", "length(undef)", "number/0 0"},
    {"", "length({a => 1, b => 2})", "number/0 2"},
    {"", "length(regexp(\"a+b\"))", "number/0 3"},
    // sort and rsort: numbers by value among themselves, by text against strings.
    {"", "join(sort([\"b\", \"a\", 10, 9]), \",\")", "string 9,10,a,b"},
    {"", "join(rsort([\"b\", \"a\", 10, 9]), \",\")", "string b,a,10,9"},
    {"", "join(sort([true, false, 1]), \",\")", "string 1,false,true"},
    {"", "join(sort([(binary)\"ab\", (binary)\"a\", (binary)\"\"]), \",\")", "string ,a,ab"},
    {"l = [x => 2, y => 1];", "join(keys(sort(l)), \",\")", "string y,x"},
    {"l = [[1, 9], [2, 3], [3, 5]];", "join(sort(l, -1)[0], \",\")", "string 2,3"},
    {"l = [[1, 9], [2, 3], [3, 5]];", "join(rsort(l, 0)[0], \",\")", "string 3,5"},
    {"l = [[1, 9], [2, 3], [3, 5]];", "join(sort(l, 7)[2], \",\")", "string 3,5"},
    {"l = [[Name => \"b\", 2], [name => \"a\", 3], [NAME => \"a\", 1]];",
     "join(sort(l, [\"name\", 1])[0], \",\") + \"|\" + join(sort(l, [\"name\", 1])[2], \",\")", "string a,1|b,2"},
    {"l = [[1], [], [0]];", "join(sort(l)[0], \",\") + \"|\" + join(sort(l)[1], \",\")", "string |0"},
    // distinct: typed values, names only with the flag.
    {"", "join(distinct([1, 1.0, \"1\"]), \",\") + \"|\" + typeof(distinct([1, 1.0, \"1\"])[0])",
     "string 1,1|number"},
    {"", "length(distinct([0.1 + 0.2, 0.3]))", "number/0 1"},
    {"", "length(distinct([a => 1, b => 1]))", "number/0 1"},
    {"", "length(distinct([a => 1, b => 1], true))", "number/0 2"},
    {"", "length(distinct([[1, 2], [1, 2], {a => 1}, {a => 1}]))", "number/0 2"},
    // reverse, slice, join.
    {"", "reverse(\"ab\xE4\")", "string \xE4" "ba"},
    {"", "join(reverse([1, 2, 3]), \",\")", "string 3,2,1"},
    {"", "join(slice([1, 2, 3, 4, 5], -2), \",\")", "string 4,5"},
    {"", "join(slice([1, 2, 3, 4, 5], -9, 2), \",\")", "string 1,2"},
    {"", "length(slice([1, 2, 3, 4, 5], 7))", "number/0 0"},
    {"", "length(slice([1, 2, 3, 4, 5], 1, 0))", "number/0 0"},
    {"", "join(slice([1, 2, 3, 4, 5], 3, -7), \",\")", "string 4,5"},
    {"", "join([], \",\")", "string "},
    {"", "join({b => 1, a => true}, \"-\")", "string 1-true"},
    // one_of and contains end with the error of an impossible comparison.
    {"", "one_of(\"x\", [\"a\", \"b\"])", "string a"},
    {"", "one_of(\"x\", [\"a\", \"b\"], \"c\")", "string c"},
    {"", "one_of(\"b\", [a => \"a\", b => \"b\"])", "string b @b"},
    {"", "one_of(regexp(\"^b\"), {k => \"abc\", m => \"bcd\"})", "string bcd @m"},
    {"", "one_of(5, [\"a\", 5])", "!S004 errmsg=Cannot logically compare string and number"},
    {"", "one_of(5, [])", "undef"},
    {"", "one_of(5, {})", "undef"},
    {"", "contains(\"abc\", \"\")", "bool true"},
    {"", "contains(\"abc\", regexp(\"B\", \"i\"))", "bool true"},
    {"", "contains([1, 2], 2)", "bool true"},
    {"", "contains({a => 1}, 2)", "bool false"},
    {"", "contains([1, \"a\", 2], 2)", "!S004 errmsg=Cannot logically compare string and number"},
    // index and rindex: text offsets, overlapping occurrences, list positions.
    {"", "index(\"abcabc\", \"c\", 3)", "number/0 5"},
    {"", "index(\"abc\", \"x\")", "undef"},
    {"", "index(\"abc\", \"\", 3)", "undef"},
    {"", "index(\"abc\", \"\", -1)", "number/0 2"},
    {"", "index(\"a1b22\", regexp(\"\\\\d+\"), 2)", "number/0 3"},
    {"", "rindex(\"abcabc\", \"c\")", "number/0 5"},
    {"", "rindex(\"abcabc\", \"c\", 4)", "number/0 2"},
    {"", "rindex(\"aaa\", \"aa\")", "number/0 1"},
    {"", "rindex(\"abc\", \"\", 3)", "number/0 3"},
    {"", "rindex(\"abc\", \"a\", 4)", "undef"},
    {"", "rindex(\"a1b22\", regexp(\"\\\\d\"))", "number/0 4"},
    {"", "index([1, \"a\", 2], 2)", "number/0 2"},
    {"", "index([1, 2, 1], 1, -2)", "number/0 2"},
    {"", "index([1, 2], 1, 2)", "undef"},
    {"", "rindex([1, 2, 1], 1)", "number/0 2"},
    {"", "rindex([1, 2, 1], 1, 1)", "number/0 0"},
    {"", "rindex([\"ab\", \"cd\"], regexp(\"b\"))", "number/0 0"},
    // split: separator characters, a regexp, the allowance.
    {"", "join(split(\"a,,b,\", \",\"), \"|\")", "string a||b|"},
    {"", "join([length(split(\"\", \",\")), typeof(split(\"\", \",\")[0])], \"\")", "string 1string"},
    {"", "join(split(\"a b c\", \" \", 2), \"|\")", "string a|b"},
    {"", "join(split(\"a,b,\", \",\", 1), \"|\")", "string a|"},
    {"", "join(split(\"a,b\", \",\", 2147483647), \"|\")", "string a|b"},
    {"", "join(split(\"a;b,c\", \",;\"), \"|\")", "string a|b|c"},
    {"", "length(split(\"a b\", \" \", 0))", "number/0 0"},
    {"", "join(split(\"a1b22c\", regexp(\"\\\\d+\")), \"|\")", "string a|b22c"},
    {"", "join(split(\"a1b22c\", regexp(\"\\\\d+\", \"g\")), \"|\")", "string a|b|c"},
    {"", "join(split(\"a1b22c\", regexp(\"\\\\d+\", \"g\"), 2), \"|\")", "string a|b"},
    {"", "join(split(\"abc\", regexp(\"x\", \"g\")), \"|\")", "string abc"},
    // splitw: whole separators; empty ones in a list are skipped.
    {"", "join(splitw(\"a--b--\", \"--\"), \"|\")", "string a|b"},
    {"", "join(splitw(\"x;y,z\", [\",\", \";\"]), \"|\")", "string x|y|z"},
    {"", "join(splitw(\"a;b\", [\";\", \"\"]), \"|\")", "string a|b"},
    {"", "join(splitw(\"a;b\", [\"\"], 2147483647), \"|\")", "string a;b"},
    {"", "join([length(splitw(\"a;b\", \"\")), splitw(\"a;b\", \"\")[0]], \"|\")", "string 1|"},
    {"", "length(splitw(\"\", \";\"))", "number/0 0"},
    {"", "join(splitw(\"a;b;c\", \";\", 2), \"|\")", "string a|b"},
    {"", "join([length(splitw(\"ab\", [\"ab\", \"a\"])), length(splitw(\"ab\", [\"a\", \"ab\"]))], \"|\")",
     "string 1|2"},
};

TEST(ListFunctions, Cases) { RunCases(FunctionFamilies(), kCases); }

// Results share the argument's values, yet changing a result leaves the
// argument as it was.
TEST(ListFunctions, ResultsNeverChangeTheArgument) {
  stage::FunctionStage stage(FunctionFamilies());
  // Writes to one shared element through each result: sort(l) puts 1 first, so s[0] = 7 hits the
  // element that is 1 in l, and r.k = 9 hits the one that is 2. If either write reached the shared
  // value, l would no longer read 2,1; with both it would read 9,7.
  stage::RunSetup(stage, "l = [k => 2, 1]; s = sort(l); s[0] = 7; r = reverse(l); r.k = 9;");
  EXPECT_EQ(stage::Describe(*stage.Eval("join(l, \",\")").result), "string 2,1");
}

// Mixed values compare in no consistent order (10 < "9" < 9 < 10, NaN equals
// all): sorting them must still end in bounds with every element kept.
TEST(ListFunctions, SortOfInconsistentlyOrderedValuesKeepsEveryElement) {
  stage::FunctionStage stage(FunctionFamilies());
  ZenItem mixed;
  mixed.SetList();
  for (int i = 0; i < 10000; ++i) {
    // Scatters the numbers without a random source, so each run sorts the same list: the
    // remainders start 0, 729, 458 and pass through all of 0 to 999 before they repeat. The
    // largest product, 9999 * 104729, is about 1.05 billion and still fits an int.
    const double number = (i * 104729) % 1000;
    ZenItem element;
    // Five kinds take turns, 2000 elements of each, so neighbours are nearly always of different
    // kinds and the contradictory comparisons are spread over the whole list.
    switch (i % 5) {
      case 0: element.SetNumber(number, 0); break;
      // The digits as text, "729" for i = 1, which compare with numbers by text and not by value;
      // this is what closes the circle described above.
      case 1: element.SetString(std::to_string(static_cast<int>(number)).c_str()); break;
      // Equal to everything in comparison, it links values that are themselves unequal, so
      // equality does not carry over from one pair to the next either.
      case 2: element.SetNumber(std::nan(""), 0); break;
      // A list of one number, [187] for i = 3, so that sorting also has to compare lists with
      // plain values.
      case 3: {
        const ZenItem inner(number, 0);
        element.SetList();
        element.AddToList(&inner, nullptr, true);
        break;
      }
      // Halves fall between the whole numbers, 916.5 for i = 4, and carry one decimal so that
      // their text form shows it.
      default: element.SetNumber(number + 0.5, 1); break;
    }
    mixed.AddToList(&element, nullptr, true);
  }
  // Set straight into the scopes, as the list is built in C++ and not by an expression.
  stage.Thread().request->GetScopeStack().SetVariable("l", &mixed, false);
  // Only the length is checked: with no consistent order there is no single right sequence to
  // expect, while a lost element would change the count.
  EXPECT_EQ(stage::Describe(*stage.Eval("length(sort(l))").result), "number/0 10000");
  // The path asks for "x" inside element 0, which no element has: only each fifth one is a list,
  // and its element 0 is a plain number. This takes the sort through missing keys from end to end,
  // and still all 10000 must come back.
  EXPECT_EQ(stage::Describe(*stage.Eval("length(rsort(l, [0, \"x\"]))").result), "number/0 10000");
}

}  // namespace
