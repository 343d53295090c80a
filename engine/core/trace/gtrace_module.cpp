/*
 * Opens a scope with the tracer in the constructor and closes it in the destructor, guarding the
 * object's own memory in between. Once the tracer has entered the scope, Seal copies the fields
 * and checksums the name; CheckSanity compares against both before each Printf and at the exit.
 * Fields must therefore not change after the seal without a new one.
 */
#include "engine/core/trace/gtrace_module.h"

#include <cstring>

#include "common/refptr.h"
#include "engine/core/trace/gtracer.h"
#include "engine/core/trace/memory_corruption.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/memory_scan.h"
#include "platform/time/clock.h"

namespace {

[[noreturn]] void RaiseTooDeep() {
  refptr<GErrMsg> error = new GErrMsg('W', 13);
  error->SetAttrNumber("limit", GTracer::kMaxDepth);
  throw new GFatalExc(error);
}

}  // namespace

GTraceModule::GTraceModule(GTracer* tracer, const char* name) : fields_{tracer, nullptr, name, 0, 0, 0, 0, 0, 0} {
  va_list none{};
  Open(nullptr, none);
}

GTraceModule::GTraceModule(GTracer* tracer, const char* name, const char* format, ...)
    : fields_{tracer, nullptr, name, 0, 0, 0, 0, 0, 0} {
  va_list args;
  va_start(args, format);
  try {
    Open(format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

void GTraceModule::Open(const char* format, va_list args) {
  const bool too_deep = fields_.tracer && fields_.tracer->Enter(this, format, args);
  // Sealed after Enter, which is handed this object to fill in; an earlier seal would make those
  // changes look like damage. It also comes before the raise, so the scope can be closed intact.
  Seal();
  if (!too_deep) return;
  try {
    RaiseTooDeep();
  } catch (GFatalExc* raised) {
    // The scope is open: close it, so its exit line shows the error leaving.
    try {
      // Needed here because a constructor left by an exception never runs its destructor, and the
      // tracer would keep a link to a dead scope.
      fields_.tracer->Leave(this, 0, 0);
    } catch (GFatalExc* nested) {
      delete nested;  // reported when raised; the first error is the one to pass on
    }
    throw raised;
  }
}

GTraceModule::~GTraceModule() {
  try {
    CheckSanity();
  } catch (GFatalExc* raised) {
    delete raised;     // reported when raised; a destructor cannot pass it on
    fields_ = backup_;  // close the scope as it was last known intact
  }
  if (!fields_.tracer) return;
  // A start of 0 means durations are off, so the clock is not read.
  const int64_t now = fields_.start != 0 ? platform::CurrentClock().MonotonicNanos() : 0;
  try {
    fields_.tracer->Leave(this, now, fields_.start != 0 ? now - fields_.start : 0);
  } catch (GFatalExc* raised) {
    delete raised;
  }
}

void GTraceModule::Printf(const char* format, ...) {
  CheckSanity();
  if (!fields_.tracer || fields_.tracer->GetOptions() == 0) return;
  va_list args;
  va_start(args, format);
  fields_.tracer->PrintfV(format, args);
  va_end(args);
}

void GTraceModule::CheckSanity() {
  const bool fields_as_sealed = memcmp(&fields_, &backup_, sizeof fields_) == 0;
  if (fields_as_sealed && NameChecksum() == name_checksum_) return;
  // Only chooses the wording: fields that match while the name's checksum differs are reported as
  // damaged members.
  const bool fields_intact =
      fields_as_sealed || HashMemory16(&fields_, sizeof fields_) == HashMemory16(&backup_, sizeof backup_);
  RaiseMemoryCorruption(fields_intact ? "members of trace module object" : "trace module object", this, &fields_,
                        &backup_, sizeof fields_, CurrentThreadErrorState());
}

uint16_t GTraceModule::NameChecksum() const {
  return fields_.name ? HashMemory16(fields_.name, static_cast<int>(strlen(fields_.name))) : 0;
}

void GTraceModule::Seal() {
  name_checksum_ = NameChecksum();
  backup_ = fields_;
}
