// The active sections as the UDP device protocol sees them.
//
// A section whose URL is "udp://<name>" sends its files through the socket of
// the active section called <name> (without regard to case), and the
// devices acknowledge them to that socket; the acknowledgement then settles
// the file in whichever section sent it. Every active section therefore joins
// here while it is loaded: with its link (the listening socket and what it
// knows of the devices) when it sets "listenport", and with what settles its
// files when an acknowledgement comes. Volume templates do not join: they
// serve nothing until a drive arrives.
//
// The sections are looked at newest first, in the order of the service's
// list of active sections. Used on the service's main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <string_view>

#include "engine/foundation/text/gstr.h"
#include "service/delivery/udp/udp_address.h"
#include "service/delivery/udp/udp_devices.h"

// What a listening section offers the sections that send through it.
class GUdpLink {
 public:
  virtual ~GUdpLink() = default;
  virtual GUdpDevices& devices() = 0;
  // Sends one datagram from the section's socket; false, with the thread's
  // last error set (a Winsock number), when it cannot.
  virtual bool Send(const GUdpAddress& to, std::string_view datagram) = 0;
};

// What a section does when a device acknowledges a packet.
class GUdpAckReceiver {
 public:
  virtual ~GUdpAckReceiver() = default;
  // Settles the file that awaits the acknowledgement of `packet_id` (never
  // 0) from `from`, received by the section `listener`; false when none of
  // the section's files does.
  virtual bool Acknowledge(uint16_t packet_id, const GUdpAddress& from, const GStr& listener) = 0;
};

class GUdpSections {
 public:
  struct Member {
    GStr name;
    GUdpLink* link;  // null: the section does not listen
    GUdpAckReceiver* receiver;
  };

  // A section's place in the list: it leaves when this is destroyed.
  class Membership {
   public:
    Membership() = default;
    Membership(Membership&& other) noexcept;
    Membership& operator=(Membership&& other) noexcept;
    ~Membership();

   private:
    friend class GUdpSections;
    Membership(GUdpSections* sections, std::list<Member>::iterator member) : sections_(sections), member_(member) {}
    void Leave();

    GUdpSections* sections_ = nullptr;
    std::list<Member>::iterator member_;
  };

  GUdpSections() = default;
  GUdpSections(const GUdpSections&) = delete;
  GUdpSections& operator=(const GUdpSections&) = delete;

  // `link` and `receiver` must stay valid for as long as the membership lasts.
  [[nodiscard]] Membership Join(const GStr& name, GUdpLink* link, GUdpAckReceiver& receiver);

  // The newest section called `name` (without regard to case), or null.
  const Member* Find(const GStr& name) const;

  // Offers the acknowledgement of `packet_id` from `from` to the sections in
  // turn until one settles a file; false when none did. A packet id of 0
  // never matches: no packet of the service carries it.
  bool Acknowledge(uint16_t packet_id, const GUdpAddress& from, const GStr& listener) const;

 private:
  std::list<Member> members_;
};

// The service's sections.
GUdpSections& TheUdpSections();
