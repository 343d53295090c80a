// A system-information list page shown for one GET on a started
// application, the way the "/sysinfo" dispatcher shows it: the query parsed
// into an "input" scope on the request, the page function called with the
// rest of the path, the request completed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/request/ghttp_request.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"
#include "tests/engine/core/request/request_test_fixture.h"
#include "tests/engine/core/request/session_request_fixture.h"

template <class Base>
class SysinfoPageOn : public Base {
 protected:
  using ShowPage = void (*)(GHttpRequest&, std::string_view);

  struct Page {
    std::string status;
    std::string body;
    // The position of `text` in the body; npos when absent.
    size_t Find(const std::string& text) const { return body.find(text); }
    // True when the texts appear in the body in this order.
    bool InOrder(const std::vector<std::string>& texts) const {
      size_t last = 0;
      for (const std::string& text : texts) {
        const size_t at = body.find(text);
        if (at == std::string::npos || at < last) return false;
        last = at;
      }
      return true;
    }
  };

  // The page `show` writes for "/sysinfo<rest>?<query>" under the script "/app".
  Page Show(ShowPage show, const std::string& rest, const std::string& query = std::string()) {
    EcbTestHost host("GET", "/sysinfo" + rest, query);
    host.SetVariable("URL", "/app");
    host.SetVariable("REMOTE_ADDR", "127.0.0.1");
    refptr<GHttpRequest> request = this->NewRequest(host);
    {
      refptr<GScope> input = new GScope("input");
      request->ParseQuery(input.get(), query.c_str());
      GScopeGuard pushed(request->GetScopeStack(), input.get());
      show(*request, rest);
    }
    request->Completed();
    host.AwaitCompletions();
    Page page;
    const auto sends = host.HeaderSends();
    if (!sends.empty()) page.status = sends.back().status;
    page.body = host.Written();
    return page;
  }
};

using SysinfoPageTest = SysinfoPageOn<RequestTest>;
// With sessions whose identities come from a test catalogue.
using SysinfoSessionPageTest = SysinfoPageOn<SessionRequestTest>;
