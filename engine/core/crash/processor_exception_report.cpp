/*
 * Appends the whole report to the caller's SignalSafeText, so that nothing is allocated. The
 * heading, the code and address, the parameters if there are any, and the closing signal line go
 * in that order; what passes the buffer's capacity is lost from the end.
 */
#include "engine/core/crash/processor_exception_report.h"

namespace {

// Each text begins with a colon because the signal's name is put in front of it. kWritten leaves
// the switch for the last return.
const char* CoreDumpOutcome(platform::CoreDump core_dump) {
  switch (core_dump) {
    case platform::CoreDump::kLimitZero:
      return ": the process ends here without a core dump: its core size limit is 0 (ulimit -c).\n";
    case platform::CoreDump::kNotDumpable:
      return ": the process ends here without a core dump: it is not dumpable (PR_SET_DUMPABLE).\n";
    case platform::CoreDump::kWritten:
      break;
  }
  return ": the process ends here and leaves a core dump where /proc/sys/kernel/core_pattern says.\n";
}

}  // namespace

void FormatProcessorExceptionReport(SignalSafeText& text, const ProcessorException& exception, int signal,
                                    unsigned long thread_id, int64_t micros, int64_t utc_offset_seconds,
                                    platform::CoreDump core_dump) {
  text.Add("[").AddTimeStamp(micros, utc_offset_seconds).Add(" {").AddHex(thread_id, 1).Add("}] ");
  text.Add("Exception in thread ").AddHex(thread_id, 1).Add(":\n\tFatal W021: Microsoft Exception detected\n");
  text.Add("Got Microsoft Exception 0x").AddHex(exception.code, 8);
  // Eight is a minimum: 0x1234 shows as 0x00001234, while a longer 64-bit address keeps all its
  // digits.
  text.Add(" at address 0x").AddHex(exception.address, 8).Add(".<br>\n");
  if (exception.parameter_count > 0) {
    text.Add("Additional parameters are: ");
    for (int i = 0; i < exception.parameter_count; ++i) {
      if (i > 0) text.Add(", ");
      text.Add("0x").AddHex(exception.parameters[i], 4);
    }
    text.Add("\n");
  }
  text.Add(FaultSignalName(signal)).Add(CoreDumpOutcome(core_dump));
}
