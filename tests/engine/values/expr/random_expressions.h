// Expression texts made from the grammar at random (a fixed seed, so every
// run makes the same ones), depth-limited, over the variables of the
// differential stage (a b s h l t, app::… strict, f() logging its calls).
// Some are broken on purpose: a character dropped or inserted, the text cut
// short, an unknown character; and many fail while evaluating (types that
// do not combine, division by zero, strict misses, bad regexps, hex
// constants beyond 64 bits).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

class RandomExpressions {
 public:
  explicit RandomExpressions(uint32_t seed) : random_(seed) {}

  std::string Next() {
    std::string text = Expression(kDepth);
    if (Chance(12)) Break(text);
    return text;
  }

 private:
  static constexpr int kDepth = 4;

  bool Chance(size_t percent) { return Pick(100) < percent; }
  size_t Pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }
  template <size_t N>
  const char* OneOf(const char* const (&choices)[N]) {
    return choices[Pick(N)];
  }

  // Blanks, sometimes a line feed or a comment, so that spans and line
  // counts vary.
  std::string Gap() {
    static const char* const kGaps[] = {" ", " ", " ", "", "\n", " /* c */ ", " // c\n", "\t"};
    return OneOf(kGaps);
  }

  std::string Atom() {
    static const char* const kAtoms[] = {
        "1", "2", "0", "7", "2.5", ".5", "0x1F", "0x11111111111111111", "'abc'", "\"x\\ty\"", "'a\\'b'", "''",
        "true", "false", "undef", "a", "b", "s", "h", "l", "t", "x", "y", "missing", "var::a", "app::k",
        "app::nosuch", "h.name", "h{'k'}", "l[1]", "l.#0", "~/a+/i", "~/(/", "f(1)", "f(s)", "[]", "{}",
        "(int) b", "(string) a", "(list) s", "(strict) missing", "(nostrict) app::nosuch", "$('a')", "$s",
        "exists(app::nosuch.m)", "s.f()", "x++", "--y", "a.b.c", "l[5]", "h.name.x", "fatal()"};
    return OneOf(kAtoms);
  }

  std::string Expression(int depth) {
    if (depth == 0 || Chance(20)) return Atom();
    const std::string left = Expression(depth - 1);
    switch (Pick(13)) {
      case 0:
      case 1:
      case 2: {
        static const char* const kBinary[] = {"+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^", "&&",
                                              "||", "==", "!=", "<", ">", "<=", ">=", "AND", "or"};
        return left + Gap() + OneOf(kBinary) + Gap() + Expression(depth - 1);
      }
      case 3: {
        static const char* const kUnary[] = {"-", "+", "NOT ", "!", "(int) ", "(bool) ", "(string) ",
                                             "(number) ", "(list) ", "(hash) ", "(date) ", "(html) "};
        return OneOf(kUnary) + left;
      }
      case 4:
        return "(" + left + ")";
      case 5:
        return left + Gap() + "?" + Gap() + Expression(depth - 1) + Gap() + ":" + Gap() + Expression(depth - 1);
      case 6:
        return "[" + Arguments(depth) + "]";
      case 7:
        return "{" + Arguments(depth) + "}";
      case 8:
        return std::string(Chance(50) ? "f(" : "exists(") + Arguments(depth) + ")";
      case 9: {
        static const char* const kAssign[] = {"=", "+=", "-=", "*=", "||=", "<<=", "&="};
        static const char* const kTargets[] = {"x", "y", "z", "h{'n'}", "l[3]", "h.k", "x.m", "app::x"};
        return std::string(OneOf(kTargets)) + Gap() + OneOf(kAssign) + Gap() + left;
      }
      case 10:
        return left + "," + Gap() + Expression(depth - 1);
      case 11: {
        static const char* const kPostfix[] = {".name", "[0]", "{'k'}", ".f()", ".#1", "++", ".length(1)"};
        return "(" + left + ")" + OneOf(kPostfix);
      }
      default:
        return "$(" + left + ")";
    }
  }

  std::string Arguments(int depth) {
    std::string list;
    const size_t count = Pick(4);
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) list += ", ";
      if (Chance(30)) list += std::string(Chance(50) ? "k" : "'K'") + std::to_string(i) + " => ";
      list += Expression(depth - 1);
    }
    return list;
  }

  void Break(std::string& text) {
    static const char* const kInserted[] = {"(", ")", "]", "+", "?", ":", ",", "=", "#", "$", ".", "'", "=>"};
    const size_t at = text.empty() ? 0 : Pick(text.size());
    switch (Pick(4)) {
      case 0:
        if (!text.empty()) text.erase(at, 1);
        break;
      case 1:
        text.insert(at, OneOf(kInserted));
        break;
      case 2:
        text.resize(at);
        break;
      default:
        text.insert(at, "@");
        break;
    }
  }

  std::mt19937 random_;
};
