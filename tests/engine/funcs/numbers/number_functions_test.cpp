// Computing with numbers as templates do it.
#include <gtest/gtest.h>

#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/function_cases.h"

namespace {

constexpr FunctionCase kCases[] = {
    // prec and setprec: the variable keeps its own precision.
    {"", "prec(1.250)", "number/0 3"},
    {"x = 1.5;", "setprec(x, 3)", "number/3 1.500 @x"},
    {"x = 1.5; y = setprec(x, 3);", "x", "number/1 1.5 @x"},
    {"", "setprec(2, 40)", "number/16 2.0000000000000000"},
    {"", "setprec(2, -3)", "number/0 2"},
    // int, ceil and floor.
    {"", "int(-3.7)", "number/0 -3"},
    {"", "int(30000000000)", "number/0 -2147483648"},
    {"", "int(t::nan())", "number/0 -2147483648"},
    {"", "ceil(30000000000.5)", "number/0 30000000001"},
    {"", "floor(-2.5)", "number/0 -3"},
    // round: half away from zero, trailing zeros dropped down to the minimum.
    {"", "round(2.5)", "number/0 3"},
    {"", "round(-2.5)", "number/0 -3"},
    {"", "round(1234.5678, 2)", "number/2 1234.57"},
    {"", "round(1234.5678, -2)", "number/0 1200"},
    {"", "round(2.5, 2)", "number/2 2.50"},
    {"", "round(2.5, 2, 0)", "number/1 2.5"},
    {"", "round(3.0, 2, 0)", "number/0 3"},
    {"", "round(2.675, 2)", "number/2 2.67"},
    {"", "round(-150, -2)", "number/0 -200"},
    {"", "round(1.005, 2, 0)", "number/0 1"},
    {"", "round(-0.004, 2)", "number/2 0.00"},
    // The mended cases return at once, with no NaN or infinity.
    {"", "round(0, 2000000000, 0)", "number/0 0"},
    {"", "round(1.5, 400)", "number/16 1.5000000000000000"},
    {"", "round(5, -400)", "number/0 0"},
    {"", "round(pow(10, 300), 20) == pow(10, 300)", "bool true"},
    {"", "round(1.25, 2147483647, 1)", "number/1 1.3"},
    {"", "round(7, -2147483648)", "number/0 0"},
    // round of datetimes: fractions of a second or calendar steps.
    {"", "round((datetime)\"2024-03-05 10:14:31.6\")", "datetime/0 2024-03-05 10:14:32"},
    {"", "round((datetime)\"2024-03-05 10:14:31.6\", -2)", "datetime/0 2024-03-05 10:15:00"},
    {"", "round((datetime)\"2024-03-05 10:14:31.6\", -4)", "datetime/0 2024-03-05 10:00:00"},
    {"", "round((datetime)\"2024-03-05 23:59:59.7\")", "datetime/0 2024-03-06 00:00:00"},
    {"", "round((datetime)\"2024-03-05 12:00:00\", -6)", "datetime/0 2024-03-06 00:00:00"},
    {"", "round((datetime)\"2024-03-05 11:59:59\", -7)", "datetime/0 2024-03-05 00:00:00"},
    {"", "round((datetime)\"2024-03-05 10:14:31.25\", 1)", "datetime/1 2024-03-05 10:14:31.3"},
    {"", "round((datetime)\"2024-03-05 10:14:31.25\", 2000000000, 0)", "datetime/2 2024-03-05 10:14:31.25"},
    // A time without date wraps round midnight instead of leaving the calendar.
    {"", "round(parsetime(\"23:59:59.7\"), 0)", "datetime/0 00:00:00"},
    {"", "round(parsetime(\"12:00:00\"), -6)", "datetime/0 00:00:00"},
    {"", "round(parsetime(\"23:59:58.7\"), 0)", "datetime/0 23:59:59"},
    // min and max.
    {"", "min(3, 1, 2)", "number/0 1"},
    {"l = [4, 2, 8];", "min(l)", "number/0 2"},
    {"l = [];", "min(l)", "undef"},
    {"", "min(5)", "number/0 5"},
    {"", "max(\"b\", \"c\", \"a\")", "string c"},
    {"l = [a => 7, b => 7, c => 1];", "max(l)", "number/0 7 @a"},
    {"a = 2; b = 9;", "max(a, b)", "number/0 9 @b"},
    {"", "min(1, \"a\")", "!S004"},
    {"", "min()", "!S005"},
    // abs and sign.
    {"", "abs(-2.50)", "number/2 2.50"},
    {"", "abs(3)", "number/0 3"},
    {"", "sign(-0.1)", "number/0 -1"},
    {"", "sign(t::nan())", "number/0 0"},
    // Powers, roots, logarithms and trigonometry: 15 decimals, undef outside the domain.
    {"", "sqrt(2)", "number/15 1.414213562373095"},
    {"", "sqrt(-1)", "undef"},
    {"", "ln(0)", "undef"},
    {"", "log(8, 2)", "number/15 3.000000000000000"},
    {"", "log(8, 2.9)", "number/15 3.000000000000000"},
    {"", "log(100)", "number/15 2.000000000000000"},
    {"", "log(-1)", "undef"},
    {"", "fmod(5, 0)", "undef"},
    {"", "fmod(5, 3)", "number/15 2.000000000000000"},
    {"", "asin(2)", "undef"},
    {"", "acos(1)", "number/15 0.000000000000000"},
    {"", "atan(1) * 4 == pi()", "bool true"},
    {"", "pow(2, 10)", "number/15 1024.000000000000000"},
    {"", "exp(0)", "number/15 1.000000000000000"},
    {"", "e()", "number/15 2.718281828459045"},
    {"", "sin(0)", "number/15 0.000000000000000"},
    {"", "cos(0)", "number/15 1.000000000000000"},
    {"", "tan(0)", "number/15 0.000000000000000"},
    // random.
    {"", "random(1)", "number/0 0"},
    {"", "random(0)", "undef"},
    {"", "random(256) < 256", "bool true"},
};

TEST(NumberFunctions, Cases) { RunCases(FunctionFamilies(), kCases); }

}  // namespace
