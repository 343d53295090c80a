// Removable drives end to end inside the process: a fake mount table, the
// real sections, their directory sources, the null delivery and the response
// actions on temporary directories that stand for the drives.
#include "service/sections/section_drives.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "service/sections/section_collect.h"
#include "service/sections/section_pass.h"
#include "service/sections/section_registry.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_drive_system.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/scoped_registry.h"
#include "tests/fakes/temp_dir.h"

namespace {

// The .reg text spells this path out below its root key, while load_sections takes it without the
// root; one constant keeps the two in step.
constexpr const char* kKeyPath = "SOFTWARE\\Tuvik Software\\k1";

// A UDP port held by the test without sharing, so that a section cannot bind it.
class TakenPort {
 public:
  // The zeroed address leaves sin_port at 0, so the kernel picks a free port, on all interfaces.
  // No reuse option is set, which is what makes a second bind to the same port fail.
  TakenPort() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    // Reads back the port that the kernel chose; it arrives in network byte order.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  // The port is free again from here on, so the object has to outlive the step in which a section
  // tries to bind it.
  ~TakenPort() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

class SectionDrivesTest : public ::testing::Test {
 protected:
  // The log is cleared because CountLogged counts whatever has been logged, and messages of an
  // earlier test would spoil the exact counts.
  SectionDrivesTest() : use_clock_(clock_) {
    drives_.AddOtherMount("/");
    ClearLoggedMessages();
  }
  // Runs before any member is destroyed, so the sections go while the event loop and the monitor
  // they were started with still exist.
  ~SectionDrivesTest() override { delete_all_sections(lists_); }

  // The service key with `sections` (.reg text of their keys), loaded.
  void Configure(const std::string& sections, const std::vector<GStr>& names) {
    registry_ = std::make_unique<ScopedRegistry>("[HKEY_LOCAL_MACHINE\\" + std::string(kKeyPath) + "]\n" + sections);
    load_sections(lists_, kKeyPath, names);
    // Sections with a "volume" value are not in the active list at this point: they wait in
    // lists_.volume as templates. Only those with a directory of their own start here.
    for (const auto& section : lists_.active) start_(*section);
  }
  // The url line is appended right after `values`, so `values` must end with a line break unless
  // it is empty.
  static std::string Section(const std::string& name, const std::string& values) {
    return "[HKEY_LOCAL_MACHINE\\" + std::string(kKeyPath) + "\\" + name + "]\n" + values + "\"url\"=\"null\"\n";
  }
  // A directory standing for a drive's mount point, with files below it.
  std::string DriveDirectory(const std::string& name, const std::vector<std::string>& files) {
    // A name may contain directories, such as "in/a.txt", hence the parent is created first. The
    // contents repeat that name, so a file can still be recognized after a move.
    for (const std::string& file : files) {
      std::filesystem::create_directories(std::filesystem::path(dir_ / (name + "/" + file)).parent_path());
      dir_.Write(name + "/" + file, "data of " + file);
    }
    // Needed when `files` is empty, as for "local": the loop then creates nothing.
    std::filesystem::create_directories(dir_ / name);
    return dir_ / name;
  }
  bool DetectChanges() {
    clock_.AdvanceMs(1000);
    return monitor_.DetectChanges(drive_sections_);
  }
  // Passes until one handles nothing.
  void Process() {
    // The limit of 20 passes keeps a section that handles a file in every pass from hanging the
    // test.
    for (int i = 0; i < 20 && process_sections(lists_, platform::Now()); ++i) {
    }
  }
  // Keeps the order of the list, so the comparisons check the order of the sections as well as
  // their names.
  std::vector<std::string> ActiveNames() const {
    std::vector<std::string> names;
    for (const auto& section : lists_.active) names.push_back(section->name().str());
    return names;
  }

  TempDir dir_;
  // Starts at the real time, in microseconds, because the files on disk get real modification
  // times that have to fit the clock.
  FakeClock clock_{static_cast<int64_t>(time(nullptr)) * 1000000};
  ScopedClock use_clock_;
  std::unique_ptr<ScopedRegistry> registry_;
  FakeDriveSystem drives_;
  platform::EventLoop events_;
  std::vector<int> pauses_;
  // Pauses are recorded instead of slept, which keeps the test fast and lets it check their number
  // and length.
  GDriveMonitor monitor_{drives_, [this](int ms) { pauses_.push_back(ms); }};
  GSectionLists lists_;
  // Serves both the sections that Configure starts and those that a drive brings. An exception
  // from either call reaches the caller, and if WatchSocket throws, no files are collected.
  GStartSection start_ = [this](GSection& section) {
    section.WatchSocket(events_);
    CollectFiles(section, events_, nullptr, monitor_);
  };
  GDriveSections drive_sections_{lists_, start_};
};

TEST_F(SectionDrivesTest, ADriveWithAListedLabelGetsASectionThatDeliversItsFiles) {
  TakenPort port;
  // Of the four templates, two list the label USB1 in brackets: "stick", as the second of its two
  // labels, and "taken port", which cannot start.
  Configure(Section("stick", "\"volume\"=\"[CAM][USB1]\"\n\"directory\"=\"in\"\n\"initialdelay\"=dword:0\n"
                             "\"response200\"=\"move ../done\"\n") +
                Section("unbracketed", "\"volume\"=\"USB1\"\n") + Section("other case", "\"volume\"=\"[usb1]\"\n") +
                Section("taken port", "\"volume\"=\"[USB1]\"\n\"listenport\"=dword:" +
                                          [&] {
                                            char hex[16];
                                            // A dword in .reg text is hexadecimal, eight digits
                                            // wide: port 40000 becomes 00009c40.
                                            snprintf(hex, sizeof hex, "%08x", port.port());
                                            return std::string(hex);
                                          }() + "\n"),
            {"stick", "unbracketed", "other case", "taken port"});
  ASSERT_TRUE(lists_.active.empty());
  const std::string usb = DriveDirectory("usb", {"in/a.txt", "in/b.txt"});
  drives_.AddDrive(usb, "USB1");

  EXPECT_TRUE(DetectChanges());
  EXPECT_EQ(CountLogged("Drive " + usb + " [USB1] detected!"), 1);
  EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"stick"}))
      << "only the label in brackets, compared with case, makes a section";
  EXPECT_EQ(CountLogged("In taken port: drive " + usb + " skipped: Cannot bind listening socket to port"), 1)
      << "a section that cannot start skips its drive and stops nothing else";
  // The template's relative "in" is taken below the mount point of the drive.
  EXPECT_EQ(lists_.active.front()->config().source.directory.str(), usb + "/in");
  EXPECT_EQ(lists_.volume.size(), 4u) << "the templates wait for the next drive";

  Process();
  EXPECT_EQ(CountLogged("In stick: file 'a.txt' processed"), 1);
  EXPECT_EQ(CountLogged("In stick: file 'b.txt' processed"), 1);
  // "../done" starts from the section's directory, usb/in, and so leads to usb/done, which the
  // test did not create.
  EXPECT_EQ(ReadFile(usb + "/done/a.txt"), "data of in/a.txt");
  EXPECT_EQ(ReadFile(usb + "/done/b.txt"), "data of in/b.txt");
  EXPECT_FALSE(std::filesystem::exists(usb + "/in/a.txt"));
}

TEST_F(SectionDrivesTest, ADepartingDriveEndsExactlyTheSectionsOnIt) {
  const std::string usb = DriveDirectory("usb", {"in/x", "inner/in/y"});
  const std::string local = DriveDirectory("local", {});
  // "configured on usb" has no volume label, only an absolute path below the mount point, so it
  // runs before the drive arrives and must still end with it.
  Configure(Section("stick", "\"volume\"=\"[USB1]\"\n\"directory\"=\"in\"\n") +
                Section("inner stick", "\"volume\"=\"[INNER]\"\n\"directory\"=\"in\"\n") +
                Section("configured on usb", "\"directory\"=\"" + usb + "/data\"\n") +
                Section("local", "\"directory\"=\"" + local + "\"\n"),
            {"stick", "inner stick", "configured on usb", "local"});
  drives_.AddDrive(usb, "USB1");
  drives_.AddDrive(usb + "/inner", "INNER");  // nested below the first
  DetectChanges();
  // New sections go to the head of the list. Configure loads "configured on usb", then "local";
  // the drives then add "stick" and, in front of it, "inner stick".
  EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"inner stick", "stick", "local", "configured on usb"}));
  Process();

  // Only the outer mount goes; usb/inner stays in the mount table although its path begins with
  // the removed one.
  drives_.RemoveMount(usb);
  EXPECT_TRUE(DetectChanges());
  EXPECT_EQ(CountLogged("Drive " + usb + " has been removed!"), 1);
  EXPECT_EQ(CountLogged("In stick: Stopped monitoring directory " + usb + "/in"), 1);
  EXPECT_EQ(CountLogged("In configured on usb: Stopped monitoring directory " + usb + "/data"), 1);
  // Counts the message for all sections together: the two above and no third.
  EXPECT_EQ(CountLogged("Stopped monitoring directory"), 2);
  EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"inner stick", "local"}))
      << "the drive mounted below it and the local directory stay";
  Process();  // what is left still works

  drives_.RemoveMount(usb + "/inner");
  EXPECT_TRUE(DetectChanges());
  EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"local"}));
}

TEST_F(SectionDrivesTest, ASectionThatCannotStartSkipsItsDrive) {
  Configure(Section("stick", "\"volume\"=\"[USB1]\"\n"), {"stick"});
  int starts = 0;
  // Called directly with a start function that throws, so neither the monitor nor a real mount
  // point is involved.
  on_volume_arrival(lists_, "/media/usb", "USB1", [&](GSection&) {
    ++starts;
    throw GStr("no watch left");
  });
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(lists_.active.empty());
  // The thrown text ends up in the log as the reason for skipping the drive.
  EXPECT_EQ(CountLogged("In stick: drive /media/usb skipped: no watch left"), 1);
}

TEST_F(SectionDrivesTest, TheDriveIsEjectedAfterItsLastFileWhenTheSectionAsks) {
  const std::string card = DriveDirectory("card", {"a.csv", "b.csv"});
  Configure(Section("card", "\"volume\"=\"[CAM]\"\n\"initialdelay\"=dword:0\n\"response200\"=\"delete\"\n"
                            "\"completionbeeps\"=dword:1\n\"completioneject\"=dword:1\n"),
            {"card"});
  drives_.AddDrive(card, "CAM");
  DetectChanges();
  ASSERT_EQ(ActiveNames(), (std::vector<std::string>{"card"}));
  // Two failed attempts cost one pause of 500 ms each, and the third succeeds; that gives the two
  // entries in pauses_ and the single one in unmounted.
  drives_.FailUnmounts(2);  // something still had a file open
  Process();
  EXPECT_FALSE(std::filesystem::exists(card + "/a.csv"));
  EXPECT_FALSE(std::filesystem::exists(card + "/b.csv"));
  EXPECT_EQ(drives_.unmounted, (std::vector<std::string>{card}));
  EXPECT_EQ(drives_.ejected, (std::vector<std::string>{card}));
  EXPECT_EQ(pauses_, (std::vector<int>{500, 500}));
  EXPECT_EQ(CountLogged("In card: beep 1760 Hz for 200 ms (no speaker)"), 1) << "the tune follows the eject";

  // The test removes no mount itself: the eject took the drive out of the mount table, and the
  // next look notices that.
  EXPECT_TRUE(DetectChanges()) << "the unmounted drive departs";
  EXPECT_EQ(CountLogged("In card: Stopped monitoring directory " + card), 1);
  EXPECT_TRUE(lists_.active.empty());
}

}  // namespace
