// The store of a started application: the store functions reach it in a
// request, and the system-information overview shows its usage.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/engine/funcs/request_stage.h"

namespace {

// Runs whole requests against an application whose store lies in a directory of its own. The
// constructor makes that directory, the test writes its path into the configuration and starts the
// application, and Overview then fetches the system-information page through the same global
// object that serves the store functions.
class RfsFunctionsInRequests : public RequestStage {
 protected:
  RfsFunctionsInRequests() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestro-rfs-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  // The application goes first, so the directory is removed only after its user is gone. The
  // error-code overload keeps a failed removal from throwing out of the destructor.
  ~RfsFunctionsInRequests() override {
    global_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The overview page as 127.0.0.1 gets it.
  std::string Overview() {
    EcbTestHost host("GET", "/sysinfo/");
    host.SetVariable("URL", "/app");
    host.SetVariable("REMOTE_ADDR", "127.0.0.1");
    global_->ProcessRequest(host.ecb());
    host.AwaitCompletions();
    return host.SentAnswer().body;
  }

  std::string root_;
};

TEST_F(RfsFunctionsInRequests, OverviewShowsTheUsageAfterAWrite) {
  Configure("\"RFS Directory\"=\"" + root_ + "\"\n\"RFS Quota\"=\"1k\"\n", "\"Default Context\"=\"main\"\n");
  database_.Configure("main", "MAINDSN").tables = {{"ident", {}}};
  StartWith();
  // Before the first store call the page has no figure to show. Afterwards it counts the 5 bytes
  // of "12345".
  EXPECT_NE(Overview().find("RFS Usage:           (unknown)\n"), std::string::npos);
  const Served served = Get({"rfs_write(\"a.txt\", \"12345\")", "rfs_read(\"a.txt\", 1, 2)"});
  EXPECT_EQ(FlatOf(served, 0), "true");
  EXPECT_EQ(FlatOf(served, 1), "23");
  const std::string page = Overview();
  EXPECT_NE(page.find("RFS Quota:           1.00k\n"), std::string::npos) << page;
  EXPECT_NE(page.find("RFS Usage:           5\n"), std::string::npos) << page;
}

}  // namespace
