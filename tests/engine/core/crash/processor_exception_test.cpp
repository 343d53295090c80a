/*
 * Checks the path from a processor fault to the text an operator reads. DescribeProcessorException
 * turns a signal and its siginfo_t into an exception code, an address and parameters, and
 * FormatProcessorExceptionReport turns these into the report. Both are called directly with
 * made-up values. The installed handler is tried in child processes that raise SIGSEGV, where its
 * last line must give the reason that no core dump follows.
 */
#include "engine/core/crash/processor_exception.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <csignal>

#include "engine/core/crash/processor_exception_handler.h"
#include "engine/core/crash/processor_exception_report.h"

namespace {

siginfo_t Info(int signal, int code, uintptr_t address) {
  siginfo_t info = {};
  info.si_signo = signal;
  info.si_code = code;
  info.si_addr = reinterpret_cast<void*>(address);
  return info;
}

TEST(ProcessorExceptionTest, SignalsMapToTheExceptionCodesOperatorsKnow) {
  // The signal alone does not decide the code: SIGBUS with BUS_ADRERR gives 0xC0000006 and two
  // parameters, with BUS_ADRALN 0x80000002 and none.
  const struct {
    int signal;
    int code;
    uint32_t exception;
    int parameters;
  } cases[] = {
      {SIGSEGV, SEGV_MAPERR, 0xC0000005, 2}, {SIGSEGV, SEGV_ACCERR, 0xC0000005, 2},
      {SIGBUS, BUS_ADRERR, 0xC0000006, 2},   {SIGBUS, BUS_ADRALN, 0x80000002, 0},
      {SIGFPE, FPE_INTDIV, 0xC0000094, 0},   {SIGFPE, FPE_INTOVF, 0xC0000095, 0},
      {SIGFPE, FPE_FLTDIV, 0xC000008E, 0},   {SIGFPE, FPE_FLTINV, 0xC0000090, 0},
      {SIGILL, ILL_ILLOPC, 0xC000001D, 0},   {SIGILL, ILL_PRVOPC, 0xC0000096, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << FaultSignalName(c.signal) << " " << c.code);
    const siginfo_t info = Info(c.signal, c.code, 0x1234);
    const ProcessorException exception = DescribeProcessorException(c.signal, info, nullptr);
    EXPECT_EQ(exception.code, c.exception);
    // Without the machine context the faulting address stands in.
    EXPECT_EQ(exception.address, 0x1234u);
    EXPECT_EQ(exception.parameter_count, c.parameters);
    // Where there are parameters, the second is the address from the siginfo_t; the first is not
    // checked here.
    if (c.parameters) {
      EXPECT_EQ(exception.parameters[1], 0x1234u);
    }
  }
}

TEST(ProcessorExceptionTest, TheReportReadsLikeTheEngineOwnExceptionReports) {
  ProcessorException exception;
  exception.code = 0xC0000005;
  exception.address = 0x55D0C0FFEE12;
  exception.parameter_count = 2;
  exception.parameters[0] = 1;
  exception.parameters[1] = 0;
  SignalSafeText text;
  // 2026-12-10 19:45:10.250 UTC, shown an hour east.
  FormatProcessorExceptionReport(text, exception, SIGSEGV, 0x1A2B, 1796931910250000, 3600,
                                 platform::CoreDump::kWritten);
  EXPECT_STREQ(text.c_str(),
               "[2026-12-10 20:45:10.250 {1A2B}] Exception in thread 1A2B:\n"
               "\tFatal W021: Microsoft Exception detected\n"
               "Got Microsoft Exception 0xC0000005 at address 0x55D0C0FFEE12.<br>\n"
               "Additional parameters are: 0x0001, 0x0000\n"
               "SIGSEGV: the process ends here and leaves a core dump where /proc/sys/kernel/core_pattern says.\n");

  SignalSafeText division;
  exception.code = 0xC0000094;
  // An address is padded to at least eight digits, so 0x401000 reads 0x00401000. With a count of 0
  // the line of parameters is left out, although the array still holds the earlier values, and
  // "SIGFPE:" follows at once.
  exception.address = 0x401000;
  exception.parameter_count = 0;
  FormatProcessorExceptionReport(division, exception, SIGFPE, 0x10, 1796931910250000, 0,
                                 platform::CoreDump::kWritten);
  EXPECT_NE(std::string(division.c_str()).find("0xC0000094 at address 0x00401000.<br>\nSIGFPE:"), std::string::npos)
      << division.c_str();
}

// The handler itself, in a child that faults: its last line says what is
// true of the core dump. Only cases that write none: a test leaves no core.
TEST(ProcessorExceptionTest, AFaultSaysWhyNoCoreDumpFollows) {
  const struct {
    const char* what;
    void (*prepare)();
    const char* said;
  } cases[] = {
      {"a core size limit of 0",
       [] {
         const rlimit none = {0, 0};
         setrlimit(RLIMIT_CORE, &none);
       },
       "SIGSEGV: the process ends here without a core dump: its core size limit is 0 \\(ulimit -c\\)\\."},
      {"a process that is not dumpable", [] { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); },
       "SIGSEGV: the process ends here without a core dump: it is not dumpable \\(PR_SET_DUMPABLE\\)\\."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The statement runs in a child process, so the lowered limit, the dumpable flag and the
    // handlers end with it. The child must be killed by SIGSEGV itself, which shows that the
    // handler does not swallow the signal after writing its line. `said` is a regular expression
    // searched for in the child's standard error, hence the escaped brackets and dots.
    EXPECT_EXIT(
        {
          c.prepare();
          InstallProcessorExceptionHandlers(nullptr);
          raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), c.said);
  }
}

}  // namespace
