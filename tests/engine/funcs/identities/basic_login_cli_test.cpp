// Logins with Basic credentials through `strovane-cli request` on an
// initialised instance whose identities hold one user per stored form.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process/process_run.h"
#include "tests/engine/funcs/identities/identity_tables.h"

namespace {

constexpr int kTimeoutMs = 30000;

class PasswordFunctionsCli : public IdentityTables {
 protected:
  void SetUp() override {
    UseSqlite();
    MakeTables();
    options_.environment = std::vector<std::string>{
        "KESTRO_REGISTRY_CONFIG=" + dir_.Write("config.reg", "Windows Registry Editor Version 5.00\n\n" + Config("")),
        "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg"), std::string("ODBCSYSINI=") + getenv("ODBCSYSINI"),
        std::string("ODBCINI=") + getenv("ODBCINI")};
  }
  platform::ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {STROVANE_CLI, "--instance", instance_});
    return platform::RunProcess(args, kTimeoutMs, options_);
  }
  // The status line of a GET of a page below "/app" (none exists) by
  // `credentials`.
  std::string StatusFor(const std::string& credentials) {
    const platform::ProcessResult result =
        Cli({"request", "-H",
             "Authorization: Basic " +
                 std::string(Base64EncodeLine(credentials.data(), static_cast<int>(credentials.size())).c_str()),
             "/app/missing.zml"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return result.output.substr(0, result.output.find("\r\n"));
  }

  platform::ProcessOptions options_;
};

// Past the login, ann may read "/app" (the page is missing) and the others
// may not; without one the client is sent to the login page.
TEST_F(PasswordFunctionsCli, EachFormsRightPasswordLogsInAndAWrongOneDoesNot) {
  const platform::ProcessResult init = Cli({"init"});
  ASSERT_EQ(init.exit_code, 0) << init.output;
  EXPECT_EQ(init.output, "initialised\n");
  const struct {
    const char* credentials;
    const char* status;
  } cases[] = {
      {"ann:Geheim-42", "HTTP/1.1 404 Not Found"},
      {"bob:Geheim-42", "HTTP/1.1 403 Access Denied"},
      {"cid:Geheim-42", "HTTP/1.1 403 Access Denied"},
      {"dan:password", "HTTP/1.1 403 Access Denied"},
      {"ann:geheim-42", "HTTP/1.1 302 Moved"},
      {"cid:wrong", "HTTP/1.1 302 Moved"},
      {"eve:Geheim-42", "HTTP/1.1 302 Moved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.credentials);
    EXPECT_EQ(StatusFor(c.credentials), c.status);
  }
}

}  // namespace
