// An application object served as the module's extension.
//
// `Application` is made "with a module" (the host is the engine proper) for
// the instance, started with Init, given every request, and destroyed at
// Stop, which shuts it down in its own order. It needs:
//   Application(bool hosted, const char* name);
//   bool Init();                     // false when it did not start
//   <text> GetStartFailure();        // why not; converts to std::string
//   DWORD ProcessRequest(EXTENSION_CONTROL_BLOCK*);
// Its texts are Windows-1252: the instance's name (UTF-8 in httpd's
// configuration) is handed over in 1252, its start failure given back in
// UTF-8.
#pragma once

#include <memory>
#include <string>

#include "engine/httpd/mapping/extension_entry.h"
#include "platform/text/codepage.h"

template <class Application>
class ApplicationExtension : public ExtensionEntry {
 public:
  std::string Start(const std::string& name) override {
    application_ = std::make_unique<Application>(true, platform::Utf8ToCp1252(name).c_str());
    if (application_->Init()) return "";
    const std::string why(application_->GetStartFailure());
    return platform::Cp1252ToUtf8(why.empty() ? std::string("it gave no reason") : why);
  }

  DWORD ProcessRequest(EXTENSION_CONTROL_BLOCK* ecb) override { return application_->ProcessRequest(ecb); }

  void Stop() override { application_.reset(); }

 private:
  std::unique_ptr<Application> application_;
};
