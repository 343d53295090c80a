/*
 * Runs the install and uninstall commands against a scripted service manager and compares three
 * traces: the calls made, the text printed and the pauses asked for. The fake answers from plain
 * fields that a test sets before the command runs, and it notes the calls in order. Console
 * collects the output in memory. Pauses go to a callback that records or ignores them, so no test
 * really waits.
 */
#include "service/app/service_registration.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using platform::ServiceState;

// A service manager that plays back a script of states.
class FakeServiceManager : public platform::ServiceManager {
 public:
  // By default the service exists, is not running, and both opening and deleting succeed; a test
  // changes only what its case needs.
  bool open_ok = true;
  bool exists = true;
  bool running = false;
  bool delete_ok = true;
  // What each state query after the stop request answers; null: the query fails.
  std::deque<std::optional<ServiceState>> states_after_stop;
  // ServiceExists adds no entry here, so the expected lists do not show when it is asked.
  std::vector<std::string> calls;
  std::vector<std::string> created_command;

  bool Open(std::string& error) override {
    calls.push_back("open");
    if (!open_ok) error = "Access is denied.";
    return open_ok;
  }
  bool CreateService(const std::string& name, const std::string& display_name,
                     const std::vector<std::string>& command, std::string& error) override {
    calls.push_back("create " + name + " '" + display_name + "'");
    created_command = command;
    if (exists) error = "The specified service already exists.";
    return !exists;
  }
  bool ServiceExists(const std::string&) override { return exists; }
  bool StopService(const std::string& name) override {
    calls.push_back("stop " + name);
    // False means there was nothing to stop, and the uninstall then goes on to the delete without
    // a query.
    return running;
  }
  std::optional<ServiceState> QueryServiceState(const std::string&) override {
    calls.push_back("query");
    // Each query uses up one state, so the script must hold at least as many states as the command
    // will ask for; front() on an empty deque is undefined.
    std::optional<ServiceState> state = states_after_stop.front();
    states_after_stop.pop_front();
    return state;
  }
  bool DeleteService(const std::string& name, std::string& error) override {
    calls.push_back("delete " + name);
    if (!delete_ok) error = "The service has been marked for deletion.";
    return delete_ok;
  }
};

// Captures what a command prints.
class Console {
 public:
  // Members are initialized in declaration order, so buffer_ and size_ must stay declared before
  // file_; otherwise their initializers would overwrite what open_memstream stored in them.
  Console() : file_(open_memstream(&buffer_, &size_)) {}
  ~Console() {
    // Closing comes first because it can still move the buffer; afterwards the memory belongs to
    // this object and is freed here.
    fclose(file_);
    free(buffer_);
  }
  FILE* file() { return file_; }
  std::string Text() {
    // The stream brings buffer_ and size_ up to date only on a flush or close.
    fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  FILE* file_;
};

// Each test gets a fresh manager, console and list of pauses, and has to set up manager_ before it
// calls Uninstall.
class UninstallTest : public testing::Test {
 protected:
  bool Uninstall() {
    return uninstall_service("k1", manager_, console_.file(), [this](int ms) { sleeps_.push_back(ms); });
  }
  FakeServiceManager manager_;
  Console console_;
  std::vector<int> sleeps_;
};

TEST(InstallTest, RegistersTheExecutableRunningAsServiceUnderTheDisplayName) {
  FakeServiceManager manager;
  manager.exists = false;
  Console console;
  install_service("k1", "/opt/my apps/kestro", manager, console.file());
  EXPECT_EQ(manager.calls, (std::vector<std::string>{"open", "create k1 'k1 v 2.9.9'"}));
  // The path with a space stays a single element without quotes, because the command is passed as
  // a list of arguments.
  EXPECT_EQ(manager.created_command, (std::vector<std::string>{"/opt/my apps/kestro", "running_as_service", "k1"}));
  EXPECT_EQ(console.Text().rfind("k1 v 2.9.9 installed as a service!\n", 0), 0u) << console.Text();
}

TEST(InstallTest, FailuresAreThrownAsMessages) {
  FakeServiceManager manager;
  Console console;
  try {
    install_service("k1", "/usr/bin/kestro", manager, console.file());
    FAIL() << "an existing service must not be registered again";
  } catch (const GStr& message) {
    EXPECT_EQ(message, "Could not register service: The specified service already exists.");
  }
  // The service still exists in the fake, yet the expected message is the one about opening, so
  // opening has to come first.
  manager.open_ok = false;
  try {
    install_service("k1", "/usr/bin/kestro", manager, console.file());
    FAIL();
  } catch (const GStr& message) {
    EXPECT_EQ(message, "Could not open service manager: Access is denied.");
  }
  EXPECT_EQ(console.Text(), "");
}

TEST_F(UninstallTest, StopsARunningServicePollingEvery500msThenDeletesIt) {
  manager_.running = true;
  // The pause comes before each query, and each stop-pending answer prints a dot: three states
  // give three pauses of 500 ms but only two dots.
  manager_.states_after_stop = {ServiceState::kStopPending, ServiceState::kStopPending, ServiceState::kStopped};
  Uninstall();
  EXPECT_EQ(console_.Text(),
            "Stopping service..\nService stopped.\nk1 is no longer running as a service!\n");
  EXPECT_EQ(sleeps_, (std::vector<int>{500, 500, 500}));
  EXPECT_EQ(manager_.calls.back(), "delete k1");
}

TEST(UninstallStatesTest, AServiceThatLeavesStopPendingOtherwiseFailedToStop) {
  struct Case {
    std::deque<std::optional<ServiceState>> states;
    std::string printed;
  } cases[] = {
      {{ServiceState::kStopPending, ServiceState::kRunning}, "Stopping service.\nService failed to stop.\n"},
      // A failed query ends the polling with the state last known: still stopping.
      {{ServiceState::kStopPending, std::nullopt}, "Stopping service.\nService failed to stop.\n"},
      {{std::nullopt}, "Stopping service\nService failed to stop.\n"},
  };
  for (const Case& c : cases) {
    FakeServiceManager manager;
    manager.running = true;
    manager.states_after_stop = c.states;
    Console console;
    uninstall_service("k1", manager, console.file(), [](int) {});
    // A service that failed to stop is deleted all the same, so the closing line follows in every
    // case.
    EXPECT_EQ(console.Text(), c.printed + "k1 is no longer running as a service!\n");
  }
}

TEST_F(UninstallTest, AStoppedServiceIsDeletedWithoutStopMessages) {
  EXPECT_TRUE(Uninstall());
  EXPECT_EQ(console_.Text(), "k1 is no longer running as a service!\n");
  EXPECT_TRUE(sleeps_.empty());
  // The stop is requested without first asking whether the service runs; the false answer is what
  // skips the polling.
  EXPECT_EQ(manager_.calls, (std::vector<std::string>{"open", "stop k1", "delete k1"}));
}

TEST_F(UninstallTest, AnUnknownServiceIsReportedAndLeftAlone) {
  manager_.exists = false;
  EXPECT_FALSE(Uninstall());
  EXPECT_EQ(console_.Text(), "Cannot find service 'k1' to uninstall!\n");
  // The command ends before any stop or delete.
  EXPECT_EQ(manager_.calls, (std::vector<std::string>{"open"}));
}

TEST_F(UninstallTest, AFailedDeleteIsThrown) {
  manager_.delete_ok = false;
  try {
    Uninstall();
    FAIL();
  } catch (const GStr& message) {
    EXPECT_EQ(message, "Could not delete service: The service has been marked for deletion.");
  }
  // The success line may be printed only after the delete has worked.
  EXPECT_EQ(console_.Text(), "");
}

}  // namespace
