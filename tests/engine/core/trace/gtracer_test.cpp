/*
 * Drives a tracer through nested scopes and compares the files it leaves, character by character.
 * A scope's constructor and destructor write the entry and exit lines; the outermost one opens a
 * .trc file and, on ending, renames it to .old, .err or a requested name. Options, log directory
 * and clock come from a fake environment that the tests change between or within scopes. Further
 * tests overwrite fields, nest too deeply, and look in from other threads. Each tracer is let go
 * with Release, which must come after the last use of its pointer.
 */
#include "engine/core/trace/gtracer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/trace/gtrace_module.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "tests/engine/core/trace/trace_test_fixture.h"

namespace {

// Prints one line of each kind and lets 2 ms pass, so the option bits decide what shows and every
// duration is known. The optional error comes last, when all other lines are written.
void RunB(GTracer* tracer, FakeClock& clock, bool throws) {
  GTraceModule b(tracer, "B::Step");
  b.Printf("step %d", 7);
  tracer->WriteLine("a line");
  clock.AdvanceMs(2);
  if (throws) throw new GFatalExc(new GErrMsg('W', 1, nullptr, "test:1"));
}

void RunA(GTracer* tracer, FakeClock& clock, bool throws) {
  // The argument text is given separately from the name because it appears only when its option
  // bit is set.
  GTraceModule a(tracer, "A::Run", "x=%d", 1);
  RunB(tracer, clock, throws);
}

// A calls B; with `throws` an error raised in B passes through both.
void Call(GTracer* tracer, FakeClock& clock, bool throws = false) {
  // The error is caught outside both scopes, so each of their destructors runs while it is in
  // flight. It is thrown as a pointer and is deleted here.
  try {
    RunA(tracer, clock, throws);
  } catch (GFatalExc* raised) {
    delete raised;
  }
}

using GTracerTest = TraceTest;

TEST_F(GTracerTest, LineShapesFollowTheOptionBits) {
  // The rows show the bits one by one: 0x0001 writes entry and exit lines, 0x0002 adds arguments,
  // 0x0004 the Printf lines, 0x0008 the WriteLine lines, and 0x0100 the elapsed milliseconds and
  // durations. So 0x0105 has times and "step 7" but no "(x=1)". Option 0x1000 alone leaves a file
  // without lines.
  const struct {
    int32_t options;
    bool throws;
    const char* lines;  // null: no file at all
  } cases[] = {
      {0, false, nullptr},
      {0x0001, false, "+A::Run\n +B::Step\n -B::Step\n-A::Run\n"},
      {0x0001, true,
       "+A::Run\n +B::Step\n -B::Step -- Throwing GFatalExc(W001)\n-A::Run -- Throwing GFatalExc(W001)\n"},
      {0x0003, false, "+A::Run(x=1)\n +B::Step\n -B::Step\n-A::Run\n"},
      {0x0103, false,
       "   0:+A::Run(x=1)\n   0: +B::Step\n   2: -B::Step - duration 2.00 ms\n   2:-A::Run - duration 2.00 ms\n"},
      {0x0103, true,
       "   0:+A::Run(x=1)\n   0: +B::Step\n   2: -B::Step - duration 2.00 ms -- Throwing GFatalExc(W001)\n"
       "   2:-A::Run - duration 2.00 ms -- Throwing GFatalExc(W001)\n"},
      {0x0105, false,
       "   0:+A::Run\n   0: +B::Step\n   0:  step 7\n   2: -B::Step - duration 2.00 ms\n"
       "   2:-A::Run - duration 2.00 ms\n"},
      {0x0007, false, "+A::Run(x=1)\n +B::Step\n  step 7\n -B::Step\n-A::Run\n"},
      {0x0009, false, "+A::Run\n +B::Step\n  a line\n -B::Step\n-A::Run\n"},
      {0x1000, false, ""},
      {0x1000, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "options " << std::hex << c.options << (c.throws ? " throwing" : ""));
    GTracer* tracer = NewTracer(c.options);
    Call(tracer, clock_, c.throws);
    EXPECT_FALSE(Exists(TraceName(0, "trc")));
    if (c.lines) {
      EXPECT_EQ(Read(TraceName(0, "old")), c.lines);
    } else {
      EXPECT_FALSE(Exists(TraceName(0, "old")));
    }
    EXPECT_EQ(tracer->GetLevel(), 0);
    tracer->Release();
    // Every round makes a new tracer that starts at digit 0 again, so the file is removed lest the
    // next row read this one's result.
    unlink(Path(TraceName(0, "old")).c_str());
  }
}

TEST_F(GTracerTest, EachOutermostCallWritesTheNextDigitWhileItRuns) {
  GTracer* tracer = NewTracer(0x0001);
  // Twelve calls go once round the ten digits: calls 10 and 11 use 0 and 1 again and replace the
  // files that were there.
  for (int digit = 0; digit < 12; ++digit) {
    // The name is known before the file exists; only the scope below creates it.
    EXPECT_EQ(tracer->GetFileName().str(), Path(TraceName(digit % 10, "trc")));
    {
      GTraceModule scope(tracer, "A::Run");
      EXPECT_TRUE(Exists(TraceName(digit % 10, "trc")));
    }
    EXPECT_FALSE(Exists(TraceName(digit % 10, "trc")));
    EXPECT_EQ(Read(TraceName(digit % 10, "old")), "+A::Run\n-A::Run\n");
  }
  // Going, the tracer removes the old trace of the digit it would write next.
  tracer->Release();
  // After twelve calls the next digit is 2, so its file from the third call goes. Digit 1, the
  // last one written, stays.
  EXPECT_FALSE(Exists(TraceName(2, "old")));
  EXPECT_TRUE(Exists(TraceName(1, "old")));
}

TEST_F(GTracerTest, ATracedErrorEndsTheFileAsErrForThatCallOnly) {
  GTracer* tracer = NewTracer(0x0001);
  {
    GTraceModule scope(tracer, "A::Run");
    // The mark belongs to the trace being written. This call ends as digit 0 with .err, and the
    // next one, on digit 1, as .old again.
    tracer->MarkError();
  }
  Call(tracer, clock_);
  EXPECT_TRUE(Exists(TraceName(0, "err")));
  EXPECT_FALSE(Exists(TraceName(0, "old")));
  EXPECT_TRUE(Exists(TraceName(1, "old")));
  tracer->Release();
}

TEST_F(GTracerTest, ATargetThatCannotBeReplacedGetsANumberedName) {
  // A file cannot be renamed onto a directory, so this one and "_0(1).old" below force the search
  // on to the next number. At "_0(2).old" it meets a plain file, which can be replaced.
  ASSERT_EQ(mkdir(Path(TraceName(0, "old")).c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Path("tmp_" + ThreadHex() + "_0(1).old").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Path("kept").c_str(), 0700), 0);
  std::ofstream(Path("tmp_" + ThreadHex() + "_0(2).old")) << "an older trace";
  GTracer* tracer = NewTracer(0x0001);
  Call(tracer, clock_);
  // The file in the way is replaced; the directories are not.
  EXPECT_EQ(Read("tmp_" + ThreadHex() + "_0(2).old"), "+A::Run\n +B::Step\n -B::Step\n-A::Run\n");

  // A name without extension takes ".txt" for its numbered forms.
  tracer->Rename("kept");
  Call(tracer, clock_);
  EXPECT_EQ(Read("kept(1).txt"), "+A::Run\n +B::Step\n -B::Step\n-A::Run\n");
  tracer->Release();
}

TEST_F(GTracerTest, RenameMovesTheFinishedTraceWithinTheLogDirectoryOnly) {
  GTracer* tracer = NewTracer(0x0001);
  {
    GTraceModule scope(tracer, "A::Run");
    // Renaming while the scope is open does not move the file yet; the name is used when the
    // outermost scope ends.
    tracer->Rename("x.log");
  }
  EXPECT_EQ(Read("x.log"), "+A::Run\n-A::Run\n");
  EXPECT_FALSE(Exists(TraceName(0, "old")));

  // The name asked for holds for one call; a later null drops it.
  {
    GTraceModule scope(tracer, "A::Run");
    tracer->Rename("y.log");
    tracer->Rename(nullptr);
  }
  EXPECT_FALSE(Exists("y.log"));
  EXPECT_TRUE(Exists(TraceName(1, "old")));

  // Separators of both kinds, a drive prefix and the two dot names are refused, so a trace cannot
  // be moved out of the log directory by its name.
  for (const char* name : {"../x", "a/b", "/etc/x", "\\x", "a\\..\\b", "C:x", "..", "."}) {
    SCOPED_TRACE(name);
    // Each refused name gets a scope of its own. The two calls above used digits 0 and 1, so the
    // eight names take 2 to 9.
    GTraceModule scope(tracer, "A::Run");
    try {
      tracer->Rename(name);
      ADD_FAILURE() << "accepted";
    } catch (GFatalExc* raised) {
      std::unique_ptr<GFatalExc> owned(raised);
      EXPECT_EQ(ExceptionClassName(*raised), "GFuncExc");
      EXPECT_EQ(raised->GetError()->GetCode(), "S033");
      EXPECT_EQ(Attribute(*raised, "abspath"), name);
    }
  }
  // The last of the eight traces ended normally under its own digit: a refused name is not used,
  // and the error caught inside the scope does not turn the file into .err.
  EXPECT_TRUE(Exists(TraceName(9, "old")));
  tracer->Release();
}

TEST_F(GTracerTest, DepthLimitRaisesOnceAndTheFileEndsAsErr) {
  GTracer* tracer = NewTracer(0x0001);
  std::vector<std::string> raised;
  // The function calls itself with its scope still open. Starting at 1 it opens 127 levels, so the
  // scope tried in the innermost call is the 128th.
  std::function<void(int)> nest = [&](int level) {
    GTraceModule scope(tracer, "Deep::Nest");
    if (level < GTracer::kMaxDepth - 1) return nest(level + 1);
    // Two attempts at the same depth: the first raises W013, the second goes through without an
    // error, so code that handles the error is not stopped again.
    for (int i = 0; i < 2; ++i) {
      try {
        GTraceModule limit(tracer, "Deep::Limit");
      } catch (GFatalExc* error) {
        std::unique_ptr<GFatalExc> owned(error);
        raised.push_back(error->GetError()->GetCode().str() + " limit " +
                         Attribute(*error, "limit"));
      }
    }
  };
  nest(1);
  // Exactly one entry proves both that the limit was reported and that it was reported once.
  EXPECT_EQ(raised, std::vector<std::string>{"W013 limit 128"});
  EXPECT_EQ(tracer->GetLevel(), 0);
  // The error was caught within the scopes, yet the file ends as .err, unlike the refused names
  // above.
  const std::string trace = Read(TraceName(0, "err"));
  const std::string indent(GTracer::kMaxDepth - 1, ' ');
  EXPECT_NE(trace.find("\n" + indent + "+Deep::Limit\n" + indent + "-Deep::Limit -- Throwing GFatalExc(W013)\n" +
                       indent + "+Deep::Limit\n" + indent + "-Deep::Limit\n"),
            std::string::npos);
  tracer->Release();
}

TEST_F(GTracerTest, WithoutLogDirectoryNothingIsWrittenWhateverTheOptions) {
  environment_.log_directory = GStr();
  // Many bits are set, including those that write lines, to show that the missing directory
  // outweighs them.
  GTracer* tracer = NewTracer(0x1FFF);
  EXPECT_EQ(tracer->GetFileName(), "");
  Call(tracer, clock_, true);
  tracer->Release();
  EXPECT_EQ(ReadDirectoryNames(), std::vector<std::string>{"errors.log"});
}

// The thread of the start-up is attached before the settings tell the log
// directory: its tracer takes the directory and the options when its next
// outermost scope begins, not in the middle of one.
TEST_F(GTracerTest, ALogDirectoryKnownLaterIsTakenAtTheNextOutermostScope) {
  environment_.log_directory = GStr();
  GTracer* tracer = NewTracer(0);
  {
    GTraceModule outer(tracer, "Start::Settings");
    environment_.log_directory = GStr(dir_.path().c_str());
    // Set while the outer scope is open. The inner scope opened next must not start a file in the
    // middle of a call.
    environment_.options = 0x0005;
    GTraceModule inner(tracer, "Start::Inner");
  }
  EXPECT_EQ(ReadDirectoryNames(), std::vector<std::string>{}) << "nothing from the scope that was open";
  {
    GTraceModule init(tracer, "Start::Init");
    init.Printf("known now");
  }
  tracer->Release();
  // Option 0x0005 is 0x0001 and 0x0004 together, which is why the Printf line is there. The digit
  // is still 0, as the scope before used none.
  EXPECT_EQ(Read(TraceName(0, "old")), "+Start::Init\n known now\n-Start::Init\n");
}

TEST_F(GTracerTest, AFileThatCannotBeOpenedIsLoggedOnceAndTracingGoesOn) {
  // The directory does not exist, so opening a file in it fails for each call.
  environment_.log_directory = GStr((dir_ / "missing").c_str());
  GTracer* tracer = NewTracer(0x0001);
  Call(tracer, clock_);
  Call(tracer, clock_);
  const std::string log = ErrorLog();
  // The slash binds tighter than the plus signs, so the path is joined first and then put into the
  // message.
  const std::string expected = "Unable to open tracefile " + dir_ / "missing" + "/tmp_" + ThreadHex() +
                               "_0.trc: No such file or directory\n\twhen tracing from module A::Run";
  EXPECT_NE(log.find(expected), std::string::npos) << log;
  // The search starts just behind the first report, so any second one from the other call would be
  // found.
  EXPECT_EQ(log.find("Unable to open tracefile", log.find(expected) + 1), std::string::npos);
  EXPECT_EQ(tracer->GetLevel(), 0);
  tracer->Release();
}

TEST_F(GTracerTest, StackDumpListsTheOpenScopesInnermostFirst) {
  GTracer* tracer = NewTracer(0x0003);
  EXPECT_EQ(tracer->GetStackDump(), "");
  {
    // Option 0x0002 is set, so the arguments are formatted and kept with the scope for the dump.
    GTraceModule a(tracer, "A::Run", "x=%d, name='%s'", 1, "n");
    GTraceModule b(tracer, "B::Step");
    EXPECT_EQ(tracer->GetStackDump(),
              "Internal stack dump follows:\n\tB::Step\n\tA::Run(x=1, name='n')\n-----------(end)------------\n");
    // A scope at a level other than its place says the stack is broken.
    GTracerTestAccess::Level(a) = 7;
    EXPECT_EQ(tracer->GetStackDump(),
              "Internal stack dump follows:\n\tB::Step\n"
              "\t### - stack corruption found: got level 7 when expecting level 1\n-----------(end)------------\n");
    // Put back before the scope ends, since its destructor checks the level too and would report
    // the damage.
    GTracerTestAccess::Level(a) = 1;
  }
  EXPECT_NE(ErrorLog().find("stack corruption found: got level 7 when expecting level 1"), std::string::npos);

  // With tracing off the names are still known, the arguments are not.
  tracer->SetOptions(0);
  {
    GTraceModule a(tracer, "A::Run", "x=%d", 1);
    EXPECT_EQ(tracer->GetStackDump(), "Internal stack dump follows:\n\tA::Run\n-----------(end)------------\n");
  }
  tracer->Release();
}

// With tracing off the owner links inner scopes without the lock: another
// thread still sees whole stacks, never one half linked.
TEST_F(GTracerTest, AnotherThreadSeesWholeStacksWhileTheOwnerEntersAndLeaves) {
  GTracer* tracer = NewTracer(0);
  const std::string names[] = {"A::Run", "B::Step", "C::Step", "D::Step"};
  std::atomic<bool> done{false};
  std::atomic<int> seen{0};
  std::atomic<bool> looker_ended{false};
  std::thread looker([&] {
    // A failed check ends the looking, and with it the rounds below.
    struct Ended {
      // A failed ASSERT returns from the thread's function at once. Setting the flag in a
      // destructor covers that way out too, so the rounds below do not wait for looks that will
      // not come.
      std::atomic<bool>& flag;
      ~Ended() { flag = true; }
    } ended{looker_ended};
    while (!done.load()) {
      const std::string dump = tracer->GetStackDump().str();
      const int level = tracer->GetLevel();
      // The owner has at most four scopes open, so any other level means a count read half
      // changed.
      EXPECT_TRUE(level >= 0 && level <= 4) << level;
      // The looker may come between two rounds, when no scope is open. Such looks do not count
      // towards the 50.
      if (dump.empty()) continue;
      ++seen;
      // Innermost first: the open names from some depth down to the outermost.
      std::string expected;
      // Finds the deepest name in the dump and requires all the names above it as well. A dump
      // with C::Step, for example, must be exactly C, B, A in that order.
      for (int depth = 4; depth >= 1 && expected.empty(); --depth) {
        const std::string line = "\t" + names[depth - 1] + "\n";
        if (dump.find(line) == std::string::npos) continue;
        for (int open = depth; open >= 1; --open) expected += "\t" + names[open - 1] + "\n";
      }
      ASSERT_EQ(dump, "Internal stack dump follows:\n" + expected + "-----------(end)------------\n");
    }
  });
  // Rounds go on until the other thread has looked at a good many stacks,
  // however slowly a loaded machine lets it.
  for (int round = 0; round < 2000 || (seen.load() < 50 && !looker_ended.load()); ++round) {
    GTraceModule a(tracer, "A::Run");
    GTraceModule b(tracer, "B::Step");
    {
      GTraceModule c(tracer, "C::Step");
      GTraceModule d(tracer, "D::Step");
    }
    // Enters the third level again after the first C and D have gone, so the looker also meets
    // stacks that shrink and grow within one round.
    GTraceModule c(tracer, "C::Step");
  }
  done = true;
  // Waiting for the looker has to come before Release, as it uses the tracer until it ends.
  looker.join();
  EXPECT_EQ(tracer->GetLevel(), 0);
  EXPECT_EQ(ErrorLog().find("stack corruption"), std::string::npos);
  tracer->Release();
}

// An inner scope with tracing off still checks the tracer first.
TEST_F(GTracerTest, AnInnerScopeWithTracingOffFindsOverwrittenFields) {
  GTracer* tracer = NewTracer(0);
  {
    GTraceModule a(tracer, "A::Run");
    // Written past the tracer's own methods, so the value no longer agrees with the seal over its
    // fields.
    GTracerTestAccess::Options(*tracer) = 0x7777;
    try {
      GTraceModule b(tracer, "B::Step");
      ADD_FAILURE() << "not noticed";
    } catch (GFatalExc* raised) {
      std::unique_ptr<GFatalExc> owned(raised);
      EXPECT_EQ(raised->GetError()->GetCode(), "W012");
    }
    GTracerTestAccess::Options(*tracer) = 0;
    // The value alone is not enough: the seal is renewed so that the outer scope's end finds the
    // tracer sound again.
    GTracerTestAccess::Reseal(*tracer);
  }
  EXPECT_EQ(tracer->GetLevel(), 0);
  tracer->Release();
}

TEST_F(GTracerTest, PendingTextFollowsTheLastLineAndSecretsAreMasked) {
  GTracer* tracer = NewTracer(0x000F);
  {
    GTraceModule a(tracer, "GDBConn::Open", "%s", "DSN=app;UID=u;PWD=geheim");
    // The braces quote a value that contains a semicolon, and "}}" stands for one brace within it.
    // The mask has to run to the single closing brace, so that ";X=1" is kept and no part of the
    // password is.
    a.Printf("Using connection string '%s'", "DSN=app;PWD={a;b}}c};X=1");
    // Only the first line of a longer text is indented. The cookie is masked to the end of its
    // line, and the header after it stays readable.
    tracer->WriteLine("Headers:\nSet-Cookie: sid=42; path=/\nContent-Type: text/html");
    // Appended text is held back until the outermost exit line is written and follows it after
    // blank lines. It is masked like the rest.
    tracer->AppendText("Profile:\n\tpassword=abc\n");
  }
  EXPECT_EQ(Read(TraceName(0, "old")),
            "+GDBConn::Open(DSN=app;UID=u;PWD=***)\n"
            " Using connection string 'DSN=app;PWD=***;X=1'\n"
            " Headers:\nSet-Cookie: ***\nContent-Type: text/html\n"
            "-GDBConn::Open\n"
            "\n\nProfile:\n\tpassword=***\n");
  tracer->Release();
}

TEST_F(GTracerTest, AHaltedApplicationKeepsTheTraceUnderAHaltedName) {
  // The halted name holds a local time stamp, so the zone is fixed before the file is named.
  setenv("TZ", "UTC", 1);
  tzset();
  GTracer* tracer = NewTracer(0x0001);
  // Set before the call, so the trace is no longer written to one of the ten digits, which later
  // calls would replace.
  environment_.halted = true;
  Call(tracer, clock_);
  // The clock moved 2 ms inside the call.
  EXPECT_EQ(Read("halted_20261210_194510_002_" + ThreadHex() + ".err"), "+A::Run\n +B::Step\n -B::Step\n-A::Run\n");
  tracer->Release();
  unsetenv("TZ");
  tzset();
}

TEST_F(GTracerTest, ADetachedTracerNoLongerAsksItsEnvironment) {
  GTracer* tracer = NewTracer(0x0001);
  tracer->Detach();
  // Both changes would show if the tracer still asked: options of 0 would write no file, and a
  // halted application would give it another name.
  environment_.options = 0;
  environment_.halted = true;
  Call(tracer, clock_);
  EXPECT_EQ(tracer->GetOptions(), 0x0001);
  EXPECT_EQ(Read(TraceName(0, "old")), "+A::Run\n +B::Step\n -B::Step\n-A::Run\n");
  tracer->Release();
}

TEST_F(GTracerTest, OptionChangesTakeEffectBetweenOutermostCalls) {
  GTracer* tracer = NewTracer(0);
  environment_.options = 0x0001;
  {
    // The call that begins right after the change still writes nothing. By its end the tracer has
    // the new options, and the next call is traced as digit 0.
    GTraceModule a(tracer, "A::Run");
    EXPECT_FALSE(Exists(TraceName(0, "trc")));
  }
  EXPECT_EQ(tracer->GetOptions(), 0x0001);
  Call(tracer, clock_);
  EXPECT_TRUE(Exists(TraceName(0, "old")));
  tracer->Release();
}

TEST_F(GTracerTest, AReleasedTracerLivesUntilItsOutermostScopeEnds) {
  GTracer* tracer = NewTracer(0x0001);
  try {
    GTraceModule a(tracer, "A::Run");
    // Both scopes still point at the tracer, so it cannot go yet: it writes B's lines and goes
    // when A ends. After this block the pointer must not be used.
    tracer->Release();
    GTraceModule b(tracer, "B::Step");
    throw new GFatalExc(new GErrMsg('W', 1, nullptr, "test:1"));
  } catch (GFatalExc* raised) {
    delete raised;
  }
  // Let go, it no longer says what is thrown.
  EXPECT_EQ(Read(TraceName(0, "old")), "+A::Run\n +B::Step\n -B::Step\n-A::Run\n");
}

TEST_F(GTracerTest, AnOpenTraceIsLockedAgainstTheCrashRecovery) {
  GTracer* tracer = NewTracer(0x0001);
  {
    GTraceModule a(tracer, "A::Run");
    // A flock belongs to the opened file, not to the process, so a second open in the same process
    // meets the lock just as a recovering process would. LOCK_NB makes it fail at once instead of
    // waiting.
    const int fd = open(Path(TraceName(0, "trc")).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
  }
  tracer->Release();
}

TEST_F(GTracerTest, FlushUnbufferedWritesThroughAndGivesUpOnABusyTracer) {
  GTracer* tracer = NewTracer(0x0001);
  {
    GTraceModule a(tracer, "A::Run");
    EXPECT_EQ(Read(TraceName(0, "trc")), "");  // buffered
    // The flush comes from another thread, as from an onlooker while the owner sits in its scope.
    std::thread([&] { tracer->FlushUnbuffered(); }).join();
    EXPECT_EQ(Read(TraceName(0, "trc")), "+A::Run\n");
    GTraceModule b(tracer, "B::Step");
    // The tracer stays unbuffered after the flush, so B's entry line is in the file without
    // another one.
    EXPECT_EQ(Read(TraceName(0, "trc")), "+A::Run\n +B::Step\n");

    // Back to buffering, so that the second flush has something to change if it wrongly got
    // through.
    tracer->SetUnbuffered(false);
    GCriticalSection& lock = GTracerTestAccess::Lock(*tracer);
    lock.lock();
    // This thread holds the lock while it waits in join, so a flush that waited for the lock would
    // hang the test.
    std::thread([&] { tracer->FlushUnbuffered(); }).join();
    lock.unlock();
    EXPECT_EQ(tracer->GetOptions(), 0x0001);
  }
  tracer->Release();
}

TEST_F(GTracerTest, OverwrittenFieldsAreReportedAsCorruptMemory) {
  GTracer* tracer = NewTracer(0x0001);
  const struct {
    std::function<void()> damage;
    const char* location;
    bool with_backup;
  } cases[] = {
      {[&] { GTracerTestAccess::Options(*tracer) = 0x7777; }, "in tracer object at address ", true},
      {[&] { GTracerTestAccess::PendingText(*tracer) = "stray"; }, "in members of tracer object at address ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    // The reports collect in the application over both rounds; emptied here, the first one is this
    // round's.
    app_.unrecoverable.clear();
    c.damage();
    try {
      // Setting the value it already had is enough, because the fields are checked before they are
      // used.
      tracer->SetOptions(0x0001);
      ADD_FAILURE() << "not noticed";
    } catch (GFatalExc* raised) {
      std::unique_ptr<GFatalExc> owned(raised);
      EXPECT_EQ(raised->GetError()->GetCode(), "W012");
      // Searching backwards from position 0 tests for a beginning only; the address that follows
      // differs from run to run.
      EXPECT_EQ(Attribute(*raised, "location").rfind(c.location, 0), 0u) << Attribute(*raised, "location");
      EXPECT_EQ(Attribute(*raised, "membackup") == "(identical)", !c.with_backup);
    }
    ASSERT_FALSE(app_.unrecoverable.empty());
    const std::string report = app_.unrecoverable.front().str();
    EXPECT_EQ(report.rfind(std::string("Memory corruption detected ") + c.location, 0), 0u) << report;
    EXPECT_EQ(report.find("Expected memory dump (from backup):\n") != std::string::npos, c.with_backup);
    GTracerTestAccess::Options(*tracer) = 0x0001;
    GTracerTestAccess::PendingText(*tracer) = GStr();
    // Both fields are restored first and then sealed, so the next round starts from a sound tracer
    // and only its own damage is found.
    GTracerTestAccess::Reseal(*tracer);
  }
  tracer->Release();
}

TEST_F(GTracerTest, ADamagedScopeIsReportedAndStillClosed) {
  GTracer* tracer = NewTracer(0x0001);
  {
    GTraceModule a(tracer, "A::Run");
    // The scope is at level 1, so 3 is found wrong when it ends. A destructor must not throw, so
    // the damage is reported to the application; the exit line is still written and the level
    // returns to 0.
    GTracerTestAccess::Level(a) = 3;
  }
  EXPECT_EQ(tracer->GetLevel(), 0);
  ASSERT_FALSE(app_.unrecoverable.empty());
  EXPECT_EQ(app_.unrecoverable.front().str().rfind("Memory corruption detected in trace module object", 0), 0u);
  EXPECT_EQ(Read(TraceName(0, "old")), "+A::Run\n-A::Run\n");
  tracer->Release();
}

}  // namespace
