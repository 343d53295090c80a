/*
 * Keeps one shared HTTP session in a function-local static, fills it from the service settings on
 * first use and empties it at shut-down.
 */
#include "service/delivery/http/http_session.h"

#include "engine/foundation/system/system_texts.h"
#include "service/config/service_identity.h"
#include "service/config/service_settings.h"
#include "service/log/service_log.h"

namespace {

std::shared_ptr<platform::HttpSession>& TheSession() {
  static std::shared_ptr<platform::HttpSession> session;
  return session;
}

}  // namespace

std::shared_ptr<platform::HttpSession> TheHttpSession() {
  std::shared_ptr<platform::HttpSession>& session = TheSession();
  if (session) return session;
  log_message(kLogConnection, "Initializing WinHTTP Library");
  const ServiceSettings& settings = TheServiceSettings();
  platform::HttpSessionOptions options;
  options.agent = std::string("Kestro/") + kKestroVersion;
  options.proxy = settings.proxy.str();
  options.proxy_user = settings.proxy_user.str();
  options.proxy_password = settings.proxy_password.str();
  auto made = std::make_shared<platform::HttpSession>(std::move(options));
  // Thrown before the static is assigned, so a failed attempt leaves it empty and a later call
  // starts afresh.
  if (!made->ok()) throw GStr::Format("WinHttpOpen failed! Reason: %s\n", GetLastErrorText().c_str());
  session = std::move(made);
  return session;
}

// Drops this reference alone; the session object lives on while others hold a shared pointer to
// it.
void close_winhttp() { TheSession().reset(); }
