// Sending files to devices: the send file's rows, every status and message,
// the packet id a file keeps, and the "udp://" delivery around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/exclusive_open.h"
#include "platform/base/last_error.h"
#include "service/delivery/udp/udp_delivery.h"
#include "service/delivery/udp/udp_send.h"
#include "tests/fakes/fake_section_values.h"
#include "tests/fakes/hex_text.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/temp_dir.h"

namespace {

constexpr time_t kNow = 1'800'000'000;


class RecordingLink final : public GUdpLink {
 public:
  struct Sent {
    std::string to;
    std::string datagram;
  };
  GUdpDevices& devices() override { return devices_; }
  bool Send(const GUdpAddress& to, std::string_view datagram) override {
    if (fails) {
      platform::SetLastError(10065);
      return false;
    }
    sent.push_back({to.Text().str(), std::string(datagram)});
    return true;
  }

  GUdpDevices devices_;
  std::vector<Sent> sent;
  bool fails = false;
};

class SendUdpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLoggedMessages();
    link.devices().Note(7, "10.0.0.5:4000", 'I', kNow - 10);
    link.devices().Note(0, "10.0.0.6:5000", 'I', kNow - 10);  // also makes the empty key known
    link.devices().Note(0, "1.2.3:5", 'I', kNow - 10);        // not an address
    link.devices().Note(0, "10.0.0.9:0", 'I', kNow - 10);     // no port
    link.devices().Note(9, "10.0.0.9:4000", 'I', kNow - 700);  // silent too long
  }
  int Send(const std::string& file, GFileEntry& entry) {
    return SendUdp(via, entry, file, counter, kNow);
  }

  RecordingLink link;
  GUdpSections::Member via{"listener", &link, nullptr};
  GUdpPacketCounter counter;
};

TEST_F(SendUdpTest, StatusesAndTheirMessages) {
  const struct {
    std::string file;
    int status;
    std::string message;  // the last message logged; "" for a datagram sent
    std::string to;
    std::string datagram_hex;
  } cases[] = {
      {"7\nD\npayload", 100, "", "10.0.0.5:4000", "0007414144" + HexOf("payload")},
      // blanks and line breaks after the rows are passed over; the payload keeps its bytes
      {LiteralBytes("7 \t\r\n\r\nD\r\n\r\npay\nload\r\n\0\xff"), 100, "", "10.0.0.5:4000",
       "0007414144" + HexOf(LiteralBytes("pay\nload\r\n\0\xff"))},
      {"10.0.0.6:5000\nX\n", 100, "", "10.0.0.6:5000", "0000414158"},
      {"no line feed", 400, "Invalid format in file for UDP send: no first row", "", ""},
      {"8\nD\nx", 404, "Device 8 is not active!", "", ""},
      {"9\nD\nx", 404, "Device 9 is not active!", "", ""},
      {"10.0.0.7:4000\nD\nx", 404, "Device 10.0.0.7:4000 is not active!", "", ""},
      {"\nD\nx", 400, "Invalid format in file for UDP send: missing colon", "", ""},
      {"1.2.3:5\nD\nx", 400, "Invalid UDP address - don't know where to send!", "", ""},
      {"10.0.0.9:0\nD\nx", 400, "Invalid UDP address - don't know where to send!", "", ""},
      {"7\nD", 400, "Invalid format in file for UDP send: missing second row", "", ""},
      {"7\n\r\n", 400, "Invalid format in file for UDP send: missing second row", "", ""},
      // outside text is logged escaped
      {"\x1b[2J\nD\n", 404, "Device \\x1b[2J is not active!", "", ""},
  };
  for (const auto& c : cases) {
    link.sent.clear();
    GFileEntry entry("f.txt");
    counter = GUdpPacketCounter();
    EXPECT_EQ(Send(c.file, entry), c.status) << HexOf(c.file);
    EXPECT_EQ(entry.packet_id, GUdpPacketCounter::kFirst) << "given at the first sending, whatever came of it";
    if (c.status == 100) {
      ASSERT_EQ(link.sent.size(), 1u) << HexOf(c.file);
      EXPECT_EQ(link.sent[0].to, c.to);
      EXPECT_EQ(HexOf(link.sent[0].datagram), c.datagram_hex);
      GUdpAddress to;
      ASSERT_TRUE(GUdpAddress::Parse(c.to.c_str(), &to));
      EXPECT_EQ(entry.udp_ack_from, to.Key()) << "awaits the acknowledgement from there";
    } else {
      EXPECT_TRUE(link.sent.empty()) << HexOf(c.file);
      EXPECT_EQ(LoggedMessages().back(), c.message) << HexOf(c.file);
      EXPECT_EQ(entry.udp_ack_from, 0u);
    }
  }
}

TEST_F(SendUdpTest, TheLogShowsWhatIsSentWhere) {
  GFileEntry entry("f.txt");
  ASSERT_EQ(Send("7\nD\nhello\n", entry), 100);
  const std::vector<std::string> expected = {
      "Contents of UDP file to send (len=10):\n7\\nD\\nhello\\n",
      "Device 7 maps to destination 10.0.0.5:4000",
      "Sending UDP packet to device 7 (10.0.0.5:4000), paylen=6",
  };
  EXPECT_EQ(LoggedMessages(), expected);
}

TEST_F(SendUdpTest, AFileKeepsItsPacketIdForEveryRetry) {
  GFileEntry entry("f.txt");
  ASSERT_EQ(Send("7\nD\n1", entry), 100);
  ASSERT_EQ(Send("7\nD\n2", entry), 100);
  GFileEntry other("g.txt");
  ASSERT_EQ(Send("7\nD\n3", other), 100);
  ASSERT_EQ(link.sent.size(), 3u);
  EXPECT_EQ(link.sent[0].datagram.substr(2, 2), "AA");
  EXPECT_EQ(link.sent[1].datagram.substr(2, 2), "AA");
  EXPECT_EQ(link.sent[2].datagram.substr(2, 2), "BA");
}

TEST_F(SendUdpTest, ASendThatFailsIs998AndASectionWithoutSocket400) {
  GFileEntry entry("f.txt");
  link.fails = true;
  EXPECT_EQ(Send("7\nD\nx", entry), 998);
  EXPECT_EQ(LoggedMessages().back().rfind("Socket send error 10065: ", 0), 0u) << LoggedMessages().back();
  EXPECT_EQ(entry.udp_ack_from, 0u) << "nothing went out, so nothing is awaited";

  const GUdpSections::Member no_socket{"plain", nullptr, nullptr};
  GFileEntry fresh("g.txt");
  EXPECT_EQ(SendUdp(no_socket, fresh, "7\nD\nx", counter, kNow), 400);
  EXPECT_EQ(LoggedMessages().back(), "UDP sending via section 'plain' is not possible - no socket!");
  EXPECT_NE(fresh.packet_id, 0) << "the id is given first";
}

class NoAcks final : public GUdpAckReceiver {
 public:
  bool Acknowledge(uint16_t, const GUdpAddress&, const GStr&) override { return false; }
};

TEST_F(SendUdpTest, TheDeliveryFindsItsListenerByNameOrWaitsAMinute) {
  TempDir dir;
  GSectionConfig config("key", "out");
  config.Read(FakeSectionValues{{"directory", dir.path().c_str()}, {"url", "udp://Listener"}});
  GUdpSections sections;
  GUdpDelivery delivery(config, sections, counter);
  const std::string path = dir.Write("f.txt", "7\nD\nreading");

  GFileEntry entry("f.txt");
  platform::ExclusiveFile file;
  ASSERT_TRUE(file.Open(path.c_str()));
  GDeliveryResult result = delivery.Deliver(entry, std::move(file));
  EXPECT_EQ(result.kind, GDeliveryResult::Kind::kPostponed);
  EXPECT_EQ(LoggedMessages().back(), "Error: UDP procotol references unknown section 'Listener'");

  NoAcks receiver;
  GUdpSections::Membership joined = sections.Join("listener", &link, receiver);
  ASSERT_TRUE(file.Open(path.c_str()));
  result = delivery.Deliver(entry, std::move(file));
  EXPECT_EQ(result.kind, GDeliveryResult::Kind::kAnswered);
  EXPECT_EQ(result.status, 100);
  EXPECT_EQ(result.status_text, "");
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0].datagram.substr(5), "reading");
}

}  // namespace
