// Requests on an application object with sessions and an identity catalogue
// (the default database has a table "ident").
#pragma once

#include <map>
#include <string>

#include "engine/core/session/session_manager.h"
#include "tests/engine/core/request/request_test_fixture.h"
#include "tests/fakes/fake_object_cache.h"

class SessionRequestTest : public RequestTest {
 protected:
  GGlobal& StartWithIdentities(const std::map<std::string, std::string>& params = {}) {
    global_.reset();  // before its registry goes
    Configure("", "\"Default Context\"=\"main\"\n");
    database_.Configure("main", "MAINDSN").tables = {{"ident", {}}};
    return StartWith(params);
  }
  SessionManager& Manager() { return *SessionManager::Of(*global_); }
  FakeIdentity& Identities() { return dynamic_cast<FakeIdentity&>(*global_->GetIdentities()); }
  // A request for "/app/page.zml" with these raw headers.
  refptr<GHttpRequest> RequestWith(EcbTestHost& host, const std::string& headers) {
    host.SetVariable("URL", "/app");
    host.SetVariable("REMOTE_ADDR", "192.0.2.7");
    host.SetHeaders(headers);
    refptr<GHttpRequest> request = NewRequest(host);
    request->ReadHeaders();
    return request;
  }
  static std::string SetCookieOf(GHttpRequest& request) {
    const GStr* value = request.GetResponseHeaders().GetValue(GStr("Set-Cookie"));
    return value ? value->c_str() : "";
  }
};
