/*
 * Checks how a drive monitor turns a mount table into arrivals and departures, and how it unmounts
 * and ejects a drive. The table, the clock and the poller are fakes, so a test decides when the
 * table changes and when a second has passed. A change travels from the poller through the event
 * loop to the monitor, and the next DetectChanges() reports what it finds to a recorder.
 * WatchChanges() therefore has to be called before a test can signal a change. The eject tests
 * reuse the same fixture and count how often the monitor asks for the directory watch to be
 * closed.
 */
#include "service/sources/drives/drive_monitor.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_drive_system.h"
#include "tests/fakes/log_capture.h"

namespace {

using platform::DriveType;

// A poller that reports the mount table's change fd when the test says the
// table changed, and nothing else.
class ChangePoller final : public platform::EventPoller {
 public:
  bool changed = false;
  // Starts as kInput, so a later kPriority can only come from the monitor's registration.
  platform::WatchFor watched_for = platform::WatchFor::kInput;

  // Keeps just the latest token and ignores the descriptor, which is why the fixture can hand out
  // a number that was never opened.
  bool Add(int, uint64_t token, platform::WatchFor what) override {
    token_ = token;
    watched_for = what;
    return true;
  }
  void Remove(int) override {}
  // A change is reported once: the flag is cleared as it is delivered, so the next wait finds
  // nothing ready. No event is still a success.
  bool Poll(int, std::vector<uint64_t>& ready) override {
    ready.clear();
    if (changed) ready.push_back(token_);
    changed = false;
    return true;
  }

 private:
  uint64_t token_ = 0;
};

// What the sections would be told.
struct RecordedEvents final : GDriveEvents {
  std::vector<std::string> events;
  void OnVolumeArrival(const GStr& root, const GStr& label) override {
    events.push_back("arrived " + root.str() + " [" + label.str() + "]");
  }
  void OnDriveRemoved(const GStr& root, const std::vector<platform::Mount>& mounts) override {
    // The number of mounts shows which table was passed on, the one before the change or the one
    // after it.
    events.push_back("removed " + root.str() + " of " + std::to_string(mounts.size()) + " mounts");
  }
  // Returns the events and leaves the list empty, so each check sees only what came since the last
  // one.
  std::vector<std::string> Take() { return std::exchange(events, {}); }
};

class DriveMonitorTest : public ::testing::Test {
 protected:
  DriveMonitorTest() : use_clock_(clock_) {
    auto poller = std::make_unique<ChangePoller>();
    // The loop takes over the poller in the next line. This plain pointer stays valid only as long
    // as loop_ lives.
    poller_ = poller.get();
    loop_ = std::make_unique<platform::EventLoop>(std::move(poller));
    drives_.SetChangeFd(50);
    // A mount that is no drive: it never arrives, but it counts in the mounts of a removal.
    drives_.AddOtherMount("/");
    ClearLoggedMessages();
  }

  // The mount table changed: the loop's wait sees the change fd.
  bool LookAfterChange() {
    // The flag must be set before the wait, and the wait must come before the look: only the
    // loop's callback tells the monitor that the table changed.
    poller_->changed = true;
    loop_->Wait(0);
    return Look();
  }
  bool Look() { return monitor_.DetectChanges(events_); }
  // A look that comes a second after the last one.
  bool LookASecondLater() {
    clock_.AdvanceMs(1000);
    return Look();
  }

  // In microseconds, while AdvanceMs() takes milliseconds.
  FakeClock clock_{1'800'000'000LL * 1000000};
  ScopedClock use_clock_;
  FakeDriveSystem drives_;
  ChangePoller* poller_ = nullptr;
  std::unique_ptr<platform::EventLoop> loop_;
  std::vector<int> pauses_;
  // The pause is recorded and the fake clock moved on instead of sleeping, so many half seconds of
  // retries cost no real time. The callback uses pauses_ and clock_, which are therefore declared
  // earlier.
  GDriveMonitor monitor_{drives_, [this](int ms) {
                           pauses_.push_back(ms);
                           clock_.AdvanceMs(static_cast<uint64_t>(ms));
                         }};
  RecordedEvents events_;
};

TEST_F(DriveMonitorTest, DrivesPresentAtTheFirstLookArriveThenOnlyChangesAreLookedAt) {
  drives_.AddDrive("/", "");  // the system disk is a drive too, as C: is
  drives_.AddDrive("/media/usb", "USB1");
  drives_.AddOtherMount("/run");
  monitor_.WatchChanges(*loop_);
  // Linux signals a change of the mount table as a priority event. The table can be read at any
  // time, so waiting for input would wake the loop without end.
  EXPECT_EQ(poller_->watched_for, platform::WatchFor::kPriority);

  EXPECT_TRUE(Look());
  EXPECT_EQ(events_.Take(), (std::vector<std::string>{"arrived / []", "arrived /media/usb [USB1]"}));
  EXPECT_EQ(CountLogged("Drive /media/usb [USB1] detected!"), 1);

  // no change: the table is not read again, however often the loop asks
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(LookASecondLater());
  EXPECT_EQ(drives_.lists, 1);

  drives_.AddDrive("/media/card", "CAM");
  drives_.RemoveMount("/media/usb");
  EXPECT_TRUE(LookAfterChange());
  // Departures are told before arrivals, although the card was added first. The old table has 4
  // mounts: "/" from the fixture, "/" as a drive, the stick and /run.
  EXPECT_EQ(events_.Take(), (std::vector<std::string>{"removed /media/usb of 4 mounts", "arrived /media/card [CAM]"}))
      << "the sections learn of a departure with the table that still held the drive";
  EXPECT_EQ(CountLogged("Drive /media/usb has been removed!"), 1);
  EXPECT_FALSE(LookAfterChange()) << "a change of other mounts changes no drive";
}

TEST_F(DriveMonitorTest, ADriveRemountedBetweenTwoLooksDepartsAndArrivesAgain) {
  drives_.AddDrive("/media/usb", "USB1");
  monitor_.WatchChanges(*loop_);
  Look();
  events_.Take();
  drives_.RemoveMount("/media/usb");
  // Same path, other label: both steps happen before the monitor looks, so comparing paths alone
  // would show no change.
  drives_.AddDrive("/media/usb", "USB2");
  EXPECT_TRUE(LookAfterChange());
  EXPECT_EQ(events_.Take(), (std::vector<std::string>{"removed /media/usb of 2 mounts", "arrived /media/usb [USB2]"}));
}

TEST_F(DriveMonitorTest, ADriveWithoutMediumIsTriedAtEveryLookUpTo300Times) {
  drives_.AddDrive("/media/card", "CAM");
  drives_.FailLabel("/media/card", platform::kErrorNotReady);
  monitor_.WatchChanges(*loop_);
  EXPECT_FALSE(Look());
  EXPECT_EQ(CountLogged("Drive /media/card has no volume information: The device is not ready. (21)"), 1);

  // tried once a second without any change of the table; logged only once
  EXPECT_FALSE(Look()) << "not within the same second";
  // The first look made the one read; the clock has not moved since, so the second look made none.
  // Ten looks a second apart then bring it to 11.
  EXPECT_EQ(drives_.label_reads, 1);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(LookASecondLater());
  EXPECT_EQ(drives_.label_reads, 11);
  EXPECT_EQ(CountLogged("has no volume information"), 1);

  // the medium comes: it arrives
  drives_.FailLabel("/media/card", platform::kErrorSuccess);
  EXPECT_TRUE(LookASecondLater());
  EXPECT_EQ(events_.Take(), (std::vector<std::string>{"arrived /media/card [CAM]"}));

  // once it departs its count starts again; after 300 failed tries it is left alone
  drives_.RemoveMount("/media/card");
  EXPECT_TRUE(LookAfterChange());
  events_.Take();
  drives_.AddDrive("/media/card", "CAM");
  drives_.FailLabel("/media/card", platform::kErrorNotReady);
  // Counted from here, 401 looks follow, one for the change and 400 a second apart, but only 300
  // of them may read the label.
  const int reads_before = drives_.label_reads;
  EXPECT_FALSE(LookAfterChange());
  for (int i = 0; i < 400; ++i) EXPECT_FALSE(LookASecondLater());
  EXPECT_EQ(drives_.label_reads - reads_before, 300);
  EXPECT_EQ(CountLogged("Drive /media/card has no volume information"), 2) << "once per arrival";
  const int lists = drives_.lists;
  EXPECT_FALSE(LookASecondLater());
  EXPECT_EQ(drives_.lists, lists) << "left alone: no more looks without a change";

  // it departs without ever having arrived
  drives_.RemoveMount("/media/card");
  EXPECT_TRUE(LookAfterChange());
  // A removal can thus be reported for a drive whose arrival never was, and receivers must cope
  // with that. The 2 mounts are "/" and the card, so this is the table from before the removal.
  EXPECT_EQ(events_.Take(), (std::vector<std::string>{"removed /media/card of 2 mounts"}));
}

TEST_F(DriveMonitorTest, OtherLabelErrorsLeaveTheDriveAloneAtOnce) {
  drives_.AddDrive("/media/locked", "X");
  drives_.FailLabel("/media/locked", platform::kErrorAccessDenied);
  monitor_.WatchChanges(*loop_);
  EXPECT_FALSE(Look());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(LookASecondLater());
  // Only "not ready" is worth another try: four looks, one read.
  EXPECT_EQ(drives_.label_reads, 1);
  EXPECT_EQ(CountLogged("Drive /media/locked has no volume information: Access is denied. (5)"), 1);
  EXPECT_TRUE(events_.Take().empty());
}

TEST_F(DriveMonitorTest, ADeviceThatVanishesUnderItsMountDeparts) {
  drives_.AddDrive("/media/usb", "USB1");
  monitor_.WatchChanges(*loop_);
  Look();
  events_.Take();
  drives_.PullDevice("/media/usb");  // the table does not change
  // The clock stands where the first look left it, so the vanished device is not noticed yet.
  EXPECT_FALSE(Look()) << "looked at no more than once a second";
  EXPECT_TRUE(LookASecondLater());
  EXPECT_EQ(events_.Take(), (std::vector<std::string>{"removed /media/usb of 2 mounts"}));
}

TEST_F(DriveMonitorTest, WithoutWordOfChangesTheTableIsReadOnceASecond) {
  // Must come before WatchChanges(): with no descriptor to wait on, the monitor has to fall back
  // on reading the table by the clock.
  drives_.SetChangeFd(-1);
  monitor_.WatchChanges(*loop_);
  Look();
  drives_.AddDrive("/media/usb", "USB1");
  EXPECT_FALSE(Look());
  EXPECT_TRUE(LookASecondLater());
  for (int i = 0; i < 3; ++i) LookASecondLater();
  // One read for the first look, none for the look within the same second, one for the arrival and
  // three for the loop make 5.
  EXPECT_EQ(drives_.lists, 5);
}

TEST_F(DriveMonitorTest, LabelsAreComparedInTheSystemCodePage) {
  // The two bytes C3 BC become the single byte FC in the code page. The lone FC below is not valid
  // UTF-8 and stays as it is, so both end up with the same byte.
  drives_.AddDrive("/media/stick", "B\xC3\xBC" "ro");  // UTF-8
  drives_.AddDrive("/media/raw", "\xFC");               // no UTF-8: taken as it is
  Look();
  EXPECT_EQ(events_.Take(), (std::vector<std::string>{"arrived /media/stick [B\xFCro]", "arrived /media/raw [\xFC]"}));
}

class EjectTest : public DriveMonitorTest {
 protected:
  void Eject(const char* directory) {
    // The callback is the monitor's request to close the watch on the drive; counting it shows
    // whether it came, and how often.
    monitor_.Eject(directory, [this] { ++watch_closes_; });
  }
  int watch_closes_ = 0;
};

TEST_F(EjectTest, OnlyRemovableDrivesAndCdRomsAreEjected) {
  drives_.AddDrive("/srv", "DATA", DriveType::kFixed);
  drives_.AddDrive("/media/cd", "DISC", DriveType::kCdRom);
  drives_.AddOtherMount("/tmp");
  // A fixed drive, a mount that is no drive, and a path with no mount of its own, which falls
  // under "/".
  for (const char* directory : {"/srv/in", "/tmp/in", "/var/in"}) {
    Eject(directory);
    EXPECT_EQ(watch_closes_, 0) << directory << ": the watch stays";
  }
  EXPECT_EQ(CountLogged("Not a removable drive!"), 3);
  EXPECT_TRUE(drives_.unmounted.empty());

  Eject("/media/cd/in");
  EXPECT_EQ(watch_closes_, 1);
  // Eject() is given a directory inside the drive, but the unmount and the ejection name the root
  // of its mount.
  EXPECT_EQ(drives_.unmounted, (std::vector<std::string>{"/media/cd"}));
  EXPECT_EQ(drives_.ejected, (std::vector<std::string>{"/media/cd"}));
}

TEST_F(EjectTest, ABusyDriveIsTriedAgainEveryHalfSecondUpTo42Times) {
  drives_.AddDrive("/media/usb", "USB1");
  drives_.FailUnmounts(5);
  Eject("/media/usb/in");
  EXPECT_EQ(watch_closes_, 1);
  // Five failures, then success at the sixth try, with a pause of 500 ms after each failure. The
  // watch is closed once, not once per try.
  EXPECT_EQ(drives_.unmount_attempts, 6);
  EXPECT_EQ(pauses_, std::vector<int>(5, 500));
  EXPECT_EQ(drives_.ejected, (std::vector<std::string>{"/media/usb"}));

  drives_.AddDrive("/media/usb", "USB1");
  drives_.FailUnmounts(100);
  pauses_.clear();
  drives_.unmount_attempts = 0;
  Eject("/media/usb");
  EXPECT_EQ(drives_.unmount_attempts, 42);
  // The pauses lie between the tries, so 42 tries need 41 of them, 20.5 seconds on the fake clock.
  // None follows the last try.
  EXPECT_EQ(pauses_.size(), 41u);
  EXPECT_EQ(drives_.ejected.size(), 1u) << "a mounted medium is never ejected";
  EXPECT_EQ(CountLogged("Drive /media/usb could not be unmounted: The requested resource is in use. (170)"), 1);
}

TEST_F(EjectTest, OtherUnmountFailuresAndStubbornMediaAreLogged) {
  drives_.AddDrive("/media/usb", "USB1");
  drives_.FailUnmounts(1, platform::kErrorAccessDenied);
  Eject("/media/usb/in");
  EXPECT_EQ(drives_.unmount_attempts, 1) << "only a busy drive is tried again";
  EXPECT_EQ(CountLogged("Drive /media/usb could not be unmounted: Access is denied. (5)"), 1);

  drives_.FailEject(platform::kErrorNotSupported);
  // The single failure is used up, so this unmount succeeds and only the ejection fails. That gets
  // a line of its own, because the drive is unmounted all the same.
  Eject("/media/usb/in");
  EXPECT_EQ(CountLogged("Drive /media/usb is unmounted, but its medium was not ejected: The request is not "
                        "supported. (50)"),
            1);
}

}  // namespace
