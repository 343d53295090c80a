// The calling thread's trace file: free lines, the name the file gets when it
// is closed, and the option bits of the thread and of the application.
#include "engine/core/trace/gtracer.h"
#include "engine/funcs/callnet/callnet_handlers.h"
#include "engine/funcs/requests/current_request.h"

namespace callnet {
namespace {

GTracer* CurrentTracer() {
  GThread* thread = requests::CurrentThread();
  return thread ? thread->GetTracer() : nullptr;
}

// The options tracers start with: the override when set, else the setting.
int32_t ApplicationOptions() {
  GGlobal* global = requests::CurrentGlobal();
  return global ? global->GetTraceOptions() : 0;
}

}  // namespace

bool TraceWrite(ZenItem& result, const PositionalArguments& arguments) {
  if (GTracer* tracer = CurrentTracer()) tracer->WriteLine(GStr(arguments[0].GetString()));
  result.SetUndef();
  return true;
}

bool TraceRename(ZenItem& result, const PositionalArguments& arguments) {
  if (GTracer* tracer = CurrentTracer()) tracer->Rename(arguments[0].GetString());
  result.SetUndef();
  return true;
}

bool TraceOptions(ZenItem& result, const PositionalArguments& arguments) {
  const bool application = arguments.Count() > 1 && arguments[1].GetBool();
  if (application) {
    GGlobal* global = requests::CurrentGlobal();
    if (!global) {
      result.SetUndef();
      return true;
    }
    const int32_t options = arguments[0].GetInt();
    result.SetNumber(global->GetTraceOptions(), 0);
    global->SetTraceOptionsOverride(options < 0 ? -1 : options);
    return true;
  }
  GTracer* tracer = CurrentTracer();
  if (!tracer) {
    result.SetUndef();
    return true;
  }
  const int32_t previous = tracer->GetOptions();
  if (arguments.Count() > 0) {
    const int32_t options = arguments[0].GetInt();
    tracer->SetOptions(options < 0 ? ApplicationOptions() : options);
  }
  result.SetNumber(previous, 0);
  return true;
}

}  // namespace callnet
