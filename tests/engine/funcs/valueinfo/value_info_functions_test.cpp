// What a value is and whether a variable is there, as templates ask it.
#include <gtest/gtest.h>

#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/function_cases.h"

namespace {

// Checks the functions that inspect values and variables, by way of a table. A row gives the
// statements to run first, an expression, and the expected outcome in short form: type and value,
// then @ and a name where the result carries one, or ! and an error code with its attributes.
// "Set" is narrower than "defined": an empty string is defined but not set, and 0, false and empty
// lists or hashes are not set either, while NaN and "0" are. So count_set_of(0, "", 1, t::nan(),
// []) gives 2, for the 1 and the NaN.
constexpr FunctionCase kCases[] = {
    // defined and is_set; a missing variable is looked up leniently.
    {"", "defined(nosuch)", "bool false"},
    {"s = \"\";", "defined(s)", "bool true"},
    {"", "defined(undef)", "bool false"},
    {"s = \"\";", "is_set(s)", "bool false"},
    {"", "is_set(0)", "bool false"},
    {"", "is_set(false)", "bool false"},
    {"", "is_set([])", "bool false"},
    {"", "is_set({})", "bool false"},
    {"", "is_set(nosuch)", "bool false"},
    {"", "is_set(t::nan())", "bool true"},
    {"", "is_set((regexp)\"\")", "bool true"},
    {"", "is_set(t::obj())", "bool true"},
    {"", "is_set((datetime)\"\")", "bool false"},
    {"", "is_set((datetime)\"2024-03-01\")", "bool true"},
    {"", "is_set((binary)\"\")", "bool false"},
    {"", "is_set((binary)\"a\")", "bool true"},
    {"", "is_set(\"0\")", "bool true"},
    {"", "is_set([0])", "bool true"},
    // The variadic forms: one list argument is its elements.
    {"l = [1, 2, undef];", "count_defined_of(l)", "number/0 2"},
    {"l = [undef, undef];", "count_defined_of(l, 1)", "number/0 2"},
    {"", "count_defined_of(nosuch, 1, other)", "number/0 1"},
    {"", "count_defined_of()", "number/0 0"},
    {"", "count_set_of()", "number/0 0"},
    {"", "count_set_of(0, \"\", 1, t::nan(), [])", "number/0 2"},
    {"a = 0; b = 5; c = 0;", "first_set_of(a, b, c)", "number/0 5 @b"},
    {"a = 0;", "first_set_of(a, nosuch)", "undef"},
    {"b = \"x\";", "first_defined_of(nosuch, b, 3)", "string x @b"},
    {"l = [a => undef, b => 0, c => 7];", "first_set_of(l)", "number/0 7 @c"},
    {"", "first_defined_of()", "undef"},
    {"", "first_defined_of(x => undef, y => 2)", "number/0 2 @y"},
    // typeof, objtype and refcount.
    {"", "typeof((regexp)\"a\")", "string regexp"},
    {"", "typeof(first_defined_of())", "string undef"},
    {"", "typeof([1])", "string list"},
    {"", "typeof({a => 1})", "string hash"},
    {"", "objtype(t::obj())", "string Bare"},
    {"o = t::obj();", "refcount(o)", "number/0 0"},
    {"", "objtype(1)", "!S005 badfunc=objtype(number)"},
    // exists: a variable argument's name, else an unnamed string's text.
    {"", "exists(\"session::user\")", "bool true"},
    {"", "exists(session::user)", "bool true"},
    {"", "exists(\"SESSION::USER\")", "bool true"},
    {"", "exists(\"session::nobody\")", "bool false"},
    {"", "exists(\"nosuch::user\")", "bool false"},
    {"", "exists(\"st:xv\")", "bool true"},
    {"", "exists(\"st:\")", "bool false"},
    {"x = 1;", "exists(x)", "bool true"},
    {"", "exists(nosuch)", "bool false"},
    {"", "exists(\"v\")", "bool true"},
    {"", "exists(1)", "!S002 func=exists"},
    {"", "exists(\"\")", "!S002 func=exists"},
    // delete: only a variable argument names what to delete.
    {"x = 1; delete(x);", "exists(\"x\")", "bool false"},
    {"x = 1;", "delete(x)", "bool true"},
    {"x = 1;", "delete(\"x\")", "!S002 func=delete"},
    {"", "delete(ro::v)", "!S046 scope=ro; func=delete"},
    {"", "delete(st::v)", "bool true"},
    {"", "delete(nosuch)", "bool false"},
    {"l = [1, 2];", "delete(l[0])", "bool true"},
    // name: element references by the elements' names.
    {"x = 1;", "name(x)", "string x"},
    {"a = [1, 2, total => 3];", "name(a[2])", "string a.total"},
    {"a = [1, 2];", "name(a[0])", "string a."},
    {"a = [x => [1, y => 2]];", "name(a[0][1])", "string a.x.y"},
    {"", "name(1)", "string "},
    {"a = 5;", "name(a[0])", "string a.#0"},
};

// No row sets v, session::user or st:xv, so these names have to exist in the stage that RunCases
// works on. A list is spread into its elements only as the sole argument: with l = [undef, undef],
// count_defined_of(l, 1) counts l itself and the 1, giving 2. name joins element names with dots
// and leaves the part of an unnamed element empty, so a[0] of [1, 2] is "a."; where a is no list,
// as with a = 5, the index stands there instead, "a.#0".
TEST(InspectionFunctions, Cases) { RunCases(FunctionFamilies(), kCases); }

}  // namespace
