/*
 * Guards a caller-owned block of memory with a 16-bit checksum, a checksum of the owner's texts
 * and a heap copy. The owner must call TakeBackup after each change and pass the texts' current
 * checksum to Verify, whose non-zero answer becomes the `fail` given to ThrowCorruption. That call
 * writes the dumps to the trace and the application's handler before it throws.
 */
#include "engine/foundation/display/memory_self_check.h"

#include <cstring>

#include "engine/foundation/display/display_formats.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/application_hooks.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/memory_scan.h"

// An empty text hashes to 0 (its length is the seed), and most of the texts
// checked are empty (an argument without default or assertion).
uint16_t MemorySelfCheck::TextChecksum(const GStr& text) {
  return text.IsEmpty() ? 0 : HashMemory16(text.c_str(), text.GetLength());
}

void MemorySelfCheck::TakeBackup(uint16_t text_checksum) {
  block_checksum_ = HashMemory16(block_, size_);
  text_checksum_ = text_checksum;
  const auto* bytes = static_cast<const unsigned char*>(block_);
  copy_ = std::make_unique<Copy>(Copy{std::vector<unsigned char>(bytes, bytes + size_), block_checksum_});
}

int MemorySelfCheck::Verify(uint16_t text_checksum) const {
  if (copy_ && std::memcmp(block_, copy_->block.data(), static_cast<size_t>(size_)) == 0) {
    // The block as it was backed up has the backed-up checksum: only the
    // stored checksum can differ, which its copy shows without hashing.
    if (block_checksum_ != copy_->checksum) return 1;
    return text_checksum != text_checksum_ ? 2 : 0;
  }
  // Reached when no copy exists or the block differs from it. A changed checksum answers 1; if the
  // checksum still matches, the texts are compared, and 3 remains for a difference that the 16-bit
  // sum does not show.
  if (HashMemory16(block_, size_) != block_checksum_) return 1;
  return text_checksum != text_checksum_ ? 2 : 3;
}

void MemorySelfCheck::ThrowCorruption(int fail, const char* scope, const char* what, const GStr& origin) const {
  TraceScope trace(scope, [&] { return GStr::Format("fail=%d", fail); });
  GStr location = GStr::Format("in %s%s at address %p", fail == 1 ? "" : "members of ", what, block_);
  if (fail == 1) location += origin;
  const ThreadErrorState* state = CurrentThreadErrorState();
  if (state && state->request) {
    location.AppendFormat("\n\twhile processing %s for URL %s", state->GetLocation(false).c_str(),
                          state->request->GetUrlPath().c_str());
  }
  const GStr dump = HexDump(block_, size_);
  const GStr backup = fail == 2 ? GStr("(identical)") : HexDump(copy_ ? copy_->block.data() : nullptr, size_);
  GStr report = GStr::Format("Memory corruption detected %s\nMemory dump of object:\n", location.c_str()) + dump;
  if (fail != 2) report += "Expected memory dump (from backup):\n" + backup;
  if (Tracer().Active()) {
    // The precision caps each dump in the trace at 900 characters. A full dump line takes 44 (4
    // blanks, 30 for offset and hex, a tab, 8 characters, a line feed), so about 20 lines or 160
    // bytes fit; the report keeps the whole dump.
    Tracer().WriteLine(GStr::Format("Memory dump of object:\n%.900s", dump.c_str()));
    Tracer().WriteLine(GStr::Format("Expected memory dump (from backup):\n%.900s", backup.c_str()));
    report += Tracer().StackDump();
  }
  // The handler runs before the throw, so the full report is delivered even if a caller swallows
  // the exception.
  if (ApplicationHooks* application = Application()) application->UnrecoverableError(report);
  refptr<GErrMsg> error = new GErrMsg('W', 12, nullptr, location);
  error->SetAttr("memdump", dump);
  error->SetAttr("membackup", backup);
  throw new GFatalExc(error);
}
