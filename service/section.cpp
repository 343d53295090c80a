/*
 * Turns the named values of one section into a checked GSection. Load passes each value to
 * StoreValue, which fills the fields and keeps the filter texts and the transfer mode aside until
 * everything has been read. Load then settles the directory, builds the filters, checks the
 * destination and, for an active section that listens, opens the UDP socket that OnUdpReadable
 * drains. Failures leave as GStr exceptions, so a section whose Load threw may be only partly
 * filled.
 */
#include "service/section.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/foundation/registry/secret_scramble.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/last_error.h"
#include "service/move_target.h"
#include "service/service_log.h"
#include "service/url_mask.h"

namespace {

bool IsOneOf(const GStr& name, std::initializer_list<const char*> names) {
  for (const char* candidate : names) {
    if (name == candidate) return true;
  }
  return false;
}

// The files of a section until the main routine gives it its collector: none.
class NoFiles final : public GSectionFiles {
 public:
  void Scan() override {}
  bool ProcessFiles() override { return false; }
  bool HasActiveFile() const override { return false; }
  // Zero stands for no due file, so EffectivePriority gives the plain priority until a collector
  // is set.
  time_t next_due() const override { return 0; }
};


}  // namespace

GSection::GSection(GStr key_path, GStr name)
    : key_path_(std::move(key_path)), files_(std::make_unique<NoFiles>()) {
  source.name = std::move(name);
}

GSection::~GSection() = default;

// Picks the field by the lowercased name but reads the value under the name as listed. The lambdas
// read on demand, so a value is fetched only as the type its branch expects. Where two spellings
// share a field, such as "volume" and "volumes", the one listed later wins.
void GSection::StoreValue(const GStr& name, const GSectionValues& values, RawValues& raw) {
  GStr lower = name;
  lower.MakeLower();
  // The key's unnamed default value is no setting either: it is reported as
  // unknown like any other name, not passed over.
  if (!lower.IsEmpty() && (lower[0] == '_' || lower[0] == '#' || lower[0] == ';')) return;

  const auto text = [&] { return values.String(name); };
  const auto flag = [&] { return values.Dword(name) != 0; };
  // The unsigned value is taken as signed: 0xFFFFFFFF becomes -1, which Load raises to 0 for the
  // initial delay and the priority.
  const auto number = [&] { return static_cast<int32_t>(values.Dword(name)); };

  // Names must match in full except for "response", which is a prefix: "ResponseOK" hands "OK", in
  // its own case, to the actions. A new setting needs a branch before the final throw, or its
  // presence stops the section from loading.
  if (lower == "directory") source.directory = text();
  else if (IsOneOf(lower, {"volume", "volumes"})) volumes = text();
  else if (lower == "disableevents") source.disableevents = flag();
  else if (lower == "recursive") source.recursive = flag();
  else if (lower == "preservedirs") preservedirs = flag();
  else if (lower == "archiveattr") source.archiveattr = flag();
  else if (lower == "url") url = text();
  else if (lower == "disablefileinfo") disablefileinfo = flag();
  else if (lower == "transfername") transfername = text();
  else if (lower == "transfermode") raw.transfermode = text();
  else if (lower == "passiveftp") passiveftp = flag();
  else if (lower == "excludeprefix") raw.excludeprefix = text();
  else if (lower == "excludeext") raw.excludeext = text();
  else if (lower == "includeext") raw.includeext = text();
  else if (lower == "authentication") authentication = UnscrambleSecret(text(), nullptr);
  else if (IsOneOf(lower, {"content-type", "content_type"})) source.content_type = text();
  else if (lower == "ignoreinvalidcert") ignoreinvalidcert = flag();
  else if (lower == "initialdelay") source.initialdelay = number();
  else if (lower.Left(8) == "response") actions.Append(name.Mid(8), text());
  else if (lower == "listenport") listenport = number();
  else if (lower == "completionbeeps") source.completionbeeps = number();
  else if (lower == "completioneject") source.completioneject = flag();
  else if (lower == "priority") priority = number();
  else if (lower == "wait_lowers_priority") wait_lowers_priority = number();
  else throw GStr::Format("Unknown registry value '%s' in section '%s'", lower.c_str(), source.name.c_str());
}

// The order of the steps matters. Values may be listed in any order, so checks that combine
// several of them wait until all are stored, and the check for a volume or directory must see the
// volumes before a drive root empties them.
bool GSection::Load(const GSectionValues& values, const char* drive_root) {
  RawValues raw;
  const int count = values.Count();
  for (int i = 0; i < count; ++i) StoreValue(values.Name(i), values, raw);

  const char* section = source.name.c_str();
  if (volumes.IsEmpty() && source.directory.IsEmpty()) {
    throw GStr::Format("Missing required registry value 'Volume' or 'Directory' in section '%s'", section);
  }
  if (url.IsEmpty()) throw GStr::Format("Missing required registry value 'URL' in section '%s'", section);

  // Emptying the volumes is what makes a template's copy an active section in the tests further
  // down. With root "/media/usb/" and directory "\in" the result is "/media/usb/in"; with an empty
  // directory it is "/media/usb".
  if (drive_root != nullptr) {
    volumes.Empty();
    GStr below = source.directory;
    if (!below.IsEmpty() && (below[0] == '/' || below[0] == '\\')) below = below.Mid(1);
    GStr root = drive_root;
    if (!root.IsEmpty() && (root[root.GetLength() - 1] == '/' || root[root.GetLength() - 1] == '\\')) {
      root = root.Left(root.GetLength() - 1);
    }
    source.directory = below.IsEmpty() ? root : root + "/" + below;
  }
  // One trailing separator is dropped, so "/data/in/" becomes "/data/in"; the length test keeps a
  // lone "/" whole.
  const int length = source.directory.GetLength();
  if (length > 1 && (source.directory[length - 1] == '\\' || source.directory[length - 1] == '/')) {
    source.directory = source.directory.Left(length - 1);
  }

  source.filters = GFileFilters(raw.excludeprefix, raw.excludeext, raw.includeext);
  // A kResetArchive action switches the flag on even when the section's values set it to 0.
  if (!source.archiveattr && actions.Contains(GActionKind::kResetArchive)) source.archiveattr = true;
  if (source.initialdelay < 0) source.initialdelay = 0;
  // A pass never serves below priority 0, so a section set lower would keep its files for ever.
  if (priority < 0) priority = 0;

  CheckDestination(raw.transfermode);
  // A template skips this check because its directory is not final until a drive root is put in
  // front of it.
  if (volumes.IsEmpty()) CheckMoves();
  if (!volumes.IsEmpty()) return false;
  if (listenport > 0) OpenListeningSocket();
  return true;
}

// Compares each move target with source.directory, so it must run after Load has given the
// directory its final form. The first move that reaches the tree throws.
void GSection::CheckMoves() const {
  for (const GResponseAction& action : actions) {
    if (action.action == GActionKind::kMove &&
        MoveReachesWatchedTree(source.directory, source.recursive, action.argument)) {
      throw GStr::Format(
          "Response '%s' in section '%s' moves files into the directory the section watches: each file would be "
          "delivered again",
          action.key.c_str(), source.name.c_str());
    }
  }
}

void GSection::CheckDestination(const GStr& transfermode) {
  // "null" skips the parsing, which leaves the destination empty and the scheme flags false. A
  // TransferName then throws below, since ftp is not set. Plain "http" sets no flag either.
  if (url != "null") {
    if (!crack_url(url, destination, authentication)) {
      // The message quotes the URL, so its password is masked first. A URL that could not be split
      // needs the masking for malformed ones.
      throw GStr::Format("Error in URL '%s': %s", MaskMalformedUrlPassword(url).c_str(), GetLastErrorText().c_str());
    }
    GStr scheme = destination.scheme;
    scheme.MakeLower();
    if (scheme == "internal") internal = true;
    else if (scheme == "udp") udp = true;
    else if (scheme == "ftp") ftp = true;
    else if (scheme == "https") https = true;
    else if (scheme != "http") {
      throw GStr::Format("Error in URL '%s': scheme '%s' not supported", MaskUrlPassword(url).c_str(),
                         destination.scheme.c_str());
    }
  }
  // For ftp, an empty path or "/in/" is accepted, while "/in" throws.
  if (!transfername.IsEmpty()) {
    if (!ftp) throw GStr("TransferName can only be set for ftp uploads!");
    const GStr& path = destination.path;
    if (!path.IsEmpty() && path[path.GetLength() - 1] != '/') {
      throw GStr("TransferName requires destination path to end in a slash!");
    }
  }
  // The mode is looked at for ftp alone; with other schemes even an unknown word passes. "ascii"
  // is accepted by leaving binary_transfer at its default of false.
  if (!transfermode.IsEmpty() && ftp) {
    if (transfermode.CompareNoCase("binary") == 0 || transfermode.CompareNoCase("bin") == 0) {
      binary_transfer = true;
    } else if (transfermode.CompareNoCase("ascii") != 0) {
      throw GStr("TransferMode must be set to either ascii or binary!");
    }
  }
}

void GSection::OpenListeningSocket() {
  // The socket stays in this local owner until bind succeeds, so a throw closes it and udp_socket_
  // receives only a bound socket. SOCK_NONBLOCK lets the loop in OnUdpReadable end when the queue
  // is empty instead of blocking the main thread.
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!fd) {
    platform::SetLastErrorFromErrno(errno);
    throw GStr::Format("Cannot create listening socket: %s", GetLastErrorText().c_str());
  }
  // Two drive sections made from one template listen on the same port.
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  // The cast would turn 70000 into 4464, so the range check has to come before bind.
  address.sin_port = htons(static_cast<uint16_t>(listenport));
  if (listenport > 65535) {
    // Not a port: cut to 16 bits it would listen on another one.
    platform::SetLastError(platform::kErrorInvalidParameter);
  } else if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    platform::SetLastErrorFromErrno(errno);
  } else {
    udp_socket_ = std::move(fd);
    log_message(5, "In %s: Listening for UDP packets on port %d", source.name.c_str(), listenport);
    return;
  }
  throw GStr::Format("Cannot bind listening socket to port %d: %s", listenport, GetLastErrorText().c_str());
}

void GSection::OnUdpReadable() {
  for (;;) {
    char buffer[1600];
    sockaddr_in sender{};
    socklen_t sender_length = sizeof sender;
    // MSG_TRUNC returns the full length of the datagram even when it exceeds the buffer. The count
    // can therefore be above 1600 and must not be used as the number of bytes in `buffer`. An
    // empty datagram gives 0 and is logged like the others.
    const ssize_t n = ::recvfrom(udp_socket_.get(), buffer, sizeof buffer, MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&sender), &sender_length);
    if (n < 0) return;  // drained (EAGAIN), or an error the next datagram reports again
    char host[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &sender.sin_addr, host, sizeof host);
    log_message(5, "In %s: UDP packet of %zd bytes from %s:%d dropped (the device protocol is not built yet)",
                source.name.c_str(), n, host, ntohs(sender.sin_port));
  }
}

// With priority 10 and wait_lowers_priority 60, a file due in 300 s gives 10 - 5 = 5, and one
// overdue by 120 s gives 10 + 2 = 12. The result can fall below 0 although `priority` itself is
// kept at 0 or more.
int GSection::EffectivePriority(time_t now) const {
  const time_t due = files_->next_due();
  if (wait_lowers_priority == 0 || due == 0) return priority;
  return priority - static_cast<int32_t>(due - now) / wait_lowers_priority;
}
