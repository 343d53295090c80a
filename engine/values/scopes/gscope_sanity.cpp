// The self-check of scopes: a scope's header (name and alias pointers,
// flags) is kept as a checksum and a heap copy, so that memory overwritten
// by a stray write is found the next time the scope stack touches it.
#include <cstring>

#include "engine/foundation/display/display_formats.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/application_hooks.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/memory_scan.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/scopes/gscope.h"

namespace {

// What W012 shows in place of the dumps: they hold addresses, so they go to
// the error log and the trace, never to a page.
constexpr const char* kDumpsInLog = "(written to the error log)";

}  // namespace

GScope::Header GScope::MakeHeader() const {
  Header header{};
  const char* name = has_name_ ? name_.c_str() : nullptr;
  const GScope* alias = alias_;
  std::memcpy(header.data(), &name, sizeof name);
  std::memcpy(header.data() + sizeof name, &alias, sizeof alias);
  header[2 * sizeof(void*)] = strict_ ? 1 : 0;
  header[2 * sizeof(void*) + 1] = read_only_ ? 1 : 0;
  return header;
}

void GScope::Seal() {
  const Header header = MakeHeader();
  header_checksum_ = HashMemory16(header.data(), static_cast<int>(header.size()));
  member_checksum_ = GScope::Checksum();
  sealed_ = std::make_unique<Sealed>(Sealed{header, header_checksum_, member_checksum_, name_.str()});
}

void GScope::CheckSanity() const {
  if (MatchesSeal()) return;
  const Header header = MakeHeader();
  int fail = 0;
  if (HashMemory16(header.data(), static_cast<int>(header.size())) != header_checksum_) fail = 1;
  else if (Checksum() != member_checksum_) fail = 2;
  if (!sealed_ || header != sealed_->header) fail = 3;
  if (fail != 0) ReportCorruption(fail, header);
}

void GScope::ReportCorruption(int fail, const Header& found) const {
  TraceScope trace("GScope::CheckSanity has FAILED!!!", [fail] { return GStr::Format("fail=%d", fail); });
  GStr location = GStr::Format("in %s at address %p", fail == 1 ? "GScope object" : "members of GScope object",
                               static_cast<const void*>(this));
  if (const ThreadErrorState* state = CurrentThreadErrorState(); state && state->request) {
    location.AppendFormat("\n\twhile processing %s for URL %s", state->GetLocation(false).c_str(),
                          state->request->GetUrlPath().c_str());
  }
  Tracer().WriteLine(GStr::Format("Memory corruption detected %s", location.c_str()));

  const GStr dump = HexDump(found.data(), static_cast<int>(found.size()));
  Tracer().WriteLine(GStr::Format("Memory dump of object:\n%.900s", dump.c_str()));
  const GStr expected = fail == 2 || !sealed_
                            ? GStr("(identical)")
                            : HexDump(sealed_->header.data(), static_cast<int>(sealed_->header.size()));
  Tracer().WriteLine(GStr::Format("Expected memory dump (from backup):\n%.900s", expected.c_str()));
  GStr message = GStr::Format("Memory corruption detected %s\nMemory dump of object:\n", location.c_str());
  message += dump + "Expected memory dump (from backup):\n" + expected + Tracer().StackDump();

  if (ApplicationHooks* application = Application()) application->UnrecoverableError(message);
  else GLog::AppendError(message);

  const refptr<GErrMsg> error = new GErrMsg('W', 12, nullptr, location);
  error->SetAttr("memdump", kDumpsInLog);
  error->SetAttr("membackup", kDumpsInLog);
  throw new GFatalExc(error.get());
}
