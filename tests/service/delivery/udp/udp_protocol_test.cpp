// The pieces of the UDP device protocol: datagrams, packet ids, addresses,
// the device maps and the sections that send and listen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/delivery/udp/udp_datagram.h"
#include "service/delivery/udp/udp_devices.h"
#include "service/delivery/udp/udp_packet_counter.h"
#include "service/delivery/udp/udp_sections.h"
#include "tests/fakes/hex_text.h"

namespace {

TEST(UdpDatagram, LayoutBothWays) {
  const std::string datagram = EncodeUdpDatagram(GUdpHeader{0x0107, 0x4241, 'D'}, std::string("a\0b", 3));
  EXPECT_EQ(HexOf(datagram), "0107414244610062") << "device big-endian, packet id as the counter holds it";

  GUdpHeader header;
  ASSERT_TRUE(DecodeUdpHeader(std::string("\xFF\xFE\x00\x01!", 5), &header));
  EXPECT_EQ(header.device, 0xFFFE);
  EXPECT_EQ(header.packet_id, 0x0100) << "the bytes 00 01 read little-endian";
  EXPECT_EQ(header.type, '!');
  EXPECT_FALSE(DecodeUdpHeader("\x00\x07\x41\x41", &header)) << "four bytes are no header";
  EXPECT_EQ(EncodeUdpDatagram(header), std::string("\xFF\xFE\x00\x01!", 5)) << "the id goes back as it came";
}

TEST(UdpPacketCounter, StartsAtTheBytes4141AndPassesOverZero) {
  GUdpPacketCounter counter;
  EXPECT_EQ(HexOf(EncodeUdpDatagram(GUdpHeader{0, counter.Next(), 'Q'})), "0000414151");
  EXPECT_EQ(HexOf(EncodeUdpDatagram(GUdpHeader{0, counter.Next(), 'Q'})), "0000424151");

  GUdpPacketCounter wrapping(0xFFFE);
  EXPECT_EQ(wrapping.Next(), 0xFFFE);
  EXPECT_EQ(wrapping.Next(), 0xFFFF);
  EXPECT_EQ(wrapping.Next(), 1) << "0 is what a file never sent holds";
  EXPECT_EQ(GUdpPacketCounter(0).Next(), 1);
}

TEST(UdpAddress, ParsesOnlyDottedAddressesWithAPort) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"10.0.0.5:4000", true},  {"127.0.0.1:65535", true}, {"10.0.0.5", false},      {"10.0.0.5:", false},
      {"10.0.0.5:0", false},    {"10.0.0.5:65536", false}, {"10.0.0.5:40x", false},  {"10.1:4000", false},
      {"host:4000", false},     {"::1:4000", false},       {"10.0.0.5:+40", false},  {"010.0.0.5:4000", false},
  };
  for (const auto& c : cases) {
    GUdpAddress address;
    EXPECT_EQ(GUdpAddress::Parse(c.text, &address), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(address.Text(), c.text);
    }
  }
  GUdpAddress address;
  ASSERT_TRUE(GUdpAddress::Parse("10.0.0.5:4000", &address));
  EXPECT_NE(address.Key(), 0u);
  EXPECT_EQ(GUdpAddress::Of(address.ToSockaddr()), address);
}

TEST(UdpDevices, IdentificationMakesADeviceKnownUntilItIsSilentFor600Seconds) {
  GUdpDevices devices;
  const time_t t0 = 1'800'000'000;
  // data from an unknown device: associated, but not known
  GUdpDevices::Noted noted = devices.Note(7, "10.0.0.5:4000", 'D', t0);
  EXPECT_FALSE(noted.known);
  EXPECT_FALSE(devices.IsActive("7", t0));
  ASSERT_NE(devices.AddressOf("7"), nullptr);
  EXPECT_EQ(*devices.AddressOf("7"), "10.0.0.5:4000");

  EXPECT_TRUE(devices.Note(7, "10.0.0.5:4000", 'I', t0).known);
  EXPECT_TRUE(devices.IsActive("7", t0));
  EXPECT_TRUE(devices.IsActive("10.0.0.5:4000", t0)) << "the address is known as well";

  // any packet refreshes a known device
  EXPECT_TRUE(devices.Note(7, "10.0.0.5:4000", '?', t0 + 500).known);
  EXPECT_TRUE(devices.IsActive("7", t0 + 1100));
  EXPECT_FALSE(devices.IsActive("7", t0 + 1101)) << "silent for more than 600 seconds";

  // a full scan drops what is silent too long from both maps
  devices.Note(9, "10.0.0.9:4000", 'I', t0 + 1000);
  devices.Expire(t0 + 1101);
  EXPECT_EQ(devices.AddressOf("7"), nullptr);
  EXPECT_FALSE(devices.IsActive("10.0.0.5:4000", t0 + 1000));
  EXPECT_TRUE(devices.IsActive("9", t0 + 1101));
  EXPECT_EQ(devices.size(), 2u) << "9 and its address";
}

TEST(UdpDevices, ADeviceNumberThatMovesIsReportedAndFollowed) {
  GUdpDevices devices;
  devices.Note(7, "10.0.0.5:4000", 'I', 100);
  EXPECT_EQ(devices.Note(7, "10.0.0.5:4000", 'D', 101).moved_from, "");
  const GUdpDevices::Noted moved = devices.Note(7, "10.0.0.66:4000", 'D', 102);
  EXPECT_EQ(moved.moved_from, "10.0.0.5:4000");
  EXPECT_TRUE(moved.known);
  EXPECT_EQ(*devices.AddressOf("7"), "10.0.0.66:4000");
}

TEST(UdpDevices, DeviceZeroIsKnownByItsAddress) {
  GUdpDevices devices;
  EXPECT_FALSE(devices.Note(0, "10.0.0.5:4000", 'D', 100).known);
  EXPECT_EQ(devices.AddressOf(""), nullptr) << "no number, no association";
  EXPECT_TRUE(devices.Note(0, "10.0.0.5:4000", 'I', 100).known);
  EXPECT_TRUE(devices.IsActive("10.0.0.5:4000", 100));
}

class RecordingReceiver final : public GUdpAckReceiver {
 public:
  explicit RecordingReceiver(uint16_t takes) : takes_(takes) {}
  bool Acknowledge(uint16_t packet_id, const GUdpAddress& from, const GStr& listener) override {
    offered.push_back(GStr::Format("%u from %s to %s", packet_id, from.Text().c_str(), listener.c_str()).str());
    return packet_id == takes_;
  }
  std::vector<std::string> offered;

 private:
  uint16_t takes_;
};

TEST(UdpSections, FoundByNameNewestFirstAndOnlyWhileLoaded) {
  GUdpSections sections;
  RecordingReceiver a(0), b(0);
  GUdpSections::Membership first = sections.Join("Listener", nullptr, a);
  EXPECT_EQ(sections.Find("LISTENER")->receiver, &a);
  {
    GUdpSections::Membership second = sections.Join("listener", nullptr, b);
    EXPECT_EQ(sections.Find("listener")->receiver, &b) << "the newest, as in the list of active sections";
    EXPECT_EQ(sections.Find("Listener")->name, "listener");
  }
  EXPECT_EQ(sections.Find("listener")->receiver, &a) << "the other one left";
  GUdpSections::Membership moved = std::move(first);
  EXPECT_NE(sections.Find("listener"), nullptr);
  moved = GUdpSections::Membership();
  EXPECT_EQ(sections.Find("listener"), nullptr);
}

TEST(UdpSections, AnAcknowledgementIsOfferedUntilASectionTakesIt) {
  GUdpSections sections;
  RecordingReceiver older(0x4141), newer(0x4242);
  GUdpSections::Membership a = sections.Join("a", nullptr, older);
  GUdpSections::Membership b = sections.Join("b", nullptr, newer);
  GUdpAddress from;
  ASSERT_TRUE(GUdpAddress::Parse("10.0.0.5:4000", &from));

  EXPECT_TRUE(sections.Acknowledge(0x4141, from, "in"));
  EXPECT_EQ(newer.offered, std::vector<std::string>{"16705 from 10.0.0.5:4000 to in"});
  EXPECT_EQ(older.offered, std::vector<std::string>{"16705 from 10.0.0.5:4000 to in"});
  EXPECT_TRUE(sections.Acknowledge(0x4242, from, "in"));
  EXPECT_EQ(older.offered.size(), 1u) << "taken by the first one asked";
  EXPECT_FALSE(sections.Acknowledge(0x4343, from, "in"));
  EXPECT_FALSE(sections.Acknowledge(0, from, "in"));
  EXPECT_EQ(newer.offered.size(), 3u) << "packet id 0 is offered to no one";
}

}  // namespace
