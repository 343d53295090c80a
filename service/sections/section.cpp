#include "service/sections/section.h"

#include <utility>

#include "engine/foundation/system/system_texts.h"
#include "service/delivery/delivery_ending.h"
#include "service/delivery/factory/delivery_factory.h"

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

GSection::~GSection() {
  // Before the socket closes: a closed fd's number may come back for another.
  if (socket_events_ != nullptr) socket_events_->Unwatch(socket_watch_);
}

void GSection::WatchSocket(platform::EventLoop& events) {
  GUdpListener* listener = udp_listener_.get();
  if (listener == nullptr || socket_events_ != nullptr) return;
  socket_watch_ = events.Watch(listener->fd(), [listener] { listener->OnReadable(); });
  if (socket_watch_ == 0) {
    throw GStr::Format("In %s: cannot watch the listening socket: %s", name().c_str(), GetLastErrorText().c_str());
  }
  socket_events_ = &events;
}

void GSection::EjectMedia(GDriveMonitor& drives) {
  drives.Eject(config_.source.directory, [this] { files_->StopWatching(); });
}

bool GSection::Load(const GSectionValues& values, const char* drive_root) {
  config_.Read(values, drive_root);
  delivery_ = MakeDelivery(config_);
  config_.CheckTransferSettings();
  if (config_.IsVolumeTemplate()) return false;
  config_.CheckMoves();
  if (config_.listenport > 0) udp_listener_ = GUdpListener::Open(config_.name(), config_.listenport);
  return true;
}

void GSection::Transfer(GFileEntry& entry, platform::ExclusiveFile file, const GActionScope& scope) {
  entry.tries++;
  EndDelivery(config_.actions, scope, entry, delivery_->Deliver(entry, std::move(file)));
}

int GSection::EffectivePriority(time_t now) const {
  const time_t due = files_->next_due();
  if (config_.wait_lowers_priority == 0 || due == 0) return config_.priority;
  return config_.priority - static_cast<int32_t>(due - now) / config_.wait_lowers_priority;
}
