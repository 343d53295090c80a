/*
 * Creates the shared counter on first use and hands out a reference to it.
 */
#include "service/delivery/udp/udp_packet_counter.h"

GUdpPacketCounter& TheUdpPacketCounter() {
  static GUdpPacketCounter counter;
  return counter;
}
