/*
 * Keeps the joined sections in a list and searches it from the front, where Join puts the newest.
 * A Membership owns one entry: moving it hands the entry over, destroying it removes the entry.
 * The std::list is essential, because the stored iterators and member addresses must stay valid
 * while other sections come and go.
 */
#include "service/delivery/udp/udp_sections.h"

#include <utility>

// Clearing the source's list pointer keeps its destructor from erasing the entry that now belongs
// here.
GUdpSections::Membership::Membership(Membership&& other) noexcept
    : sections_(std::exchange(other.sections_, nullptr)), member_(other.member_) {}

GUdpSections::Membership& GUdpSections::Membership::operator=(Membership&& other) noexcept {
  if (this != &other) {
    // The place held so far is given up first; otherwise its entry would stay in the list with
    // nothing left to remove it.
    Leave();
    sections_ = std::exchange(other.sections_, nullptr);
    member_ = other.member_;
  }
  return *this;
}

GUdpSections::Membership::~Membership() { Leave(); }

void GUdpSections::Membership::Leave() {
  if (sections_ != nullptr) sections_->members_.erase(member_);
  sections_ = nullptr;
}

GUdpSections::Membership GUdpSections::Join(const GStr& name, GUdpLink* link, GUdpAckReceiver& receiver) {
  members_.push_front(Member{name, link, &receiver});
  return Membership(this, members_.begin());
}

const GUdpSections::Member* GUdpSections::Find(const GStr& name) const {
  for (const Member& member : members_) {
    if (member.name.CompareNoCase(name) == 0) return &member;
  }
  return nullptr;
}

bool GUdpSections::Acknowledge(uint16_t packet_id, const GUdpAddress& from, const GStr& listener) const {
  if (packet_id == 0) return false;
  for (const Member& member : members_) {
    if (member.receiver->Acknowledge(packet_id, from, listener)) return true;
  }
  return false;
}

GUdpSections& TheUdpSections() {
  static GUdpSections sections;
  return sections;
}
