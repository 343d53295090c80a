/*
 * Checks who is let into the sysinfo area: a client whose address is on the configured list, or
 * one whose session has an identity with rights on the path. A table of cases combines address,
 * session and rights table. For each case the cache is prepared, a request with a matching cookie
 * is built, and SysinfoAdmits is asked directly without producing a page.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "engine/core/sysinfo/sysinfo.h"
#include "tests/engine/core/request/session_request_fixture.h"

namespace {

// A rights table that gives each identity one mode on every path.
class ModeRights : public FakeCachedObject<GCRights> {
 public:
  explicit ModeRights(std::map<int32_t, char> modes) : FakeCachedObject("rights"), modes_(std::move(modes)) {}
  refptr<RightsNode> Find(int32_t, const char*, int) override { return nullptr; }
  // An identity missing from the map gets 'D', the same answer as a denied one. The path is kept
  // so that the test can see what was asked.
  char GetMode(int32_t identity, const char* path) override {
    std::lock_guard<std::mutex> guard(lock);
    asked_path = path;
    const auto found = modes_.find(identity);
    return found == modes_.end() ? 'D' : found->second;
  }
  std::string asked_path;

 private:
  std::map<int32_t, char> modes_;
};

class SysinfoGuard : public SessionRequestTest {
 protected:
  void Start() {
    global_.reset();
    Configure("\"Sysinfo ACL\"=\"127.0.0.1, 10.1.0.0/16\"\n", "\"Default Context\"=\"main\"\n");
    database_.Configure("main", "MAINDSN").tables = {{"ident", {}}};
    StartWith();
  }
};

enum class Session { kNone, kAnonymous, kWithIdentity };

TEST_F(SysinfoGuard, ClientsOutsideTheListNeedAnIdentityWithRights) {
  Start();
  refptr<IdentityNode> reader = Identities().Add(7, "ann");
  refptr<IdentityNode> denied = Identities().Add(8, "bob");
  const struct {
    const char* address;
    Session session;
    int32_t identity;  // with kWithIdentity
    bool rights_table;
    bool admitted;
  } cases[] = {
      {"127.0.0.1", Session::kNone, 0, false, true},
      {"127.0.0.1", Session::kWithIdentity, 8, true, true},  // the list decides alone
      {"10.1.2.3", Session::kNone, 0, false, true},
      {"192.0.2.7", Session::kNone, 0, false, false},
      {"192.0.2.7", Session::kNone, 0, true, false},
      {"192.0.2.7", Session::kAnonymous, 0, false, false},  // a stored session is not enough
      {"192.0.2.7", Session::kAnonymous, 0, true, false},
      {"192.0.2.7", Session::kWithIdentity, 7, false, false},  // no rights table: nobody outside
      {"192.0.2.7", Session::kWithIdentity, 7, true, true},
      {"192.0.2.7", Session::kWithIdentity, 8, true, false},  // 'D' on the path
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " identity " + std::to_string(c.identity));
    {
      // A rights table inserted by the previous case would otherwise still decide this one.
      std::lock_guard<std::mutex> guard(cache().lock);
      cache().objects.erase("rights");
    }
    refptr<ModeRights> rights = new ModeRights({{7, 'R'}, {8, 'D'}});
    if (c.rights_table) cache().InsertObj(rights.get());
    EcbTestHost host("GET", "/sysinfo/threads");
    host.SetVariable("REMOTE_ADDR", c.address);
    if (c.session != Session::kNone) {
      // A null identity makes the stored session anonymous. The cookie value is the session's id
      // followed directly by its key.
      refptr<GSession> session =
          Manager().Create(c.session == Session::kWithIdentity ? Identities().Find(c.identity) : nullptr, 0, GStr("h"));
      host.SetHeaders("Cookie: SESSION=" + session->GetId() + session->GetKey() + "\r\n");
    }
    refptr<GHttpRequest> request = NewRequest(host);
    request->ReadHeaders();
    EXPECT_EQ(SysinfoAdmits(*request, GStr("/sysinfo/threads")), c.admitted);
    // Only here does the admission rest on the rights table, so only here must it have been asked,
    // and with the full path.
    if (c.admitted && c.rights_table && std::string(c.address) == "192.0.2.7") {
      EXPECT_EQ(rights->asked_path, "/sysinfo/threads");
    }
    request->Completed();
  }
}

}  // namespace
