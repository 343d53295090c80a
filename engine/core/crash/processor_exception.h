// What a processor exception (a fault signal) was, in the terms the engine
// reports it: the Windows exception code operators and the error catalogue
// know (0xC0000005 for an access violation...), the address of the faulting
// instruction and, for memory faults, whether it read, wrote or executed and
// the address it touched.
//
// Made inside the signal handler: arithmetic on what the kernel passed only.
#pragma once

#include <signal.h>

#include <cstdint>

struct ProcessorException {
  uint32_t code = 0;
  uint64_t address = 0;  // the faulting instruction
  int parameter_count = 0;
  uint64_t parameters[2] = {};
};

// `context` is the handler's third argument (a ucontext_t), or null.
ProcessorException DescribeProcessorException(int signal, const siginfo_t& info, const void* context);

// "SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL"; "signal" for others.
const char* FaultSignalName(int signal);
