// The module the tests load: mod_strovane serving the echo application.
#include "engine/httpd/mapping/application_extension.h"
#include "engine/httpd/mapping/served_extension.h"
#include "tests/engine/httpd/module/echo_application.h"

std::unique_ptr<ExtensionEntry> MakeServedExtension() {
  return std::make_unique<ApplicationExtension<EchoApplication>>();
}
