// Two processes of one engine instance, each strovane-cli running the
// engine: the newer one takes the instance's name over from the older.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/handover_socket.h"
#include "tests/engine/cli/engine_process.h"
#include "tests/fakes/program_run.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/text_count.h"

namespace {

// The processes of a test share one configuration, log directory and instance name. A test follows
// them through the lines they print, through the error logs, and by probing whether the name is
// taken.
class HandOverProcesses : public ::testing::Test {
 protected:
  HandOverProcesses() {
    std::filesystem::create_directory(logs_);
    std::filesystem::create_directory(dir_ / "pages");
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance_;
    config_ = dir_.Write("config.reg", "Windows Registry Editor Version 5.00\n\n" + key + "]\n\"Source Directory\"=\"" +
                                           (dir_ / "pages") + "\"\n\"Log Directory\"=\"" + logs_ + "\"\n" + key +
                                           "\\Database Contexts]\n");
  }

  std::vector<std::string> Environment() const {
    return {"KESTRO_REGISTRY_CONFIG=" + config_, "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg")};
  }
  std::unique_ptr<EngineProcess> Run() {
    return std::make_unique<EngineProcess>(std::vector<std::string>{STROVANE_CLI, "--instance", instance_, "run"},
                                           Environment());
  }
  // Whether a process holds the instance's name (the test takes it
  // otherwise, and lets it go again).
  bool NameHeld() const {
    // Only kTakenByOther counts as held; any other result reads as free. The probe is local, so a
    // name it took is not kept beyond this call.
    platform::HandOverSocket probe;
    return probe.TryOwn(name_) == platform::HandOverSocket::Claim::kTakenByOther;
  }

  TempDir dir_;
  const std::string logs_ = dir_ / "logs";
  // Of this test alone: other test programs run engines at the same time.
  const std::string instance_ = "handover" + std::to_string(getpid());
  // Has to be the name the engine claims for the instance, for example "strovane_handover4711" in
  // process 4711. The first test also looks for it in the log.
  const std::string name_ = "strovane_" + instance_;
  std::string config_;
};

TEST_F(HandOverProcesses, TheOlderProcessHandsOverToTheNewerAndExits) {
  auto older = Run();
  // Waits for the older process to be up before the newer one starts; otherwise it would be open
  // which of them owns the name first.
  ASSERT_EQ(older->ReadLine(), "running");
  EXPECT_TRUE(NameHeld());

  auto newer = Run();
  ASSERT_EQ(newer->ReadLine(), "running");
  // The pipe keeps what the older process printed, so its line can be read after the newer one's
  // without being lost.
  EXPECT_EQ(older->ReadLine(), "handed over");
  EXPECT_EQ(older->Wait(), 0);

  // Nothing read so far shows that the newer process has already logged this line, so the test
  // waits for it before it compares positions.
  const std::string log = AwaitErrorLogLine(logs_, "Previous process no longer active");
  const size_t signalling = log.find("Signalling previous process (" + name_ + ") to exit");
  const size_t asked = log.find("Background thread: a new process has asked us to exit");
  const size_t taken = log.find("Previous process no longer active");
  // A missing text has the position npos, the largest value. A missing "signalling" or "asked"
  // fails the comparisons below by itself, but a missing "taken" would pass the second one, so it
  // is checked first.
  ASSERT_NE(taken, std::string::npos) << log;
  EXPECT_LT(signalling, asked) << log;
  EXPECT_LT(asked, taken) << log;
  EXPECT_TRUE(NameHeld()) << "by the newer process";

  // The end of its input makes `run` stop in order: it prints "stopped", where the older process
  // printed "handed over", and lets the name go.
  newer->CloseInput();
  EXPECT_EQ(newer->ReadLine(), "stopped");
  EXPECT_EQ(newer->Wait(), 0);
  EXPECT_FALSE(NameHeld());
  // Read again after both processes have ended, so that a second hand-over, also one during the
  // stop, would show as a count of 2.
  const std::string whole = ReadErrorLogs(logs_);
  for (const char* line : {"Signalling previous process", "asked us to exit", "Previous process no longer active"}) {
    EXPECT_EQ(CountOccurrences(whole, line), 1) << line << " in:\n" << whole;
  }
}

// Diagnostic commands run an engine of the instance beside the serving one
// and leave it alone: no signal, no restart, the name stays with it.
TEST_F(HandOverProcesses, RequestAndInitBesideAServingProcessLeaveItAlone) {
  auto serving = Run();
  ASSERT_EQ(serving->ReadLine(), "running");
  const std::vector<std::vector<std::string>> commands = {{"request", "/sysinfo/threads"}, {"init"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    // The program `env` puts the registry variables into the environment and then starts
    // strovane-cli with the arguments that follow.
    std::vector<std::string> argv = {"env"};
    for (const std::string& variable : Environment()) argv.push_back(variable);
    argv.insert(argv.end(), {STROVANE_CLI, "--instance", instance_});
    argv.insert(argv.end(), command.begin(), command.end());
    const ProgramRun run = RunProgram(argv);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(NameHeld()) << "by the serving process";
  }
  serving->CloseInput();
  // Had a command taken the name over, the line here would be "handed over", as in the first test.
  EXPECT_EQ(serving->ReadLine(), "stopped") << "not handed over";
  EXPECT_EQ(serving->Wait(), 0);
  const std::string log = ReadErrorLogs(logs_);
  for (const char* line : {"Signalling previous process", "asked us to exit", "Restarted:"}) {
    EXPECT_EQ(log.find(line), std::string::npos) << line << " in:\n" << log;
  }
}

TEST_F(HandOverProcesses, AKilledOwnerLeavesTheNameToTheNextProcessWhichStopsOnSIGTERM) {
  auto killed = Run();
  ASSERT_EQ(killed->ReadLine(), "running");
  killed->Kill();
  // Wait gives -1 for an end by signal. It also makes sure the process is gone before the name is
  // probed.
  EXPECT_EQ(killed->Wait(), -1);
  EXPECT_FALSE(NameHeld()) << "the kernel let it go with the process";

  auto next = Run();
  ASSERT_EQ(next->ReadLine(), "running");
  EXPECT_TRUE(NameHeld());
  EXPECT_EQ(ReadErrorLogs(logs_).find("Signalling previous process"), std::string::npos) << "nobody to signal";

  // Unlike the kill above, SIGTERM lets the process end in order, with its last line and exit
  // status 0.
  next->Stop();
  EXPECT_EQ(next->ReadLine(), "stopped");
  EXPECT_EQ(next->Wait(), 0);
}

}  // namespace
