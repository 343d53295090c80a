// A section: one configured source and destination of the service, read from
// one subkey of the service key, and what serves it while the service runs.
//
// Loading reads and checks the configuration (config/section_config.h), makes
// the section's delivery from its URL (delivery/factory/delivery_factory.h)
// and, for an active section that sets "listenport", opens its UDP socket. An
// active section joins the sections of the UDP device protocol
// (delivery/udp/udp_sections.h): "udp://" destinations find its socket by its
// name, and a device's acknowledgement settles the file it sent. A
// volume template (see section_config.h) is checked as completely as an active
// section, so that a bad configuration shows at start-up rather than when a
// drive arrives, but opens no socket. Failures are thrown as GStr messages.
//
// Everything here runs on the service's main thread.
#pragma once

#include <ctime>
#include <memory>

#include "engine/foundation/text/gstr.h"
#include "platform/events/event_loop.h"
#include "platform/files/exclusive_open.h"
#include "service/actions/action_runner.h"
#include "service/config/section_config.h"
#include "service/config/section_values.h"
#include "service/delivery/delivery.h"
#include "service/delivery/udp/udp_sections.h"
#include "service/queue/section_files.h"
#include "service/sources/drives/drive_monitor.h"
#include "service/sources/udp/udp_listener.h"

class GSection final : private GUdpAckReceiver {
 public:
  GSection(GStr key_path, GStr name);
  GSection(const GSection&) = delete;
  GSection& operator=(const GSection&) = delete;
  ~GSection() override;

  // Reads and checks the values, then makes the delivery and opens the socket.
  // With `drive_root` (a drive arrived) the directory is taken below the root.
  // Returns true for an active section, false for a volume template.
  bool Load(const GSectionValues& values, const char* drive_root = nullptr);

  const GSectionConfig& config() const { return config_; }
  const GStr& key_path() const { return config_.key_path; }
  const GStr& name() const { return config_.name(); }

  // The section's files (see section_files.h): none until the main routine
  // gives it its collector (section_collect.h).
  GSectionFiles& files() { return *files_; }
  const GSectionFiles& files() const { return *files_; }
  void SetFiles(std::unique_ptr<GSectionFiles> files) { files_ = std::move(files); }
  // When the next full scan is due (0: at the first pass).
  time_t next_rescan = 0;

  // The priority of the section at `now`: "priority", lowered by the seconds
  // to its next due file divided by "wait_lowers_priority" when that is set
  // (and raised when the file is overdue).
  int EffectivePriority(time_t now) const;

  // Delivers one file: counts the try, hands the file to the delivery and
  // ends the delivery with the actions' `scope` (delivery_ending.h).
  void Transfer(GFileEntry& entry, platform::ExclusiveFile file, const GActionScope& scope);

  // The listening socket; null when the section does not listen.
  GUdpListener* udp_listener() const { return udp_listener_.get(); }
  // Serves the listening socket, if any, from `events` (which must outlive the
  // section) until the section is deleted (GUdpListener::Listen). Throws GStr
  // "In %s: cannot watch the listening socket: %s".
  void WatchSocket(platform::EventLoop& events);

  // Ejects the drive of the section's directory once its files are done
  // (GDriveMonitor::Eject); the directory's watch is closed first.
  void EjectMedia(GDriveMonitor& drives);

 private:
  // The file that awaits this acknowledgement, if any, gets status 200 (level 2
  // "In %s: UDP ack for '%s' gives status 200", the listening section and the file).
  bool Acknowledge(uint16_t packet_id, const GUdpAddress& from, const GStr& listener) override;

  GSectionConfig config_;
  std::unique_ptr<GDelivery> delivery_;
  std::unique_ptr<GUdpListener> udp_listener_;
  std::unique_ptr<GSectionFiles> files_;
  GUdpSections::Membership udp_membership_;  // left first, while the socket and files still exist
};
