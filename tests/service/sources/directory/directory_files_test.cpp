// A section's files end to end below the program: a real directory, its
// change notifications through the event loop, the queue and the response
// actions, with a delivery that answers as a web server would.
#include "service/sources/directory/directory_files.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fakes/fake_section_values.h"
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
  void RunPasses() {
    for (int pass = 0; pass < 100; ++pass) {
      while (events.Wait(0) == platform::EventLoop::WaitResult::kEvents) {
      }
      if (!files->ProcessFiles()) return;
    }
    ADD_FAILURE() << "still delivering after 100 passes";
  }

  std::string In(const std::string& name) const { return dir / ("in/" + name); }

  // The section as the service starts it, on the state files of the one before.
  std::unique_ptr<GDirectoryFiles> Start() {
    return std::make_unique<GDirectoryFiles>(
        config, dir / "state/s.state", dir / "state/s.settled", events, nullptr,
        [this](GFileEntry& entry, platform::ExclusiveFile file, const GActionScope& scope) {
          file.Close();
          delivered.push_back(ReadFile(In(entry.name.str())));
          entry.tries++;
          const GStr body("ANSWER");
          RunActions(config.actions, scope, entry, 200, &body);
        });
  }
  void Restart() {
    files.reset();
    files = Start();
  }

  TempDir dir;
  GSectionConfig config{"key", "s"};
  platform::EventLoop events;
  std::vector<std::string> delivered;  // what the destination got, in order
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

}  // namespace
