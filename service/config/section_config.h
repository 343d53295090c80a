// The configuration of one section, as data: every value of its subkey, read
// and checked, and nothing that runs (the section's files, its delivery and
// its socket are made from it by the section, sections/section.h).
//
// Reading takes the values of the subkey. Value names are compared without
// regard to case; a name beginning with "_", "#" or ";" is commented out; any
// other unknown name stops the section. A section whose "volume" lists drive
// labels (each in square brackets) is a template: it waits until a drive with
// one of those labels arrives, and the copy read for that drive (its
// directory below the drive's root) serves it. Failures are thrown as GStr
// messages.
#pragma once

#include <cstdint>
#include <span>

#include "engine/foundation/text/gstr.h"
#include "service/config/crack_url.h"
#include "service/config/response_action.h"
#include "service/config/section_values.h"
#include "service/config/source_settings.h"

// The names a section's values may have, in lower case; "response" stands for
// every name that begins with it ("response200", "response500-"). Any other
// name stops the section, so a value the reader learns must be listed here.
std::span<const char* const> SectionValueNames();

struct GSectionConfig {
  // `key_path`: the service key's path, to read the section key again when a
  // drive arrives; `name`: the subkey's name.
  GSectionConfig(GStr key_path, GStr name);

  // Reads the values and checks what every section needs: a directory or
  // volume, a URL that can be split (unless "null"), valid response actions.
  // With `drive_root` (a drive arrived) the volumes are dropped and the
  // directory is taken below the root.
  void Read(const GSectionValues& values, const char* drive_root = nullptr);
  // The checks of the FTP settings "transfername" and "transfermode", which
  // follow the choice of the delivery (a section that is not FTP sets neither).
  void CheckTransferSettings();
  // Throws when a "move" action would put files back into the watched tree.
  void CheckMoves() const;

  bool IsVolumeTemplate() const { return !volumes.IsEmpty(); }
  // How files are delivered: "null", or the URL's scheme in lower case.
  GStr DeliveryKind() const;
  bool DeliversTo(const char* kind) const { return DeliveryKind() == kind; }
  const GStr& name() const { return source.name; }

  GStr key_path;
  // What decides how files are found and queued (name, directory, flags,
  // filters, initial delay, content type, completion signal).
  GSourceSettings source;
  GStr volumes;  // the drive labels, each in square brackets
  bool preservedirs = false;
  GStr url;
  GUrlParts destination;  // the URL split (empty for "null")
  GStr authentication;    // "user:password" for the destination
  GStr transfername;      // FTP: a strftime pattern of the temporary name
  GStr transfermode;      // FTP: "ascii" (also when empty), "binary" or "bin", as written
  bool binary_transfer = false;
  bool passiveftp = false;
  bool disablefileinfo = false;
  bool ignoreinvalidcert = false;
  int32_t priority = 0;  // never below 0: a pass serves no lower priority
  int32_t wait_lowers_priority = 0;  // seconds per point of priority; 0 off
  int32_t listenport = 0;
  GStr allowfrom;  // the hosts that may send to "listenport" (a host access list); empty: any
  GResponseActionList actions;

 private:
  struct Filters {
    GStr excludeprefix, excludeext, includeext;
  };
  void StoreValue(const GStr& name, const GSectionValues& values, Filters& filters);
  void CrackDestination();
  void CheckAllowFrom() const;
};
