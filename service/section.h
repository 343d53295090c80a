// A section: one configured source and destination of the service, read from
// one subkey of the service key.
//
// Loading reads and checks every value of the subkey and sets up the
// destination. A section whose "volume" names drive labels is a template: it
// waits in the volume list until a drive with one of those labels arrives,
// and the copy made for that drive (directory below the drive root) serves it.
// Every other section is active: the main loop serves it.
//
// Value names are compared without regard to case; a name beginning with
// "_", "#" or ";" is commented out; any other unknown name stops the section.
// Failures are thrown as GStr messages.
//
// All of it runs on the service's main thread.
#pragma once

#include <cstdint>
#include <ctime>

#include "engine/foundation/gstr.h"
#include "platform/unique_fd.h"
#include "service/crack_url.h"
#include "service/response_action.h"
#include "service/section_values.h"

class GSection {
 public:
  GSection(GStr key_path, GStr name);
  GSection(const GSection&) = delete;
  GSection& operator=(const GSection&) = delete;
  ~GSection();

  // Reads and checks the values. With `drive_root` (a drive arrived) the
  // volumes are dropped and the directory is taken below the root. Returns
  // true for an active section, false for a volume template; a template is
  // checked as completely as an active section (so that a bad configuration
  // shows at start-up, not when a drive arrives), but opens no socket.
  bool Load(const GSectionValues& values, const char* drive_root = nullptr);

  // The section's share of a processing pass: true when it handled a file.
  // Files are not collected yet: nothing is ever due.
  bool ProcessFiles();
  // A full look at the directory (at start and every 600 s). Files are not
  // collected yet: the directory is left alone.
  void Scan();
  // True when the file list holds a file waiting for delivery.
  bool HasActiveFile() const;
  // The earliest time a file is due; 0 when none is.
  time_t next_due() const { return next_due_; }
  time_t next_rescan = 0;

  // Datagrams arrived on the listening socket. The device protocol is not
  // built yet: they are read and dropped with a log line.
  void OnUdpReadable();
  int udp_socket() const { return udp_socket_.get(); }

  // The priority of the section at `now`: "priority", lowered by the seconds
  // to the next due file divided by "wait_lowers_priority" when that is set
  // (raised when the file is overdue).
  int EffectivePriority(time_t now) const;

  const GStr& key_path() const { return key_path_; }
  const GStr& name() const { return name_; }

  // Settings, as read.
  GStr volumes;
  GStr directory;
  bool disableevents = false;
  bool recursive = false;
  bool preservedirs = false;
  bool archiveattr = false;
  GStr url;
  GStr transfername;
  GStr transfermode;
  bool binary_transfer = false;
  bool passiveftp = false;
  GStr excludeprefix, excludeext, includeext;
  GStr authentication;  // "user:password"
  bool disablefileinfo = false;
  GStr content_type;
  bool ignoreinvalidcert = false;
  int32_t initialdelay = 2;
  int32_t completionbeeps = 0;
  bool completioneject = false;
  int32_t priority = 0;
  int32_t wait_lowers_priority = 0;
  int32_t listenport = 0;
  GResponseActionList actions;

  // The destination, split.
  GUrlParts destination;
  bool https = false, internal = false, ftp = false, udp = false;

 private:
  void StoreValue(const GStr& lower_name, const GStr& name, const GSectionValues& values);
  void CheckDestination();
  void OpenListeningSocket();

  GStr key_path_;
  GStr name_;
  platform::UniqueFd udp_socket_;
  time_t next_due_ = 0;
};
