/*
 * Joins a section's configuration, delivery, files and UDP listener. Load builds what depends on
 * the configuration; after that Transfer sends a file through the delivery and its response
 * actions, and Acknowledge settles a file whose answer comes later over UDP.
 */
#include "service/sections/section.h"

#include <utility>

#include "engine/foundation/text/log_safe.h"
#include "service/delivery/delivery_ending.h"
#include "service/delivery/factory/delivery_factory.h"
#include "service/log/section_log.h"

namespace {

// The files of a section until the main routine gives it its collector: none.
class NoFiles final : public GSectionFiles {
 public:
  void Scan() override {}
  bool ProcessFiles() override { return false; }
  bool HasActiveFile() const override { return false; }
  time_t next_due() const override { return 0; }
};

}  // namespace

GSection::GSection(GStr key_path, GStr name)
    : config_(std::move(key_path), std::move(name)), files_(std::make_unique<NoFiles>()) {}

GSection::~GSection() = default;

void GSection::WatchSocket(platform::EventLoop& events) {
  if (udp_listener_ != nullptr) udp_listener_->Listen(events);
}

void GSection::EjectMedia(GDriveMonitor& drives) {
  // The callback reads files_ when it runs, so it closes the watch of the collector set at that
  // moment.
  drives.Eject(config_.source.directory, [this] { files_->StopWatching(); });
}

bool GSection::Load(const GSectionValues& values, const char* drive_root) {
  config_.Read(values, drive_root);
  delivery_ = MakeDelivery(config_);
  config_.CheckTransferSettings();
  if (config_.IsVolumeTemplate()) return false;
  config_.CheckMoves();
  if (config_.listenport > 0) udp_listener_ = GUdpListener::Open(config_);
  // Joins even without a listener, passing null. Coming last, it leaves no membership behind when
  // an earlier step throws, and templates have already returned.
  udp_membership_ = TheUdpSections().Join(config_.name(), udp_listener_.get(), *this);
  return true;
}

bool GSection::Acknowledge(uint16_t packet_id, const GUdpAddress& from, const GStr& listener) {
  return files_->SettleLateAnswer(
      [&](const GFileEntry& entry) {
        // Zero means that the entry awaits no acknowledgement. Sender and packet id must both
        // match, so the same id from another device settles nothing.
        return entry.udp_ack_from != 0 && entry.udp_ack_from == from.Key() && entry.packet_id == packet_id;
      },
      [&](GFileEntry& entry) {
        // Cleared so that a repeated acknowledgement does not pick this entry again.
        entry.udp_ack_from = 0;
        section_log(kLogAction, listener, "UDP ack for '%s' gives status 200", LogSafe(entry.name).c_str());
      },
      kStatusDelivered);
}

void GSection::Transfer(GFileEntry& entry, platform::ExclusiveFile file, const GActionScope& scope) {
  // Counted before the delivery, so both Deliver and EndDelivery see this try included.
  entry.tries++;
  EndDelivery(config_.actions, scope, entry, delivery_->Deliver(entry, std::move(file)));
}

int GSection::EffectivePriority(time_t now) const {
  const time_t due = files_->next_due();
  if (config_.wait_lowers_priority == 0 || due == 0) return config_.priority;
  // The division truncates toward zero: with a divisor of 60, a file due in 90 s costs 1 point,
  // one overdue by 90 s adds 1, and less than 60 s either way changes nothing.
  return config_.priority - static_cast<int32_t>(due - now) / config_.wait_lowers_priority;
}
