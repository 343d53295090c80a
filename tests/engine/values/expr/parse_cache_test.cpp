// The parse cache changes nothing but speed: every text of the expression
// and operator tables and ten thousand random ones give the same outcome
// parsed, compiled and replayed, and replayed again: the result's serial
// form and line, the error's code, "errmsg" and debug text, an exception
// that passes through, the scopes' contents afterwards, the calls of a
// logging function and the thread's current line. The cache is bounded and
// each thread has its own.
#include "engine/values/expr/parse_cache.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/expr/lexer_pool.h"
#include "engine/values/expr/zen_lexer.h"
#include "engine/values/operators/zen_operators.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"
#include "engine/values/serial/zen_serial.h"
#include "tests/engine/values/expr/expression_stage.h"
#include "tests/engine/values/expr/expression_tables.h"
#include "tests/engine/values/expr/random_expressions.h"
#include "tests/engine/values/expr/recording_expression_log.h"
#include "tests/fakes/fake_function_registry.h"
#include "tests/fakes/fake_values_thread.h"

namespace {

// Parsed, compiled and replayed (ObserveEveryWay): the same every time.
void ExpectTheSameEveryWay(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    const ObservedEveryWay seen = ObserveEveryWay(text);
    EXPECT_EQ(seen.compiled, seen.parsed) << "compiled: " << text;
    EXPECT_EQ(seen.replayed, seen.parsed) << "replayed: " << text;
    if (seen.compiled != seen.parsed || seen.replayed != seen.parsed) return;  // one text's report is enough
  }
}

std::vector<std::string> TableTexts() {
  std::vector<std::string> texts;
  for (const auto& cases : {std::vector<expr_tables::ValueCase>(std::begin(expr_tables::kPrecedenceCases),
                                                                std::end(expr_tables::kPrecedenceCases)),
                            std::vector<expr_tables::ValueCase>(std::begin(expr_tables::kConstructCases),
                                                                std::end(expr_tables::kConstructCases))}) {
    for (const expr_tables::ValueCase& row : cases) texts.push_back(row.text);
  }
  for (const expr_tables::ErrorCase& row : expr_tables::kSyntaxErrorCases) texts.push_back(row.text);
  for (const expr_tables::ErrorCase& row : expr_tables::kEvaluationErrorCases) texts.push_back(row.text);
  return texts;
}

TEST(ParseCache, TheExpressionTablesGiveTheSameOutcomeEveryWay) {
  std::vector<std::string> texts = TableTexts();
  // The driver's own cases: line feeds before errors, scanner errors that
  // do not stop the parse, comments, stack depth, long texts.
  for (const char* text :
       {"a <\nb c", "1 + (2 / 0) + 3", "1 +\n// two\n+ )", "1 // note\n+ 1\n+ 2", "\n\n 1", "f(1), x = 4 )",
        "0x11111111111111111\n+ ~/(/\n+ 1 / 0", "~/(/ + ~/(/", "~/a\n/ + 1\n+ ~/(\n/ + )", "'open", "/* open",
        "x = 1\n, x / 0", "exists(app::a.b(app::c)) AND app::d", "(nostrict) (strict) app::a", "f(true) ? 1 : app::m",
        "fatal()", "1 + \n f(2) + boom()", "$ 5", "a = ", "x += 1, y -= 2, z = x + y", "h{'k'}++ , h.k",
        // Values that the stored element is built from, read after its access.
        "l[1]=[l]", "l[0]=[l]", "l[a] =\n[a]"}) {
    texts.push_back(text);
  }
  texts.push_back(std::string(97, '(') + "1" + std::string(97, ')'));
  texts.push_back(std::string(98, '(') + "1" + std::string(98, ')'));
  texts.push_back("1 +" + std::string(40000, ' ') + "(1 / 0)");  // beyond what the cache keeps
  texts.push_back("1 +" + std::string(30000, '\n') + "(1 / 0)");
  ExpectTheSameEveryWay(texts);
}

TEST(ParseCache, TheOperatorTableGivesTheSameOutcomeEveryWay) {
  const char* const operands[] = {"undef",  "true",           "2",    "'ab'", "(date) '2024-01-01'", "[1]",
                                  "(binary) 'ab'", "{'a' => 1}", "~/a/", "missing", "h",               "x"};
  const char* const binary[] = {"+",  "-",  "*",  "/",  "%", "<<", ">>", "&",  "|",
                                "^",  "&&", "||", "==", "!=", "<", ">",  "<=", ">="};
  const char* const unary[] = {"-",         "NOT ",      "(int) ",  "(number) ", "(string) ", "(bool) ",
                               "(list) ",   "(hash) ",   "(date) ", "(binary) ", "(regexp) ", "(html) ",
                               "(url) ",    "(sql) ",    "(quote) ", "(rtf) ",   "(none) ",   "++",
                               "(datetime) "};
  std::vector<std::string> texts;
  for (const char* left : operands) {
    for (const char* op : unary) texts.push_back(std::string(op) + left);
    for (const char* op : binary) {
      for (const char* right : operands) texts.push_back(std::string(left) + " " + op + " " + right);
    }
  }
  ExpectTheSameEveryWay(texts);
}

TEST(ParseCache, TenThousandRandomTextsGiveTheSameOutcomeEveryWay) {
  RandomExpressions random(20261212);
  std::vector<std::string> texts;
  for (int i = 0; i < 10000; ++i) texts.push_back(random.Next());
  ExpectTheSameEveryWay(texts);
}

// On one stage the lookups keep their slots from one replay to the next,
// so replays take their fast form where they can: each random text
// evaluated three times in a row, all on one stage, gives with the cache
// what it gives without.
TEST(ParseCache, RandomTextsRepeatedOnOneStageGiveTheSameOutcomeWithAndWithoutTheCache) {
  RandomExpressions random(20261213);
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; ++i) texts.push_back(random.Next());
  const auto observe_all = [&texts] {
    std::vector<std::string> seen;
    ExpressionStage stage;
    for (const std::string& text : texts) {
      for (int round = 0; round < 3; ++round) seen.push_back(stage.Observe(text));
    }
    return seen;
  };
  ParseCache::SetEnabled(false);
  const std::vector<std::string> parsed = observe_all();
  ParseCache::SetEnabled(true);
  ParseCache::ForThisThread()->Clear();
  const std::vector<std::string> replayed = observe_all();
  ASSERT_EQ(replayed.size(), parsed.size());
  for (size_t i = 0; i < parsed.size(); ++i) {
    ASSERT_EQ(replayed[i], parsed[i]) << "round " << i % 3 << " of: " << texts[i / 3];
  }
  // The fast form ran: count its completed replays over the distinct texts.
  uint64_t fast_runs = 0;
  std::set<std::string> counted;
  for (const std::string& text : texts) {
    const ProgramRef program = ParseCache::ForThisThread()->Find(text);
    if (program && program->GetFastForm() && counted.insert(text).second) {
      fast_runs += program->GetFastForm()->GetCompletedRuns();
    }
  }
  EXPECT_GT(fast_runs, 1000u);  // about 1300 of the 10000 replays
}

TEST(ParseCache, ItKeepsAtMostItsBoundsWhateverItIsFed) {
  ParseCache::SetEnabled(true);
  FakeValuesThread thread;
  ParseCache& cache = *ParseCache::ForThisThread();
  cache.Clear();
  PooledLexer lexer;
  for (int i = 0; i < 100000; ++i) {
    lexer->Parse(("1 + " + std::to_string(i)).c_str());
    ASSERT_EQ(lexer->GetResult().GetNumber(), 1 + i);
  }
  EXPECT_EQ(cache.GetCount(), ParseCache::kMostPrograms);
  EXPECT_LE(cache.GetBytes(), ParseCache::kMostBytes);
  // The most recent texts are kept, the oldest went.
  lexer->Parse("1 + 99999");
  EXPECT_EQ(cache.GetCount(), ParseCache::kMostPrograms);

  // Large programs: the byte bound holds before the count does.
  for (int i = 0; i < 300; ++i) {
    std::string text = "[";
    for (int j = 0; j < 400; ++j) text += std::to_string(i) + ",";
    lexer->Parse((text + "0]").c_str());
  }
  EXPECT_LE(cache.GetBytes(), ParseCache::kMostBytes);
  EXPECT_LT(cache.GetCount(), ParseCache::kMostPrograms);

  // A text beyond the longest kept is parsed, not kept.
  cache.Clear();
  lexer->Parse(("1" + std::string(ParseCache::kLongestText, ' ')).c_str());
  EXPECT_EQ(lexer->GetResult().GetNumber(), 1);
  EXPECT_EQ(cache.GetCount(), 0u);
}

// A program of `text` kept in `cache` (not compiled: the cache only keeps it).
ProgramRef KeepProgram(ParseCache& cache, const std::string& text) {
  const ProgramRef program = ProgramRef::New(text);
  cache.Insert(program);
  return program;
}

TEST(ParseCache, TheLeastRecentlyUsedGoesFirstAndEveryKeptTextIsFound) {
  ParseCache cache;
  std::vector<ProgramRef> first;
  for (size_t i = 0; i < ParseCache::kMostPrograms; ++i) first.push_back(KeepProgram(cache, "t" + std::to_string(i)));
  EXPECT_EQ(cache.Find("t0").get(), first[0].get());  // now the most recent
  KeepProgram(cache, "new");
  EXPECT_EQ(cache.GetCount(), ParseCache::kMostPrograms);
  EXPECT_TRUE(cache.Find("t0"));
  EXPECT_FALSE(cache.Find("t1"));  // the least recently used went
  EXPECT_TRUE(cache.Find("t2"));
  // Keeping a text kept already changes nothing.
  const ProgramRef again = ProgramRef::New("t2");
  cache.Insert(again);
  EXPECT_NE(cache.Find("t2").get(), again.get());
  EXPECT_EQ(cache.GetCount(), ParseCache::kMostPrograms);

  // Texts of every length come and go, some looked up in between: the
  // newest are all found, by the program that was kept for them, and none
  // that went.
  std::vector<std::string> texts;
  std::vector<ProgramRef> kept;
  for (size_t i = 0; i < 3 * ParseCache::kMostPrograms; ++i) {
    texts.push_back(std::string(i % 40, 'x') + std::to_string(i));
    kept.push_back(KeepProgram(cache, texts.back()));
    if (i % 7 == 0) {
      const ProgramRef earlier = cache.Find(texts[i / 2]);
      if (earlier || i < ParseCache::kMostPrograms) {
        EXPECT_EQ(earlier.get(), kept[i / 2].get()) << i;
      }
    }
  }
  size_t found = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    const ProgramRef program = cache.Find(texts[i]);
    if (program) {
      EXPECT_EQ(program.get(), kept[i].get()) << texts[i];
      ++found;
    }
  }
  EXPECT_EQ(found, ParseCache::kMostPrograms);
  EXPECT_EQ(cache.GetCount(), ParseCache::kMostPrograms);
  for (size_t i = texts.size() - ParseCache::kMostPrograms / 2; i < texts.size(); ++i) EXPECT_TRUE(cache.Find(texts[i]));
  cache.Clear();
  EXPECT_EQ(cache.GetCount(), 0u);
  EXPECT_EQ(cache.GetBytes(), 0u);
  EXPECT_FALSE(cache.Find(texts.back()));
}

// A text found by its pointer is the text as it reads now, whatever the
// caller did with its buffer or the cache with the program since.
TEST(ParseCache, FindingByPointerSeesTheTextAsItReadsNow) {
  struct Case {
    const char* name;
    const char* first;      // the buffer's text when found first
    const char* later;      // the buffer's text when looked up again
    const char* expected;   // the kept text found then; null for none
  };
  // Texts of every length: the shortest are compared in another way.
  const Case cases[] = {
      {"unchanged", "a + 1", "a + 1", "a + 1"},
      {"another kept text", "a + 1", "b", "b"},
      {"shortened to a prefix", "a + 1", "a +", nullptr},
      {"shortened to a kept prefix", "a + 1", "a", "a"},
      {"lengthened", "a + 1", "a + 12", nullptr},
      {"emptied", "a + 1", "", nullptr},
      {"same length, other text", "a + 1", "a + 2", nullptr},
      {"long, unchanged", "total + 1000", "total + 1000", "total + 1000"},
      {"long, shortened to a prefix", "total + 1000", "total + 100", nullptr},
      {"long, shortened to a kept prefix", "total + 1000", "a", "a"},
      {"long, lengthened", "total + 1000", "total + 10000", nullptr},
      {"long, same length, other text at the end", "total + 1000", "total + 1001", nullptr},
      {"long, same length, other text at the start", "total + 1000", "xotal + 1000", nullptr},
      {"long, emptied", "total + 1000", "", nullptr},
      {"short, unchanged", "a", "a", "a"},
      {"short, lengthened to a kept text", "a", "a + 1", "a + 1"},
      {"short, lengthened", "a", "ab", nullptr},
      {"short, same length, other text", "a", "c", nullptr},
      {"short, emptied", "a", "", nullptr},
  };
  for (const Case& c : cases) {
    ParseCache cache;
    for (const char* text : {"a + 1", "total + 1000", "b", "a"}) KeepProgram(cache, text);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s", c.first);
    ASSERT_EQ(cache.FindCString(buffer).get(), cache.Find(c.first).get()) << c.name;
    ASSERT_EQ(cache.FindCString(buffer).get(), cache.Find(c.first).get()) << c.name;  // by its pointer now
    std::snprintf(buffer, sizeof buffer, "%s", c.later);
    const ProgramRef found = cache.FindCString(buffer);
    EXPECT_EQ(found.get(), c.expected ? cache.Find(c.expected).get() : nullptr) << c.name;
    if (found) {
      EXPECT_EQ(found->GetText(), c.expected) << c.name;
    }
  }

  // A program that goes is no longer found by any pointer that found it.
  ParseCache cache;
  KeepProgram(cache, "x");
  char first[] = "x";
  char second[] = "x";
  EXPECT_TRUE(cache.FindCString(first));
  EXPECT_TRUE(cache.FindCString(second));
  EXPECT_TRUE(cache.FindCString(first));
  for (size_t i = 0; i < ParseCache::kMostPrograms; ++i) KeepProgram(cache, "y" + std::to_string(i));
  EXPECT_FALSE(cache.FindCString(first));
  EXPECT_FALSE(cache.FindCString(second));
  const ProgramRef kept_again = KeepProgram(cache, "x");
  EXPECT_EQ(cache.FindCString(first).get(), kept_again.get());
  cache.Clear();
  EXPECT_FALSE(cache.FindCString(first));
  // Beyond the longest text kept: never found.
  const std::string longest(ParseCache::kLongestText + 1, '1');
  KeepProgram(cache, longest);
  EXPECT_FALSE(cache.FindCString(longest.c_str()));
  EXPECT_EQ(cache.GetCount(), 0u);
}

TEST(ParseCache, AFunctionThatFloodsTheCacheDoesNotDisturbTheReplayThatCalledIt) {
  ParseCache::SetEnabled(true);
  FakeValuesThread thread;
  const refptr<GScope> scope = new GScope("var");
  thread.request->GetScopeStack().PushScope(scope.get());
  FakeFunctionRegistry registry;
  // Evaluates more texts than the cache keeps, so the caller's goes.
  registry.Register("flood", "flood()", [](ZenItem& result, ZenItem&) {
    for (size_t i = 0; i <= ParseCache::kMostPrograms; ++i) {
      PooledLexer nested;
      nested->Parse(("2 * " + std::to_string(i)).c_str());
    }
    result.SetNumber(1, 0);
    return true;
  });
  for (int round = 0; round < 2; ++round) {
    PooledLexer lexer;
    lexer->Parse("x = 40, y = flood() + 1, x + y");
    EXPECT_EQ(lexer->GetError(), nullptr);
    EXPECT_EQ(lexer->GetResult().GetNumber(), 42);
  }
}

// A replayed lookup that kept where it found its variable finds what a parse
// finds after every change of the scopes between two replays.
TEST(ParseCache, ReplayedLookupsFollowEveryChangeOfTheScopes) {
  FakeValuesThread thread;
  ScopeStack& stack = thread.request->GetScopeStack();
  const refptr<GScope> outer = new GScope("outer");
  stack.PushScope(outer.get());
  const auto set = [&stack](const char* name, double number) {
    ZenItem value(number, 0);
    stack.SetVariable(name, &value, false);
  };
  const auto outcome = [](const char* text) {
    PooledLexer lexer;
    lexer->Parse(text);
    return Serial(lexer->GetResult()) + (lexer->GetError() ? " " + lexer->GetError()->GetCode().str() : "");
  };
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"first", [&] { set("x", 1); }},
      {"new value", [&] { set("x", 2); }},
      {"another variable", [&] { set("y", 3); }},
      {"removed", [&] { stack.DeleteVariable("x", false, 0); }},
      {"set again", [&] { set("x", 4); }},
      {"scope pushed", [&] { stack.PushScope(new GScope("inner", nullptr, true)); }},
      {"set inside", [&] { set("x", 5); }},
      {"scope popped", [&] { stack.PopScope(); }},
      {"scope replaced", [&] { stack.ReplaceScope(0, new GScope("other")); }},
  };
  for (const auto& [step, change] : steps) {
    change();
    for (const char* text : {"x", "x + 1", "(nostrict) x", "y = x, y"}) {
      ParseCache::SetEnabled(false);
      const std::string parsed = outcome(text);
      ParseCache::SetEnabled(true);
      EXPECT_EQ(outcome(text), parsed) << step << ": " << text;
    }
  }
}

// Every parse is timed when the log asks, replays included.
TEST(ParseCache, ReplaysAreTimedAsParsesAre) {
  RecordingLog log;
  ParseCache::SetEnabled(true);
  FakeValuesThread thread;
  PooledLexer lexer;
  for (int i = 0; i < 3; ++i) lexer->Parse("1 + 2");
  EXPECT_EQ(log.texts, std::vector<std::string>(3, "1 + 2"));
}

TEST(ParseCache, TheSwitchTurnsItOffForEveryThread) {
  ParseCache::SetEnabled(false);
  EXPECT_EQ(ParseCache::ForThisThread(), nullptr);
  std::thread([] { EXPECT_EQ(ParseCache::ForThisThread(), nullptr); }).join();
  ParseCache::SetEnabled(true);
  EXPECT_NE(ParseCache::ForThisThread(), nullptr);
}

TEST(ParseCache, EachThreadHasItsOwnAndTheyRunTogether) {
  ParseCache::SetEnabled(true);
  constexpr int kThreads = 8;
  // No thread object goes (and with it the installed lookup) before all are done.
  std::barrier done(kThreads);
  std::vector<std::string> failures(kThreads);
  std::vector<ParseCache*> caches(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      {
        FakeValuesThread thread;
        const refptr<GScope> scope = new GScope("var");
        thread.request->GetScopeStack().PushScope(scope.get());
        caches[t] = ParseCache::ForThisThread();
        for (int round = 0; round < 200; ++round) {
          PooledLexer lexer;
          lexer->Parse("n += 1, s = (string) n + 'x', r = ~/x(\\d+)/, [n, s, r]");
          lexer->Parse("n");
          if (lexer->GetResult().GetNumber() != round + 1) failures[t] = "wrong count";
        }
        done.arrive_and_wait();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], "") << t;
    for (int other = 0; other < t; ++other) EXPECT_NE(caches[t], caches[other]);
  }
}

}  // namespace
