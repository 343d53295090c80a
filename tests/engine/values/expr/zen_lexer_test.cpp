// The driver around a parse: the highlighted error text, spans clamped into
// the text, the thread's current line, the timed parse and the exceptions
// that pass through.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/expr/parse_cache.h"
#include "tests/engine/values/expr/expr_fixture.h"
#include "tests/engine/values/expr/recording_expression_log.h"
#include "tests/fakes/raised_error.h"

namespace {

constexpr const char* kOpen = " <font color=\"red\"><b><u> ";
constexpr const char* kClose = " </u></b></font> ";

TEST_F(ExpressionTest, TheDebugTextMarksTheFaultyTokenEscapedWithItsLineFeedsKept) {
  const Outcome outcome = Eval("a <\nb c");
  EXPECT_EQ(outcome.error, "parse error, expected end of expression");
  EXPECT_EQ(outcome.debug, std::string("Expression at :\na &lt;\nb ") + kOpen + "c" + kClose + "\n");
}

TEST_F(ExpressionTest, AnEvaluationErrorMarksTheOperandsSpan) {
  const Outcome outcome = Eval("1 + (2 / 0) + 3");
  EXPECT_EQ(outcome.error, "Division by zero");
  EXPECT_EQ(outcome.debug, std::string("Expression at :\n1 + (") + kOpen + "2 / 0" + kClose + ") + 3\n");
}

TEST_F(ExpressionTest, SpansAreClampedIntoTheText) {
  ZenLexer lexer("0123456789abcdef");
  lexer.Reset();
  refptr<GErrMsg> error = new GErrMsg('S', 4);
  lexer.SetError(error.get(), 10, 5);
  EXPECT_EQ(error->GetDebugInfo().str(), std::string("Expression at :\n0123456789") + kOpen + kClose + "abcdef\n");
  error = new GErrMsg('S', 4);
  lexer.SetError(error.get(), 40, 50);
  EXPECT_EQ(error->GetDebugInfo().str(), std::string("Expression at :\n0123456789abcdef") + kOpen + kClose + "\n");
}

TEST_F(ExpressionTest, ALongTextIsHighlightedInsideItsBounds) {
  const std::string blanks(40000, ' ');
  // A syntax error marks the current token, counted in full.
  Outcome outcome = Eval("1 +" + blanks + "+ )");
  EXPECT_EQ(outcome.error, "parse error");
  EXPECT_EQ(outcome.debug, "Expression at :\n1 +" + blanks + "+ " + kOpen + ")" + kClose + "\n");
  // An evaluation error marks the value's span, saturated at the last offset
  // the value can hold.
  const std::string text = "1 +" + blanks + "(1 / 0)";
  outcome = Eval(text);
  EXPECT_EQ(outcome.error, "Division by zero");
  EXPECT_EQ(outcome.debug, "Expression at :\n" + text.substr(0, 32767) + kOpen + kClose + text.substr(32767) + "\n");
}

// The error text shows the text parsed, though a function the expression
// calls overwrites the caller's copy of it, or floods the cache so that the
// text's compiled form goes while it is replayed.
TEST_F(ExpressionTest, TheErrorTextShowsTheTextParsedWhateverTheFunctionsItCallsDo) {
  std::string text;
  registry_.Register("scribble", "scribble()", [&text](ZenItem& result, ZenItem&) {
    std::fill(text.begin(), text.end(), '#');
    result.SetNumber(1, 0);
    return true;
  });
  registry_.Register("flood", "flood()", [](ZenItem& result, ZenItem&) {
    for (size_t i = 0; i <= ParseCache::kMostPrograms; ++i) {
      PooledLexer nested;
      nested->Parse(("3 * " + std::to_string(i)).c_str());
    }
    result.SetNumber(1, 0);
    return true;
  });
  for (const std::string original : {"scribble() + (1 / 0)", "flood() + (1 / 0)"}) {
    const std::string before = original.substr(0, original.find("1 / 0"));
    for (const char* way : {"parsed", "compiled", "replayed"}) {
      SCOPED_TRACE(original + " " + way);
      ParseCache::SetEnabled(std::string(way) != "parsed");
      if (std::string(way) == "compiled") ParseCache::ForThisThread()->Clear();
      text = original;
      const Outcome outcome = Eval(text);
      EXPECT_EQ(outcome.error, "Division by zero");
      EXPECT_EQ(outcome.debug, "Expression at :\n" + before + kOpen + "1 / 0" + kClose + ")\n");
    }
  }
  ParseCache::SetEnabled(true);
}

TEST_F(ExpressionTest, AnErrorMovesTheThreadsLineOnByTheLinesBeforeIt) {
  thread_.line = 10;
  EXPECT_EQ(Eval("1 +\n// two\n+ )").error, "parse error");
  EXPECT_EQ(thread_.line, 12);
  EXPECT_EQ(Eval("1").error, "");
  EXPECT_EQ(thread_.line, 12);
}

TEST_F(ExpressionTest, ValuesCarryTheLineTheyStandOn) {
  PooledLexer lexer;
  lexer->Parse("1 // note\n+ 1\n+ 2");
  EXPECT_EQ(lexer->GetError(), nullptr);
  EXPECT_EQ(zenop::GetSourceLine(lexer->GetResult()), 0);
  lexer->Parse("\n\n 1");
  EXPECT_EQ(zenop::GetSourceLine(lexer->GetResult()), 2);
}

// The result as callers read it: in place (type, number, bool, precision,
// span), then as a value, and copied; the same for a replayed text.
TEST_F(ExpressionTest, TheResultReadsTheSameInPlaceAsAValueAndCopied) {
  struct Case {
    const char* text;
    int type;
    double number;
    bool boolean;
    int precision;
    int start, end;
    const char* shown;
  };
  const Case cases[] = {
      {"1", ZEN_NUMBER, 1, true, 0, 0, 1, "number:1"},
      {" 2.50 ", ZEN_NUMBER, 2.5, true, 2, 1, 5, "number:2.50"},
      {"1 + 2 * 3", ZEN_NUMBER, 7, true, 0, 0, 9, "number:7"},
      {"0 - 0", ZEN_NUMBER, 0, false, 0, 0, 5, "number:0"},
      {"1 < 2", ZEN_BOOL, 1, true, 0, 0, 5, "bool:true"},
      {"!true", ZEN_BOOL, 0, false, 0, 1, 5, "bool:false"},  // the operand's span
      {"'x' + 'y'", ZEN_STRING, 0, true, 0, 0, 9, "string:xy"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& row : cases) {
      SCOPED_TRACE(row.text);
      PooledLexer lexer;
      lexer->Parse(row.text);
      ASSERT_EQ(lexer->GetError(), nullptr);
      const ZenItem& result = lexer->GetResult();
      EXPECT_EQ(result.GetType(), row.type);
      EXPECT_EQ(result.GetNumber(), row.number);
      EXPECT_EQ(result.GetBool(), row.boolean);
      EXPECT_EQ(result.GetPrecision(), row.precision);
      EXPECT_EQ(result.GetSourceStart(), row.start);
      EXPECT_EQ(result.GetSourceEnd(), row.end);
      EXPECT_EQ(operand::Show(result), row.shown);
      const ZenItem copy(result);
      EXPECT_EQ(operand::Show(copy), row.shown);
      EXPECT_EQ(copy.GetSourceEnd(), row.end);
    }
  }
}

// A result someone still holds is left to them: the next parse and the
// driver's end do not touch it.
TEST_F(ExpressionTest, AResultHeldOnToOutlivesTheNextParseAndTheDriver) {
  refptr<ZenItem> first, second;
  {
    PooledLexer lexer;
    lexer->Parse("2.50 * 2");
    first = &lexer->GetResult();
    lexer->Parse("1 < 2");
    EXPECT_EQ(operand::Show(lexer->GetResult()), "bool:true");
    second = &lexer->GetResult();
    lexer->Parse("3");
    EXPECT_EQ(operand::Show(lexer->GetResult()), "number:3");
  }
  EXPECT_EQ(operand::Show(*first), "number:5.00");
  EXPECT_EQ(operand::Show(*second), "bool:true");
  // Each is a value of its own now: a copy shares it.
  const ZenItem copy(*first);
  EXPECT_EQ(copy.GetValue(), first->GetValue());
}

TEST_F(ExpressionTest, ATimedParseIsLoggedWithItsText) {
  RecordingLog log;
  EXPECT_EQ(Eval("1 + 2").value, "number:3");
  log.timing = false;
  EXPECT_EQ(Eval("3").value, "number:3");
  EXPECT_EQ(log.texts, std::vector<std::string>{"1 + 2"});
}

TEST_F(ExpressionTest, AnEngineExceptionGetsTheExpressionOnce) {
  registry_.Register("fatal", "fatal()", [](ZenItem&, ZenItem&) -> bool {
    throw new GFatalExc(new GErrMsg('W', 1), false);
  });
  // A function that evaluates an expression of its own.
  registry_.Register("nested", "nested()", [this](ZenItem&, ZenItem&) -> bool {
    Eval("fatal()");
    return true;
  });
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { Eval("1 + fatal()"); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetDebugInfo().str(), "Expression:\n1 + fatal()\n");
  raised = CatchRaised([&] { Eval("nested()"); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetDebugInfo().str(), "Expression:\nfatal()\n");
}

TEST_F(ExpressionTest, AStdExceptionPassesThroughAndTheDriverIsNotReused) {
  registry_.Register("boom", "boom()", [](ZenItem&, ZenItem&) -> bool { throw std::runtime_error("boom"); });
  EXPECT_EQ(Eval("1").value, "number:1");
  const LexerPool& pool = LexerPool::ForThisThread();
  const int idle = pool.IdleCount();
  ASSERT_GE(idle, 1);
  EXPECT_THROW(Eval("boom()"), std::runtime_error);
  // The driver of the failed parse was deleted, not given back.
  EXPECT_EQ(pool.IdleCount(), idle - 1);
}

// Only a driver whose parse an exception left midway is dropped: a parse
// that caught the exception of a nested one finishes and its driver goes
// back, and so does a finished parse's driver when its caller's scope ends
// by an exception of its own.
TEST_F(ExpressionTest, OnlyADriverAnExceptionLeftMidParseIsNotReused) {
  registry_.Register("fatal", "fatal()", [](ZenItem&, ZenItem&) -> bool {
    throw new GFatalExc(new GErrMsg('W', 1), false);
  });
  registry_.Register("caught", "caught()", [](ZenItem& result, ZenItem&) {
    const std::unique_ptr<GFatalExc> raised = CatchRaised([] {
      PooledLexer nested;
      nested->Parse("fatal()");
    });
    EXPECT_NE(raised, nullptr);
    result.SetNumber(1, 0);
    return true;
  });
  EXPECT_EQ(Eval("1").value, "number:1");
  const LexerPool& pool = LexerPool::ForThisThread();
  const int idle = pool.IdleCount();
  ASSERT_GE(idle, 1);
  ZenLexer* const pooled = TakeLexer();
  ReturnLexer(pooled);

  EXPECT_EQ(Eval("caught() + 1").value, "number:2");
  EXPECT_EQ(pool.IdleCount(), idle);  // the nested driver went, the caller's is back
  EXPECT_THROW(
      {
        PooledLexer lexer;
        lexer->Parse("2");
        EXPECT_FALSE(lexer->IsMidParse());
        throw std::runtime_error("after the parse");
      },
      std::runtime_error);
  EXPECT_EQ(pool.IdleCount(), idle);
  ZenLexer* const again = TakeLexer();
  EXPECT_EQ(again, pooled);  // the same driver all along
  ReturnLexer(again);

  EXPECT_NE(CatchRaised([&] { Eval("1 + fatal()"); }), nullptr);
  EXPECT_EQ(pool.IdleCount(), idle - 1);

  // A driver used on its own says so, and a later parse that returns clears it.
  ZenLexer lexer;
  EXPECT_FALSE(lexer.IsMidParse());
  EXPECT_NE(CatchRaised([&] { lexer.Parse("fatal()"); }), nullptr);
  EXPECT_TRUE(lexer.IsMidParse());
  lexer.Parse("3");
  EXPECT_FALSE(lexer.IsMidParse());
  EXPECT_EQ(operand::Show(lexer.GetResult()), "number:3");
}

// A driver starts every parse afresh, whatever its last parse left: the
// scanner's buffer, markers of a call or cast cut off by a syntax error,
// registers, an error, a result; parsed or replayed, with the cache on or off.
TEST_F(ExpressionTest, AReusedDriverGivesWhatAFreshOneGives) {
  const char* const before[] = {
      "exists(app::a",       "(nostrict) (app::a",  "1 +",         "'abc' + 1",         "app::missing",
      "a = 1, b = a + 1",    "exists(app::a) ? 1",  "1 / 0",       "0x1FFFFFFFFFFFFFFFF", "2",
      "f(1,\n2)",  // the call fails where the fast form makes it, after a line feed
  };
  const char* const after[] = {"app::a", "a + 1", "exists(app::a)", "1", "'x' + 1", "(strict) app::a", "'x'\n+\n1"};
  const auto outcome = [this](ZenLexer& lexer, const char* text) {
    thread_.line = 0;
    lexer.Parse(text);
    const GErrMsg* error = lexer.GetError().get();
    return operand::Show(lexer.GetResult()) + " | " + ErrorText(error) + " | " +
           (error ? error->GetDebugInfo().str() : "") + " | " + std::to_string(lexer.GetStrictness()) + " | line " +
           std::to_string(thread_.line);
  };
  for (const bool cached : {false, true}) {
    ParseCache::SetEnabled(cached);
    for (const char* earlier : before) {
      for (const char* text : after) {
        ZenLexer reused;
        outcome(reused, earlier);
        outcome(reused, earlier);  // compiled, then replayed
        ZenLexer fresh;
        EXPECT_EQ(outcome(reused, text), outcome(fresh, text)) << earlier << " then " << text << (cached ? " cached" : "");
      }
    }
  }
  ParseCache::SetEnabled(true);
}

TEST(LexerPool, KeepsSixteenIdleDriversAndHandsOutTheLastGivenBack) {
  LexerPool pool;
  std::vector<ZenLexer*> taken;
  for (int i = 0; i < 17; ++i) taken.push_back(pool.Get());
  for (ZenLexer* lexer : taken) pool.Release(lexer);  // the 17th is deleted
  EXPECT_EQ(pool.IdleCount(), 16);
  ZenLexer* first = pool.Get();
  ZenLexer* second = pool.Get();
  EXPECT_EQ(first, taken[15]);
  EXPECT_EQ(second, taken[14]);
  EXPECT_EQ(pool.IdleCount(), 14);
  pool.Release(second);
  EXPECT_EQ(pool.Get(), second);
  pool.Release(second);
  pool.Release(first);  // the pool deletes what it holds
}

// Each thread has a pool of its own, with or without a thread object, and
// its idle drivers go with the thread.
TEST(LexerPool, EachThreadTakesFromItsOwnPool) {
  ZenLexer* const mine = TakeLexer();
  ReturnLexer(mine);
  const int idle = LexerPool::ForThisThread().IdleCount();
  std::thread([mine] {
    EXPECT_EQ(LexerPool::ForThisThread().IdleCount(), 0);
    PooledLexer first;
    EXPECT_NE(&*first, mine);
    first->Parse("1 + 1");
    ZenLexer* const kept = &*first;
    {
      PooledLexer second;  // the first is still taken
      EXPECT_NE(&*second, kept);
    }
    EXPECT_EQ(LexerPool::ForThisThread().IdleCount(), 1);
    EXPECT_EQ(operand::Show(first->GetResult()), "number:2");
  }).join();
  EXPECT_EQ(LexerPool::ForThisThread().IdleCount(), idle);
  EXPECT_EQ(TakeLexer(), mine);
  ReturnLexer(mine);
}

}  // namespace
