// What mod_strovane.so serves: the engine, made per child process for the
// configured instance.
#include "engine/httpd/mapping/application_extension.h"
#include "engine/httpd/mapping/served_extension.h"
#include "engine/httpd/served/served_engine.h"

std::unique_ptr<ExtensionEntry> MakeServedExtension() {
  return std::make_unique<ApplicationExtension<ServedEngine>>();
}
