/*
 * Turns a fault signal and what the kernel passed with it into a ProcessorException.
 * DescribeProcessorException picks the Windows code from the signal and si_code, and the helpers
 * read the instruction address and the kind of access from the saved registers. Nothing here
 * allocates, locks or keeps state, so it can run inside a signal handler.
 */
#include "engine/core/crash/processor_exception.h"

#include <ucontext.h>

namespace {

// Windows exception codes.
constexpr uint32_t kAccessViolation = 0xC0000005;
constexpr uint32_t kInPageError = 0xC0000006;
constexpr uint32_t kDatatypeMisalignment = 0x80000002;
constexpr uint32_t kIllegalInstruction = 0xC000001D;
constexpr uint32_t kPrivilegedInstruction = 0xC0000096;
constexpr uint32_t kArrayBoundsExceeded = 0xC000008C;
constexpr uint32_t kFloatDenormalOperand = 0xC000008D;
constexpr uint32_t kFloatDivideByZero = 0xC000008E;
constexpr uint32_t kFloatInexactResult = 0xC000008F;
constexpr uint32_t kFloatInvalidOperation = 0xC0000090;
constexpr uint32_t kFloatOverflow = 0xC0000091;
constexpr uint32_t kFloatUnderflow = 0xC0000093;
constexpr uint32_t kIntegerDivideByZero = 0xC0000094;
constexpr uint32_t kIntegerOverflow = 0xC0000095;

// The first parameter of a memory fault: what the instruction did.
constexpr uint64_t kRead = 0;
constexpr uint64_t kWrite = 1;
constexpr uint64_t kExecute = 8;

// Integer faults arrive as SIGFPE too, so si_code alone tells them apart. A code not listed, for
// instance that of a signal sent with kill, becomes kFloatDenormalOperand.
uint32_t FloatingPointCode(int code) {
  switch (code) {
    case FPE_INTDIV: return kIntegerDivideByZero;
    case FPE_INTOVF: return kIntegerOverflow;
    case FPE_FLTDIV: return kFloatDivideByZero;
    case FPE_FLTOVF: return kFloatOverflow;
    case FPE_FLTUND: return kFloatUnderflow;
    case FPE_FLTRES: return kFloatInexactResult;
    case FPE_FLTSUB: return kArrayBoundsExceeded;
    case FPE_FLTINV: return kFloatInvalidOperation;
    default: return kFloatDenormalOperand;
  }
}

uint64_t InstructionAddress(const siginfo_t& info, const void* context) {
  if (context) {
    const mcontext_t& machine = static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return static_cast<uint64_t>(machine.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return machine.pc;
#else
    (void)machine;
#endif
  }
  // Without a context, or on another processor, this is the nearest answer: for SIGSEGV and SIGBUS
  // it is the data address touched, not the instruction.
  return reinterpret_cast<uint64_t>(info.si_addr);
}

// Read, write or execute, as far as the processor tells.
uint64_t AccessKind(const void* context) {
#if defined(__x86_64__)
  if (context) {
    // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
    const greg_t error = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR];
    // Tested before the write bit: an error of 0x14 gives 8, 0x6 gives 1 and 0x4 falls through to
    // 0.
    if (error & 0x10) return kExecute;
    if (error & 0x2) return kWrite;
  }
#else
  (void)context;
#endif
  // Also the answer without a context or on a processor other than x86-64, so 0 does not prove a
  // read.
  return kRead;
}

}  // namespace

ProcessorException DescribeProcessorException(int signal, const siginfo_t& info, const void* context) {
  ProcessorException exception;
  exception.address = InstructionAddress(info, context);
  switch (signal) {
    case SIGSEGV:
      exception.code = kAccessViolation;
      break;
    case SIGBUS:
      exception.code = info.si_code == BUS_ADRALN ? kDatatypeMisalignment : kInPageError;
      break;
    case SIGFPE:
      exception.code = FloatingPointCode(info.si_code);
      return exception;
    case SIGILL:
      exception.code = info.si_code == ILL_PRVOPC || info.si_code == ILL_PRVREG ? kPrivilegedInstruction
                                                                                 : kIllegalInstruction;
      return exception;
    default:
      // Another signal keeps code 0 and has no parameters; only the address is filled in.
      return exception;
  }
  // Only SIGSEGV and SIGBUS get this far. On x86-64 a write through a null pointer gives the
  // parameters 1 and 0.
  if (exception.code != kDatatypeMisalignment) {
    exception.parameter_count = 2;
    exception.parameters[0] = AccessKind(context);
    exception.parameters[1] = reinterpret_cast<uint64_t>(info.si_addr);
  }
  return exception;
}

const char* FaultSignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "signal";
  }
}
