/*
 * Turns a failed self-check into a report for the application and then an exception, so it never
 * returns to the caller. The location text is built first and used in both, with script and URL
 * added only when the owner has a request and a script location.
 */
#include "engine/core/trace/memory_corruption.h"

#include "engine/foundation/display/display_formats.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/application_hooks.h"

void RaiseMemoryCorruption(const char* what, const void* object, const void* fields, const void* backup, int length,
                           const ThreadErrorState* owner, const char* detail) {
  GStr location = GStr::Format("in %s at address %p", what, object);
  if (detail) location += detail;
  if (owner && owner->request) {
    const GStr script_location = owner->GetLocation(false);
    if (!script_location.IsEmpty()) {
      location.AppendFormat("\n\twhile processing %s for URL %s", script_location.c_str(),
                            owner->request->GetUrlPath().c_str());
    }
  }
  const GStr memdump = HexDump(fields, length);
  // The "(identical)" text reaches only the error's attribute; the report leaves the backup
  // section out.
  const GStr membackup = backup ? HexDump(backup, length) : GStr("(identical)");
  GStr report = GStr::Format("Memory corruption detected %s\nMemory dump of object:\n", location.c_str()) + memdump;
  if (backup) report += "Expected memory dump (from backup):\n" + membackup;
  // Reported before the throw, so the application learns of the damage even if a caller catches
  // the exception.
  if (ApplicationHooks* application = Application()) application->UnrecoverableError(report);

  refptr<GErrMsg> error = new GErrMsg('W', 12, nullptr, location);
  error->SetAttr("memdump", memdump);
  error->SetAttr("membackup", membackup);
  throw new GFatalExc(error);
}
