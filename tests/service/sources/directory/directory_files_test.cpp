// A section's files end to end below the program: a real directory, its
// change notifications through the event loop, the queue and the response
// actions, with a delivery that answers as a web server would.
#include "service/sources/directory/directory_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fakes/fake_section_values.h"
#include "tests/fakes/faulty_file_system.h"
#include "tests/fakes/temp_dir.h"

namespace {

class DirectoryFilesTest : public ::testing::Test {
 protected:
  DirectoryFilesTest() {
    std::filesystem::create_directories(dir / "in");
    const std::string in = dir / "in";
    config.Read(FakeSectionValues{{"directory", in.c_str()}, {"url", "null"}, {"initialdelay", 0u},
                                  {"response200", "replacefile"}});
  }

  // Lets the notifications of what happened so far arrive, then runs passes
  // until none handles a file: what the main loop does while files wait. A
  // section that keeps finding work in its own writes never gets there.
  void RunPasses() { RunPasses(*files, events); }
  static void RunPasses(GDirectoryFiles& section, platform::EventLoop& loop) {
    for (int pass = 0; pass < 100; ++pass) {
      while (loop.Wait(0) == platform::EventLoop::WaitResult::kEvents) {
      }
      if (!section.ProcessFiles()) return;
    }
    ADD_FAILURE() << "still delivering after 100 passes";
  }

  std::string In(const std::string& name) const { return dir / ("in/" + name); }
  // The names in a directory below `dir`, sorted, each followed by a blank.
  std::string FilesIn(const std::string& directory) const {
    std::set<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(dir / directory)) {
      names.insert(file.path().filename().string());
    }
    std::string listed;
    for (const std::string& name : names) listed += name + " ";
    return listed;
  }

  // The section as the service starts it, on the state files of the one
  // before; its actions write through `file_system`.
  std::unique_ptr<GDirectoryFiles> Start(platform::EventLoop& loop, platform::FileSystem& file_system) {
    return std::make_unique<GDirectoryFiles>(
        config, dir / "state/s.state", dir / "state/s.settled", loop, nullptr,
        [this, &file_system](GFileEntry& entry, platform::ExclusiveFile file, const GActionScope& scope) {
          file.Close();
          delivered.push_back(ReadFile(In(entry.name.str())));
          entry.tries++;
          const GStr body("ANSWER");
          const GActionScope writing_through{scope.section, scope.directory, scope.preservedirs, scope.files,
                                             scope.archive, scope.beeper, scope.initialdelay, file_system,
                                             scope.settled};
          RunActions(config.actions, writing_through, entry, 200, answers_with_body ? &body : nullptr);
        });
  }
  std::unique_ptr<GDirectoryFiles> Start() { return Start(events, platform::RealFileSystem()); }
  void Restart() {
    files.reset();
    files = Start();
  }

  TempDir dir;
  GSectionConfig config{"key", "s"};
  platform::EventLoop events;
  std::vector<std::string> delivered;  // what the destination got, in order
  bool answers_with_body = true;       // false: as "null" answers
  // Answers every file with a body, as a web server answers a POST.
  std::unique_ptr<GDirectoryFiles> files = Start();
};

// What replacefile writes (the backup with the original data, the file with
// the answer) is the section's own doing, not new work: each file goes to
// the destination once, and the original data stays in the backup. A later
// change by anyone else is delivered like any other.
TEST_F(DirectoryFilesTest, ReplaceFileWritesAreNoNewWork) {
  files->Scan();
  std::ofstream(In("report.csv")) << "ORIGINAL-DATA";
  RunPasses();
  files->Scan();  // a rescan finds both as written, too
  RunPasses();
  EXPECT_EQ(delivered, std::vector<std::string>{"ORIGINAL-DATA"});
  EXPECT_EQ(ReadFile(In("report.bak")), "ORIGINAL-DATA");
  EXPECT_EQ(ReadFile(In("report.csv")), "ANSWER");
  EXPECT_FALSE(files->HasActiveFile());

  std::ofstream(In("report.bak"), std::ios::app) << " and a note";
  RunPasses();
  EXPECT_EQ(delivered, (std::vector<std::string>{"ORIGINAL-DATA", "ORIGINAL-DATA and a note"}));
  EXPECT_EQ(ReadFile(In("report.bak")), "ANSWER") << "a .bak file is rewritten in place";
  EXPECT_FALSE(files->HasActiveFile());
}

// replacefile after a destination without a body leaves the file as it is.
// The notification of the file's arrival may still wait when a scan finds
// the file and a pass settles it: told then, it is no change, and the file
// goes out once. New contents written by another program are delivered.
TEST_F(DirectoryFilesTest, ANotificationToldAfterTheFileWasSettledIsNoChange) {
  answers_with_body = false;
  files->Scan();
  std::ofstream(In("report.csv")) << "ORIGINAL-DATA";
  files->Scan();  // finds it while its notifications wait
  ASSERT_TRUE(files->ProcessFiles());
  ASSERT_EQ(delivered, std::vector<std::string>{"ORIGINAL-DATA"});
  RunPasses();  // now they are told
  EXPECT_EQ(delivered, std::vector<std::string>{"ORIGINAL-DATA"});
  EXPECT_EQ(ReadFile(In("report.csv")), "ORIGINAL-DATA");
  EXPECT_FALSE(std::filesystem::exists(In("report.bak")));
  EXPECT_FALSE(files->HasActiveFile());

  std::ofstream(In("report.csv")) << "NEW-DATA";
  RunPasses();
  EXPECT_EQ(delivered, (std::vector<std::string>{"ORIGINAL-DATA", "NEW-DATA"}));
  EXPECT_FALSE(files->HasActiveFile());
}

// The same across restarts: the backup holding the original data is not sent
// again, nor rewritten in place with an answer. What someone else changed
// while the service was stopped is delivered.
TEST_F(DirectoryFilesTest, ReplaceFileWritesStayTheSectionsOwnAfterARestart) {
  files->Scan();
  std::ofstream(In("report.csv")) << "ORIGINAL-DATA";
  RunPasses();
  for (int restart = 0; restart < 2; ++restart) {
    Restart();
    files->Scan();
    RunPasses();
  }
  EXPECT_EQ(delivered, std::vector<std::string>{"ORIGINAL-DATA"});
  EXPECT_EQ(ReadFile(In("report.bak")), "ORIGINAL-DATA");
  EXPECT_EQ(ReadFile(In("report.csv")), "ANSWER");

  files.reset();
  std::ofstream(In("report.bak"), std::ios::app) << " and a note";
  files = Start();
  files->Scan();
  RunPasses();
  EXPECT_EQ(delivered, (std::vector<std::string>{"ORIGINAL-DATA", "ORIGINAL-DATA and a note"}));
  EXPECT_EQ(ReadFile(In("report.csv")), "ANSWER");
  EXPECT_FALSE(files->HasActiveFile());
}

// A crash of the service while replacefile works, then a restart: the
// original data is never lost, and nothing whose delivery ended is delivered
// again (an answering destination would have its answer written over the
// backup), nor is an unfinished replacement left behind: complete, it takes
// the file's name at the restart. The service's run until the crash is a
// child process that dies at the given call of its actions.
TEST_F(DirectoryFilesTest, ACrashDuringReplaceFileLosesNothingAndDeliversNothingTwice) {
  struct Case {
    const char* crash;
    FaultyFileSystem::Call call;
    int pass;  // calls of `call` that go through before the crash
    std::vector<std::string> delivered_after_restart;
    const char* contents_after_restart;  // of report.csv; null: none
  } cases[] = {
      // Its actions had not begun: the delivery counts as not ended.
      {"before the backup", FaultyFileSystem::kRename, 0, {"ORIGINAL-DATA"}, "ANSWER"},
      {"while the new contents are written", FaultyFileSystem::kSync, 0, {}, nullptr},
      {"once the new contents are on the disk, before they are recorded", FaultyFileSystem::kFileStatus, 0, {},
       nullptr},
      // The scan at the restart finishes the work: the answer takes the name.
      {"after the backup, before the new contents take the name", FaultyFileSystem::kRename, 1, {}, "ANSWER"},
      // At the status of the file read after the rename.
      {"once the new contents took the name", FaultyFileSystem::kLinkStatus, 1, {}, "ANSWER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crash);
    files.reset();
    std::filesystem::remove_all(dir / "state");
    std::filesystem::remove_all(dir / "in");
    std::filesystem::create_directories(dir / "in");
    dir.Write("in/report.csv", "ORIGINAL-DATA");

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FaultyFileSystem dying;
      dying.DieAt(c.call, c.pass);
      platform::EventLoop loop;
      std::unique_ptr<GDirectoryFiles> section = Start(loop, dying);
      section->Scan();
      RunPasses(*section, loop);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == FaultyFileSystem::kDiedExitCode) << "never crashed";

    delivered.clear();
    files = Start();
    files->Scan();
    RunPasses();
    EXPECT_EQ(delivered, c.delivered_after_restart);
    EXPECT_EQ(ReadFile(In("report.bak")), "ORIGINAL-DATA");
    EXPECT_EQ(std::filesystem::exists(In("report.csv")), c.contents_after_restart != nullptr);
    if (c.contents_after_restart != nullptr) {
      EXPECT_EQ(ReadFile(In("report.csv")), c.contents_after_restart);
    }
    EXPECT_EQ(FilesIn("in"), c.contents_after_restart != nullptr ? "report.bak report.csv " : "report.bak ")
        << "no unfinished replacement is left";
    Restart();  // and the restart after that finds no work either
    files->Scan();
    RunPasses();
    EXPECT_EQ(delivered, c.delivered_after_restart);
    EXPECT_FALSE(files->HasActiveFile());
  }
}

}  // namespace
