// End to end through the real "kestro interactive" program: the section
// "drop" listens for field devices, the section "send" delivers its files to
// them through it ("udp://drop"); a simulated device on loopback plays the
// field device.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/fakes/udp_device.h"
#include "tests/service/app/kestro_process.h"

namespace {

constexpr int kPatientMs = 20000;

class KestroUdpDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "out");
    kestro.Start("\"url\"=\"null\"\n\"listenport\"=dword:" + Hex(port) + "\n\"initialdelay\"=dword:00000000\n",
                 KestroProcess::Section("send", "\"directory\"=\"" + (dir / "out") +
                                                    "\"\n\"url\"=\"udp://DROP\"\n"
                                                    "\"initialdelay\"=dword:00000000\n"
                                                    "\"response100\"=\"retry 1\"\n"
                                                    "\"response200\"=\"delete\"\n"));
    ASSERT_TRUE(kestro.WaitForLog("Listening for UDP packets on port " + std::to_string(port))) << kestro.Log();
    reserved.Release();
  }
  static std::string Hex(unsigned value) {
    char text[9];
    snprintf(text, sizeof text, "%08x", value);
    return text;
  }

  TempDir dir;
  KestroProcess kestro{dir};
  ReservedUdpPort reserved;
  uint16_t port = reserved.port();
  UdpDevice device;
};

TEST_F(KestroUdpDevicesTest, ADeviceIsHeardAndAFileReachesItUntilItAcknowledges) {
  // The device identifies itself: acknowledged, and stored as a file that "drop" delivers.
  device.Send(port, 7, "i1", 'I', "serial 123");
  std::optional<UdpDevice::Datagram> ack = device.Receive(kPatientMs);
  ASSERT_TRUE(ack) << kestro.Log();
  EXPECT_EQ(ack->type, '!');
  EXPECT_EQ(ack->packet_id, "i1");
  ASSERT_TRUE(kestro.WaitForLog("In drop: file 'udp_")) << kestro.Log();

  // A file for device 7 goes out through the listening socket and, without an
  // acknowledgement, again after its response100 chain's second, same id.
  dir.Write("out/cmd.txt", "7\nD\nopen valve 3");
  std::optional<UdpDevice::Datagram> sent = device.Receive(kPatientMs);
  ASSERT_TRUE(sent) << kestro.Log();
  EXPECT_EQ(sent->device, 7);
  EXPECT_EQ(sent->type, 'D');
  EXPECT_EQ(sent->payload, "open valve 3");
  EXPECT_EQ(sent->from_port, port);
  std::optional<UdpDevice::Datagram> again = device.Receive(kPatientMs);
  ASSERT_TRUE(again) << kestro.Log();
  EXPECT_EQ(again->packet_id, sent->packet_id);
  EXPECT_TRUE(std::filesystem::exists(dir / "out/cmd.txt"));
  EXPECT_TRUE(kestro.WaitForLog("In send: sending of 'cmd.txt' returned 100 ", 2)) << kestro.Log();

  // The acknowledgement settles it: response200 deletes it.
  device.Send(port, 7, sent->packet_id, '!');
  ASSERT_TRUE(kestro.WaitForLog("In drop: UDP ack for 'cmd.txt' gives status 200")) << kestro.Log();
  EXPECT_TRUE(KestroProcess::WaitFor([&] { return !std::filesystem::exists(dir / "out/cmd.txt"); }));
}

TEST_F(KestroUdpDevicesTest, AFileForADeviceNeverHeardOfIsNotActive) {
  dir.Write("out/cmd.txt", "8\nD\nx");
  ASSERT_TRUE(kestro.WaitForLog("In send: sending of 'cmd.txt' returned 404 ")) << kestro.Log();
  EXPECT_EQ(kestro.Count("Device 8 is not active!"), 1u);
  EXPECT_TRUE(std::filesystem::exists(dir / "out/cmd.txt"));
}

}  // namespace
