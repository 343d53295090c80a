// A section: one configured source and destination of the service, read from
// one subkey of the service key.
//
// Loading reads and checks every value of the subkey and sets up the
// destination. A section whose "volume" lists drive labels (each in square
// brackets) is a template: it waits in the volume list until a drive with one
// of those labels arrives, and the copy loaded for that drive (its directory
// below the drive's root) serves it. Every other section is active: the main
// loop serves it.
//
// Value names are compared without regard to case; a name beginning with
// "_", "#" or ";" is commented out; any other unknown name stops the section.
// Failures are thrown as GStr messages.
//
// Everything here runs on the service's main thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

#include "engine/foundation/text/gstr.h"
#include "platform/unique_fd.h"
#include "service/crack_url.h"
#include "service/response_action.h"
#include "service/section_files.h"
#include "service/section_values.h"
#include "service/source_settings.h"

class GSection {
 public:
  // `key_path`: the service key's path, to open the section key again when a
  // drive arrives; `name`: the subkey's name.
  GSection(GStr key_path, GStr name);
  GSection(const GSection&) = delete;
  GSection& operator=(const GSection&) = delete;
  ~GSection();

  // Reads and checks the values. With `drive_root` (a drive arrived) the
  // volumes are dropped and the directory is taken below the root. Returns
  // true for an active section, false for a volume template. A template is
  // checked as completely as an active section, so that a bad configuration
  // shows at start-up rather than when a drive arrives, but opens no socket.
  bool Load(const GSectionValues& values, const char* drive_root = nullptr);

  // The section's files (see section_files.h): none until the main routine
  // gives it its collector (directory_files.h).
  GSectionFiles& files() { return *files_; }
  const GSectionFiles& files() const { return *files_; }
  void SetFiles(std::unique_ptr<GSectionFiles> files) { files_ = std::move(files); }
  // When the next full scan is due (0: at the first pass).
  time_t next_rescan = 0;

  // The priority of the section at `now`: "priority", lowered by the seconds
  // to its next due file divided by "wait_lowers_priority" when that is set
  // (and raised when the file is overdue).
  int EffectivePriority(time_t now) const;

  // Datagrams arrived on the listening socket. The device protocol is not
  // built yet: each is read and dropped with a log line.
  void OnUdpReadable();
  // The listening socket; -1 when the section does not listen.
  int udp_socket() const { return udp_socket_.get(); }

  const GStr& key_path() const { return key_path_; }
  const GStr& name() const { return source.name; }

  // What decides how files are found and queued (name, directory, flags,
  // filters, initial delay, content type, completion signal).
  GSourceSettings source;
  GStr volumes;  // the drive labels, each in square brackets
  bool preservedirs = false;
  GStr url;
  GStr transfername;
  bool binary_transfer = false;
  bool passiveftp = false;
  GStr authentication;  // "user:password" for the destination
  bool disablefileinfo = false;
  bool ignoreinvalidcert = false;
  int32_t priority = 0;  // never below 0: a pass serves no lower priority
  int32_t wait_lowers_priority = 0;  // seconds per point of priority; 0 off
  int32_t listenport = 0;
  GResponseActionList actions;

  // The destination, split (empty for "null").
  GUrlParts destination;
  bool https = false, internal = false, ftp = false, udp = false;

 private:
  struct RawValues {
    GStr excludeprefix, excludeext, includeext, transfermode;
  };
  void StoreValue(const GStr& name, const GSectionValues& values, RawValues& raw);
  void CheckDestination(const GStr& transfermode);
  // Throws when a "move" action would put files back into the watched tree.
  void CheckMoves() const;
  void OpenListeningSocket();

  GStr key_path_;
  std::unique_ptr<GSectionFiles> files_;
  platform::UniqueFd udp_socket_;
};
