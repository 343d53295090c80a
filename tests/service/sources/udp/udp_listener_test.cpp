// A listening section's socket against a simulated device on loopback: what
// is acknowledged, stored, asked and refused, and how receive errors are met.
#include "service/sources/udp/udp_listener.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_section_values.h"
#include "tests/fakes/faulty_file_system.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/udp_device.h"

namespace {

using Datagram = UdpDevice::Datagram;

// Plays the sending section that waits for acknowledgements: it notes each one offered and claims
// it by returning true.
class RecordingReceiver final : public GUdpAckReceiver {
 public:
  bool Acknowledge(uint16_t packet_id, const GUdpAddress& from, const GStr& listener) override {
    offered.push_back(GStr::Format("%04x from %s to %s", packet_id, from.Text().c_str(), listener.c_str()).str());
    return true;
  }
  std::vector<std::string> offered;
};

// The port stays 0, so the kernel picks a free one and tests running side by side do not collide.
// Listen() asks for the number afterwards.
platform::UniqueFd LoopbackSocket() {
  platform::UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return fd;
}

class UdpListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLoggedMessages();
    Listen("");
  }

  // A fresh listener "in" on a loopback port, with `allowfrom`.
  void Listen(const char* allowfrom) {
    // The old listener goes first, because the config it was built from is replaced below.
    listener.reset();
    platform::UniqueFd socket = LoopbackSocket();
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    config = std::make_unique<GSectionConfig>("key", "in");
    config->Read(FakeSectionValues{{"directory", dir.path().c_str()},
                                   {"url", "null"},
                                   {"listenport", static_cast<uint32_t>(port)},
                                   {"allowfrom", allowfrom}});
    GUdpReceiverParts parts;
    parts.sections = &sections;
    parts.counter = &counter;
    // Files are written through this object, so a test can make the disk fail.
    parts.file_system = &disk;
    listener = std::make_unique<GUdpListener>(*config, std::move(socket), parts);
  }

  // Reads what the devices sent, once it has arrived.
  void Pump() {
    // Loopback delivers quickly; the 5 seconds only keep a lost datagram from hanging the test. A
    // failed ASSERT leaves just this helper, and the test itself goes on.
    pollfd readable{listener->fd(), POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 5000), 1);
    listener->OnReadable();
  }
  void Send(UdpDevice& from, uint16_t number, std::string_view id, char type, std::string_view payload = {}) {
    from.Send(port, number, id, type, payload);
    Pump();
  }
  // True when the next thing `to` receives is the acknowledgement of a poll
  // sent now by a device never heard of: nothing was sent to it before. The
  // identification request that follows is taken too.
  bool NothingBefore(UdpDevice& to) {
    // Relies on loopback keeping the order of datagrams: a stray answer to something earlier would
    // be received before this acknowledgement and fail the comparison. The poll writes no file, so
    // Files() can still be checked afterwards.
    Send(to, 65535, "zz", '?');
    std::optional<Datagram> next = to.Receive();
    std::optional<Datagram> request = to.Receive();
    return next && next->type == '!' && next->packet_id == "zz" && request && request->type == 'Q' &&
           request->device == 65535;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string OnlyFileContents() const {
    const std::vector<std::string> names = Files();
    EXPECT_EQ(names.size(), 1u);
    // The size check does not stop the test, so an empty directory has to be handled here.
    return names.empty() ? "" : ReadFile(dir / names[0]);
  }
  std::string In(const std::string& message) const { return "In in: " + message; }

  TempDir dir;
  FakeClock clock{1'800'000'000'000'000};
  ScopedClock use_clock{clock};
  GUdpSections sections;
  RecordingReceiver acks;
  // Joins under the name "out" with the recorder as its receiver, and is held for the whole test
  // so that acknowledgements have somewhere to go. It needs sections and acks, which are declared
  // before it.
  GUdpSections::Membership out = sections.Join("out", nullptr, acks);
  GUdpPacketCounter counter;
  FaultyFileSystem disk;
  std::unique_ptr<GSectionConfig> config;
  // Declared after the config, the sections, the counter and the disk it works with, so that it is
  // destroyed before them.
  std::unique_ptr<GUdpListener> listener;
  uint16_t port = 0;
  UdpDevice device;
};

TEST_F(UdpListenerTest, AShortDatagramIsLoggedAndNotAcknowledged) {
  // Three bytes are less than the header, which takes five: two for the device number, two for the
  // packet id and one for the type.
  device.SendRaw(port, "abc");
  Pump();
  EXPECT_EQ(CountLogged(In("Got only 3 bytes of UDP data from " + device.address())), 1);
  EXPECT_TRUE(NothingBefore(device));
  EXPECT_TRUE(Files().empty());
}

TEST_F(UdpListenerTest, AnUnknownDevicesDataIsStoredAcknowledgedAndAskedToIdentify) {
  Send(device, 7, "\x12\x34", 'D', "reading 42");
  // The acknowledgement comes first and repeats the device number and packet id of the data, with
  // no payload. The identification request follows under an id of the listener's own.
  std::optional<Datagram> ack = device.Receive();
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->device, 7);
  EXPECT_EQ(ack->packet_id, "\x12\x34");
  EXPECT_EQ(ack->type, '!');
  EXPECT_EQ(ack->payload, "");
  std::optional<Datagram> request = device.Receive();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->device, 7);
  EXPECT_EQ(request->packet_id, "AA") << "the counter's first id, bytes 41 41";
  EXPECT_EQ(request->type, 'Q');
  EXPECT_EQ(OnlyFileContents(), "7\r\nD\r\nreading 42");
  EXPECT_EQ(CountLogged(In("UDP packet from device 7 (" + device.address() + "): D reading 42")), 1);
  EXPECT_EQ(CountLogged(In("Unidentified UDP device - sending identification request")), 1);
}

TEST_F(UdpListenerTest, AnIdentifiedDeviceIsRefreshedByPollsWithoutFiles) {
  // The length is given because the id begins with a zero byte, at which the literal would
  // otherwise end.
  Send(device, 7, std::string("\x00\x01", 2), 'I', "serial 123");
  ASSERT_TRUE(device.Receive());
  EXPECT_TRUE(NothingBefore(device)) << "no identification request";
  EXPECT_EQ(OnlyFileContents(), "7\r\nI\r\nserial 123");
  // The device can be found by its number as well as by its address.
  EXPECT_TRUE(listener->devices().IsActive("7", platform::Now()));
  EXPECT_TRUE(listener->devices().IsActive(device.address().c_str(), platform::Now()));

  clock.AdvanceMs(500'000);
  Send(device, 7, std::string("\x00\x02", 2), '?');
  std::optional<Datagram> ack = device.Receive();
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->type, '!');
  EXPECT_EQ(ack->packet_id, std::string("\x00\x02", 2));
  EXPECT_EQ(Files().size(), 1u) << "a poll writes no file";
  // The poll came 500 seconds after the identification. Adding 599 to the time of the poll makes
  // 1099 since the identification, so the activity has to count from the poll.
  EXPECT_TRUE(listener->devices().IsActive("7", platform::Now() + 599)) << "refreshed";
}

TEST_F(UdpListenerTest, AcknowledgementsGoToTheSectionsAndAreNotAnswered) {
  Send(device, 7, "AB", '!');
  Send(device, 7, std::string("\x00\x00", 2), '!');
  // The id's bytes 41 42 are read low byte first, which gives 4241. Of the two acknowledgements
  // only this one is offered.
  EXPECT_EQ(acks.offered, std::vector<std::string>{"4241 from " + device.address() + " to in"})
      << "packet id 0 is no acknowledgement of any file";
  EXPECT_TRUE(NothingBefore(device));
  EXPECT_TRUE(Files().empty());
}

TEST_F(UdpListenerTest, EveryPayloadByteButALoneLineFeedIsStoredAsItCame) {
  std::string payload;
  for (int byte = 0; byte < 256; ++byte) payload += static_cast<char>(byte);
  payload += "\r\n";
  Send(device, 7, "p1", 'D', payload);
  std::string stored = payload;
  // Byte values equal their positions here, so the line feed sits at 10. The CR at 13 is followed
  // by 14 and the final CR LF is already a pair, so neither of them changes.
  stored.replace(10, 1, "\r\n");  // the line feed after byte 9 stands alone
  EXPECT_EQ(OnlyFileContents(), "7\r\nD\r\n" + stored);
}

// A file's second row holds the type, so a line break cannot be stored as
// one: such a datagram is refused rather than forwarded as something else.
TEST_F(UdpListenerTest, ALineBreakForATypeIsNeitherAcknowledgedNorStored) {
  for (const char type : {'\n', '\r'}) {
    Send(device, 5, "p1", type, "x\nrest");
    EXPECT_EQ(CountLogged(In("UDP packet from " + device.address() +
                             " has a line break for its type: neither acknowledged nor stored")),
              type == '\n' ? 1 : 2);
    EXPECT_TRUE(NothingBefore(device)) << static_cast<int>(type);
    EXPECT_TRUE(Files().empty());
  }
}

TEST_F(UdpListenerTest, ADatagramLongerThanTheBufferIsNeitherAcknowledgedNorStored) {
  // With the header's 5 bytes this makes exactly 1600, the longest datagram that is accepted.
  Send(device, 7, "p1", 'D', std::string(1600 - 5, 'x'));
  ASSERT_TRUE(device.Receive()) << "1600 bytes fit";
  EXPECT_EQ(Files().size(), 1u);
  // Taken off the socket here, or NothingBefore() at the end would meet it first.
  ASSERT_TRUE(device.Receive()) << "the identification request";

  Send(device, 7, "p2", 'D', std::string(1700 - 5, 'y'));
  // The buffer holds the first 1600 of the 1700 bytes, so after the header 1595 bytes of payload
  // are left to log. The packet is logged even though it is refused.
  EXPECT_EQ(CountLogged(In("UDP packet from device 7 (" + device.address() + "): D " + std::string(1595, 'y'))), 1);
  EXPECT_EQ(CountLogged(In("Socket callback error: ")), 1);
  EXPECT_EQ(CountLogged(In("UDP packet of 1700 bytes from " + device.address() +
                           " is longer than 1600 bytes: neither acknowledged nor stored")),
            1);
  EXPECT_TRUE(NothingBefore(device));
  EXPECT_EQ(Files().size(), 1u);
}

TEST_F(UdpListenerTest, ADeviceWithoutNumberIsNamedByItsAddress) {
  Send(device, 0, "p1", 'D', "x");
  // Number 0 means that the device has none, so the file's first row holds the address instead.
  EXPECT_EQ(OnlyFileContents(), device.address() + "\r\nD\r\nx");
  ASSERT_TRUE(device.Receive());
  std::optional<Datagram> request = device.Receive();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->type, 'Q');
  EXPECT_EQ(request->device, 0);
}

TEST_F(UdpListenerTest, ADeviceNumberMovingToAnotherAddressIsReportedAndFollowed) {
  UdpDevice moved;
  Send(device, 7, "p1", 'I');
  // The same number from another socket: the table follows the latest sender, so later packets for
  // device 7 go to the new address.
  Send(moved, 7, "p2", 'D', "x");
  EXPECT_EQ(CountLogged(In("UDP device 7 moved from " + device.address() + " to " + moved.address())), 1);
  EXPECT_EQ(*listener->devices().AddressOf("7"), moved.address().c_str());
}

TEST_F(UdpListenerTest, AllowFromKeepsOtherSendersOut) {
  // Replaces the listener from SetUp(), which was given an empty list. The new one takes a single
  // address and a network, with a blank after the comma.
  Listen("127.0.0.1, 10.0.0.0/8");
  UdpDevice stranger("127.0.0.2");
  Send(stranger, 7, "p1", 'I', "x");
  EXPECT_EQ(CountLogged(In("UDP packet from " + stranger.address() +
                           " refused: the sender is not allowed by 'allowfrom'")),
            1);
  Send(device, 7, "p2", 'D', "y");
  ASSERT_TRUE(device.Receive());
  // No waiting is needed: the stranger's datagram was handled before the device's, whose answer is
  // already here.
  EXPECT_FALSE(stranger.Receive(0)) << "the allowed device's answer came; none went to the stranger";
  EXPECT_EQ(OnlyFileContents(), "7\r\nD\r\ny");
  EXPECT_EQ(*listener->devices().AddressOf("7"), device.address().c_str()) << "the stranger moved nothing";
}

TEST_F(UdpListenerTest, OutsideTextIsLoggedEscaped) {
  // The payload tries to start a log line of its own and to send a terminal sequence. The type is
  // a line feed too, so the packet is refused, but its text reaches the log all the same.
  Send(device, 7, "p1", '\n', "x\nIn in: forged\x1b[0m");
  EXPECT_EQ(CountLogged(In("UDP packet from device 7 (" + device.address() + "): \\n x\\nIn in: forged\\x1b[0m")), 1);
  // Looks through every message, not just the expected one, for a real line feed in front of the
  // forged text.
  for (const std::string& message : LoggedMessages()) EXPECT_EQ(message.find("\nIn in: forged"), std::string::npos);
}

TEST_F(UdpListenerTest, AnUnstoredDatagramIsNotAcknowledgedSoTheDeviceSendsItAgain) {
  // The fault hits one open only: the same datagram sent again below is stored. The retry keeps
  // its packet id and must not be dropped as a duplicate, since the first was never acknowledged.
  disk.Fail(FaultyFileSystem::kOpen, ENOSPC);
  Send(device, 7, "p1", 'D', "x");
  EXPECT_EQ(CountLogged(In("Cannot store the UDP packet from " + device.address() + " in '" + dir.path() + "': ")),
            1);
  EXPECT_TRUE(NothingBefore(device));
  Send(device, 7, "p1", 'D', "x");
  ASSERT_TRUE(device.Receive());
  EXPECT_EQ(OnlyFileContents(), "7\r\nD\r\nx");
}

TEST_F(UdpListenerTest, AReceiveErrorThatRepeatsPausesTheSocketForASecond) {
  // An eventfd that holds a count stays readable, and every receive on it fails.
  platform::EventLoop events;
  platform::UniqueFd always_failing(eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC));
  GSectionConfig section("key", "in");
  section.Read(FakeSectionValues{{"directory", dir.path().c_str()}, {"url", "null"}});
  // Declared after the event loop it registers with, so it is destroyed while the loop still
  // exists.
  GUdpListener failing(section, std::move(always_failing));
  failing.Listen(events);
  ASSERT_EQ(events.Wait(0), platform::EventLoop::WaitResult::kEvents);
  EXPECT_EQ(CountLogged(In("Socket recv error: ")), 1) << "tried again at once, logged once";
  EXPECT_FALSE(failing.listening());
  // The descriptor is still readable, so a timeout shows that the loop is no longer watching it
  // during the pause.
  EXPECT_EQ(events.Wait(0), platform::EventLoop::WaitResult::kTimeout) << "no spinning";

  // This event is the end of the pause, not a receive: listening is on again afterwards, and only
  // the next wait meets the error and pauses once more.
  ASSERT_EQ(events.Wait(5000), platform::EventLoop::WaitResult::kEvents) << "the pause ends";
  EXPECT_TRUE(failing.listening());
  ASSERT_EQ(events.Wait(0), platform::EventLoop::WaitResult::kEvents);
  EXPECT_FALSE(failing.listening()) << "paused again";
  EXPECT_EQ(CountLogged(In("Socket recv error: ")), 1) << "the same error is not logged again";
}

}  // namespace
