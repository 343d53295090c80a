// Two sections in one process, as the service puts them together: "in"
// listens for devices, "out" sends its files to them through "in"
// ("udp://in"). A simulated device on loopback talks to them; the clock is
// the test's.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/events/event_loop.h"
#include "service/sections/section_collect.h"
#include "service/sections/section_lists.h"
#include "service/sections/section_pass.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_drive_system.h"
#include "tests/fakes/fake_section_values.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/udp_device.h"

namespace {

using Datagram = UdpDevice::Datagram;

// Each test starts with both sections running and device 7 already known to the listener. Log
// lines are counted from an empty log, and time moves only when a test advances the clock.
class UdpSectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLoggedMessages();
    std::filesystem::create_directories(dir / "in");
    std::filesystem::create_directories(dir / "out");
    const std::string in = dir / "in";
    const std::string out = dir / "out";
    // The order of loading matters: new sections go to the front of the active list, so "out" ends
    // up first and "in" last.
    load_section(lists,
                 FakeSectionValues{{"directory", in.c_str()},
                                   {"url", "null"},
                                   {"listenport", static_cast<uint32_t>(port)},
                                   {"initialdelay", 0u}},
                 "key", "in");
    load_section(lists,
                 FakeSectionValues{{"directory", out.c_str()},
                                   {"url", "udp://IN"},
                                   {"initialdelay", 0u},
                                   {"response100", "retry 30"},
                                   {"response200", "delete"}},
                 "key", "out");
    // Both sections go through the same start, including "out", which has no listening port.
    for (const auto& section : lists.active) Start(*section);
    // The reservation is given up only after "in" was loaded with the port, so no other process
    // can take it in between.
    reserved.Release();  // the listener holds the port now
    Pass();
    // The device identifies itself; its packet is stored in "in" like any data.
    device.Send(port, 7, "i1", 'I', "serial 123");
    ASSERT_TRUE(Handle());
    // The listener answers the identification. Taking that answer out here means the first Receive
    // in a test returns a datagram the test itself caused.
    ASSERT_TRUE(device.Receive());
  }
  void TearDown() override { delete_all_sections(lists); }

  // What the service does with each active section: its socket watched, its files collected.
  void Start(GSection& section) {
    section.WatchSocket(events);
    CollectFiles(section, events, nullptr, drives);
  }

  // Waits for the loop's next event and handles it.
  bool Handle() { return events.Wait(5000) == platform::EventLoop::WaitResult::kEvents; }
  void Pass() { process_sections(lists, platform::Now()); }
  // Writes a file for "out" and runs passes until it was delivered.
  void Deliver(const std::string& name, const std::string& contents) {
    // The text stops before the status code, so Deliver returns for any outcome, 100 as well as
    // 404, and the test checks which one it was.
    WriteAndPassUntil("out/" + name, contents, "In out: sending of '" + name + "' returned");
  }
  // Writes a file and runs passes until `logged` is logged once more.
  void WriteAndPassUntil(const std::string& path, const std::string& contents, const std::string& logged) {
    // Counting from the present number lets the same message be awaited again. After 100 rounds of
    // up to 50 ms the loop gives up silently, so callers have to check the result themselves.
    const int before = CountLogged(logged);
    dir.Write(path, contents);
    for (int i = 0; i < 100 && CountLogged(logged) == before; ++i) {
      events.Wait(50);
      Pass();
    }
  }
  bool Waiting(const std::string& name) const { return std::filesystem::exists(dir / ("out/" + name)); }
  void Ack(UdpDevice& from, const std::string& packet_id) {
    // Acknowledgements carry device number 7, the one announced in SetUp. Handling the event here
    // means the effect can be checked right after Ack.
    from.Send(port, 7, packet_id, '!');
    ASSERT_TRUE(Handle());
  }

  // Members are built in this order, and some need an earlier one: use_clock refers to clock, port
  // is read from reserved, and drives works on no_drives.
  TempDir dir;
  FakeClock clock{1'800'000'000'000'000};
  ScopedClock use_clock{clock};
  ReservedUdpPort reserved;
  uint16_t port = reserved.port();
  platform::EventLoop events;
  FakeDriveSystem no_drives;
  GDriveMonitor drives{no_drives};
  GSectionLists lists;
  UdpDevice device;
};

TEST_F(UdpSectionsTest, AFileReachesTheDeviceAndItsAcknowledgementRunsThe200Chain) {
  // The first row names the device and the second the packet type. All that follows is payload, so
  // its own line break is sent unchanged.
  Deliver("cmd.txt", "7\nD\nhello\r\nworld");
  std::optional<Datagram> sent = device.Receive();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->device, 7);
  EXPECT_EQ(sent->type, 'D');
  EXPECT_EQ(sent->payload, "hello\r\nworld");
  EXPECT_EQ(sent->from_port, port) << "through the listening socket";
  EXPECT_EQ(CountLogged("In out: sending of 'cmd.txt' returned 100 "), 1);
  // Sending gives only the interim status 100, whose chain is "retry 30". The file stays until the
  // acknowledgement turns that into 200.
  EXPECT_TRUE(Waiting("cmd.txt"));

  Ack(device, sent->packet_id);
  // The line is logged under "in", whose socket received the acknowledgement, although the file
  // belongs to "out".
  EXPECT_EQ(CountLogged("In in: UDP ack for 'cmd.txt' gives status 200"), 1);
  EXPECT_FALSE(Waiting("cmd.txt")) << "response200 deletes it";
}

TEST_F(UdpSectionsTest, ForgedOrUnmatchedAcknowledgementsChangeNothing) {
  Deliver("cmd.txt", "7\nD\nhello");
  std::optional<Datagram> sent = device.Receive();
  ASSERT_TRUE(sent);
  UdpDevice elsewhere;
  // The length is given because a string built from the bare literal would stop at the first zero
  // byte.
  Ack(device, std::string("\x00\x00", 2));
  // Picks an id that certainly differs from the real one: "zz", or "zy" should the real one be
  // "zz".
  Ack(device, sent->packet_id == "zz" ? "zy" : "zz");
  // The id is right this time, but it comes from another socket than the one the packet went to.
  Ack(elsewhere, sent->packet_id);
  // Ack has already waited for each datagram to be handled, so a count of 0 means they were
  // rejected and not merely late.
  EXPECT_EQ(CountLogged("UDP ack for"), 0);
  EXPECT_TRUE(Waiting("cmd.txt"));

  Ack(device, sent->packet_id);
  EXPECT_FALSE(Waiting("cmd.txt"));
  Ack(device, sent->packet_id);
  EXPECT_EQ(CountLogged("UDP ack for"), 1) << "settled once";
}

TEST_F(UdpSectionsTest, AMissingAcknowledgementLeavesTheFileToItsResponse100Chain) {
  Deliver("cmd.txt", "7\nD\nhello");
  std::optional<Datagram> first = device.Receive();
  ASSERT_TRUE(first);
  // With "retry 30", 29'000 ms is one second short of the retry; the 1'000 ms added later makes
  // exactly 30 seconds.
  clock.AdvanceMs(29'000);
  Pass();
  EXPECT_TRUE(device.Receive(0) == std::nullopt) << "not before the retry";
  clock.AdvanceMs(1'000);
  Pass();
  std::optional<Datagram> again = device.Receive();
  ASSERT_TRUE(again);
  // Because the id is kept, an acknowledgement of the first packet also settles the file after it
  // was sent again.
  EXPECT_EQ(again->packet_id, first->packet_id) << "the same packet id for every retry";
  EXPECT_EQ(CountLogged("In out: sending of 'cmd.txt' returned 100 "), 2);
  Ack(device, first->packet_id);
  EXPECT_FALSE(Waiting("cmd.txt"));
}

TEST_F(UdpSectionsTest, AnAddressRowGoesToThatAddressWithDeviceNumber0) {
  // The first row holds an address in place of a device number, so no identified device is needed.
  // Nothing follows the type row, which gives an empty payload.
  Deliver("raw.txt", device.address() + "\nX\n");
  std::optional<Datagram> sent = device.Receive();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->device, 0);
  EXPECT_EQ(sent->type, 'X');
  EXPECT_EQ(sent->payload, "");
}

TEST_F(UdpSectionsTest, ASilentDeviceIsNotActive) {
  // The device was last heard in SetUp, 601 seconds ago by the test's clock, which is long enough
  // for it to count as silent.
  clock.AdvanceMs(601'000);
  Deliver("late.txt", "7\nD\nhello");
  EXPECT_EQ(CountLogged("Device 7 is not active!"), 1);
  EXPECT_EQ(CountLogged("In out: sending of 'late.txt' returned 404 "), 1);
  // "out" defines chains for 100 and 200 only, so after a 404 the file stays where it is.
  EXPECT_TRUE(Waiting("late.txt"));
}

TEST_F(UdpSectionsTest, AFileForASectionThatIsNotActiveWaitsAMinute) {
  std::filesystem::create_directories(dir / "lost");
  const std::string lost = dir / "lost";
  const FakeSectionValues values{{"directory", lost.c_str()}, {"url", "udp://gone"}, {"initialdelay", 0u}};
  // This section is added after SetUp has started the others, so it needs its own Start. Loading
  // it succeeds because one section's load does not look for the destination "gone".
  Start(load_section(lists, values, "key", "lost"));
  const std::string error = "Error: UDP procotol references unknown section 'gone'";
  WriteAndPassUntil("lost/cmd.txt", "7\nD\nx", error);
  ASSERT_EQ(CountLogged(error), 1);
  // The clock has not moved since the error, so this pass must leave the file alone; the 60'000 ms
  // below make it due again.
  Pass();
  EXPECT_EQ(CountLogged(error), 1) << "not at every pass";
  clock.AdvanceMs(60'000);
  Pass();
  EXPECT_EQ(CountLogged(error), 2);
  EXPECT_EQ(CountLogged("sending of 'cmd.txt' returned"), 0) << "no answer, no action";
}

TEST_F(UdpSectionsTest, DevicesExpireAtTheListenersFullScan) {
  clock.AdvanceMs(601'000);
  // Setting next_rescan to 0 makes the full scan of each section due at the next pass.
  for (const auto& section : lists.active) section->next_rescan = 0;
  Pass();
  // "in" was loaded first and later sections are put in front of it, so the listener's section is
  // the last in the list.
  GUdpListener* listener = lists.active.back()->udp_listener();
  ASSERT_NE(listener, nullptr);
  EXPECT_EQ(listener->devices().size(), 0u);
  EXPECT_EQ(listener->devices().AddressOf("7"), nullptr);
}

}  // namespace
