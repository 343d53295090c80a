/*
 * Starts the engine and its host, passes deliveries to the host, and takes both down in order.
 * Exceptions caught at the two entry points, StartInternalEngine and Deliver, become a plain
 * failure text plus a null or false result, so callers on the service's side get strings instead
 * of the module's exception types.
 */
#include "service/delivery/internal/engine/started_engine.h"

#include <exception>

#include "engine/core/global/exit_request.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/host/host_layers.h"

namespace {

// The text of the exception being handled, as the service's boundary words
// each kind (its own GStr cannot carry it across: call only inside a catch).
std::string CaughtText() {
  // Rethrows the exception in flight so that one list of handlers can sort it by type; with none
  // in flight, `throw;` would end the process.
  try {
    throw;
  } catch (const GStr& message) {
    return message.str();
  } catch (GFatalExc* raised) {
    // This kind is thrown as a pointer, so the handler owns the object and frees it once its text
    // is built.
    const std::unique_ptr<GFatalExc> failure(raised);
    return (ExceptionClassName(*failure) + "\n\t" + failure->GetText() + "\nStack dump:\n" + failure->GetStackText())
        .str();
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

GStartedEngine::GStartedEngine(const GInternalEngineStart& start) {
  InstallEngineHostLayers();
  global_ = std::make_unique<GGlobal>(true, start.application);
  global_->AttachThread();  // the start-up's own state belongs to the thread that runs the requests
  if (!global_->Init()) {
    throw GStr::Format("The Strovane engine of application '%s' did not start:\n\t%s", start.application,
                       global_->GetStartFailure().c_str());
  }
  GGlobal& engine = *global_;
  // The lambda refers to the object that global_ owns, so the host must be gone before global_ is.
  host_ = std::make_unique<GInternalHost>([&engine](EXTENSION_CONTROL_BLOCK* ecb) { return engine.ProcessRequest(ecb); },
                                          start.user_agent);
  // Function and context are copied out of `start`, so the hook does not depend on that structure
  // staying alive.
  InstallExitRequestHook([request_exit = start.request_exit, context = start.context] { request_exit(context); });
}

GStartedEngine::~GStartedEngine() {
  // The hook goes first, so that shutting down no longer calls the service's exit function. The
  // host follows while the engine still exists, because its completion thread may call into the
  // engine.
  InstallExitRequestHook(nullptr);
  host_.reset();
  global_->Shutdown();
  global_.reset();
}

bool GStartedEngine::Deliver(const std::string& path, const std::string& body, const char* credentials,
                             const char* content_type, GInternalAnswer& answer, std::string& failure) {
  try {
    // Set anew for each delivery, null included, so one section's credentials do not carry over to
    // the next.
    host_->set_authorization(credentials);
    host_->set_content_type(content_type);
    GInternalHost::Answer got = host_->process_url(GStr(std::string_view(path)), body);
    answer.status = got.status;
    answer.status_text = got.status_text.str();
    answer.content_type = got.content_type.str();
    answer.body = got.body.str();
    return true;
  } catch (...) {
    failure = CaughtText();
    return false;
  }
}

GInternalEnginePort* StartInternalEngine(const GInternalEngineStart& start, std::string& failure) {
  try {
    return new GStartedEngine(start);
  } catch (...) {
    failure = CaughtText();
    return nullptr;
  }
}
