/*
 * Turns the values of one section into a checked configuration. Read hands each value to
 * StoreValue, which picks the field by its lower-case name, then checks that a place and a URL are
 * given, moves the directory below a drive's root if there is one, and derives the filters, the
 * limits and the split URL. CheckTransferSettings and CheckMoves are separate steps that Read does
 * not run; they work on the fields it filled and so must follow it. A failure leaves as a thrown
 * GStr, possibly with some fields already set.
 */
#include "service/config/section_config.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/network/host_acl.h"
#include "engine/foundation/registry/secret_scramble.h"
#include "engine/foundation/system/system_texts.h"
#include "service/config/move_target.h"
#include "service/log/url_mask.h"

namespace {

// The names here and the branches in StoreValue must agree: a name missing here is stopped before
// it reaches its branch, and one without a branch falls to the last throw.
constexpr const char* kValueNames[] = {
    "directory",       "volume",         "volumes",         "disableevents",     "recursive",
    "preservedirs",    "archiveattr",    "url",             "disablefileinfo",   "transfername",
    "transfermode",    "passiveftp",     "excludeprefix",   "excludeext",        "includeext",
    "authentication",  "content-type",   "content_type",    "ignoreinvalidcert", "initialdelay",
    "response",        "listenport",     "allowfrom",       "completionbeeps",   "completioneject",
    "priority",        "wait_lowers_priority",
};

bool IsValueName(const GStr& lower) {
  if (lower.Left(8) == "response") return true;
  return std::any_of(std::begin(kValueNames), std::end(kValueNames),
                     [&](const char* name) { return lower == name; });
}

bool IsOneOf(const GStr& name, std::initializer_list<const char*> names) {
  for (const char* candidate : names) {
    if (name == candidate) return true;
  }
  return false;
}

}  // namespace

std::span<const char* const> SectionValueNames() { return kValueNames; }

GSectionConfig::GSectionConfig(GStr key_path_, GStr name) : key_path(std::move(key_path_)) {
  source.name = std::move(name);
}

void GSectionConfig::StoreValue(const GStr& name, const GSectionValues& values, Filters& filters) {
  GStr lower = name;
  lower.MakeLower();
  // The key's unnamed default value is no setting either: it is reported as
  // unknown like any other name, not passed over.
  if (!lower.IsEmpty() && (lower[0] == '_' || lower[0] == '#' || lower[0] == ';')) return;

  const auto unknown = [&] {
    return GStr::Format("Unknown registry value '%s' in section '%s'", lower.c_str(), source.name.c_str());
  };
  if (!IsValueName(lower)) throw unknown();

  const auto text = [&] { return values.String(name); };
  const auto flag = [&] { return values.Dword(name) != 0; };
  // A DWORD above 0x7FFFFFFF turns negative: 0xFFFFFFFF reads as -1, which Read later raises to 0
  // for initialdelay and priority.
  const auto number = [&] { return static_cast<int32_t>(values.Dword(name)); };

  // The two spellings of the volume and content type names share a field; when both are present
  // the one with the higher index wins. The response key is cut from the name as written, so it
  // keeps its case.
  if (lower == "directory") source.directory = text();
  else if (IsOneOf(lower, {"volume", "volumes"})) volumes = text();
  else if (lower == "disableevents") source.disableevents = flag();
  else if (lower == "recursive") source.recursive = flag();
  else if (lower == "preservedirs") preservedirs = flag();
  else if (lower == "archiveattr") source.archiveattr = flag();
  else if (lower == "url") url = text();
  else if (lower == "disablefileinfo") disablefileinfo = flag();
  else if (lower == "transfername") transfername = text();
  else if (lower == "transfermode") transfermode = text();
  else if (lower == "passiveftp") passiveftp = flag();
  else if (lower == "excludeprefix") filters.excludeprefix = text();
  else if (lower == "excludeext") filters.excludeext = text();
  else if (lower == "includeext") filters.includeext = text();
  else if (lower == "authentication") authentication = UnscrambleSecret(text(), nullptr);
  else if (IsOneOf(lower, {"content-type", "content_type"})) source.content_type = text();
  else if (lower == "ignoreinvalidcert") ignoreinvalidcert = flag();
  else if (lower == "initialdelay") source.initialdelay = number();
  else if (lower.Left(8) == "response") actions.Append(name.Mid(8), text());
  else if (lower == "listenport") listenport = number();
  else if (lower == "allowfrom") allowfrom = text();
  else if (lower == "completionbeeps") source.completionbeeps = number();
  else if (lower == "completioneject") source.completioneject = flag();
  else if (lower == "priority") priority = number();
  else if (lower == "wait_lowers_priority") wait_lowers_priority = number();
  else throw unknown();
}

void GSectionConfig::Read(const GSectionValues& values, const char* drive_root) {
  // The three lists may arrive in any order, while GFileFilters takes them together, so they wait
  // here.
  Filters filters;
  const int count = values.Count();
  for (int i = 0; i < count; ++i) StoreValue(values.Name(i), values, filters);

  const char* section = source.name.c_str();
  // Tested before the drive branch below empties volumes, so a section with labels alone passes
  // and takes the root as its directory.
  if (volumes.IsEmpty() && source.directory.IsEmpty()) {
    throw GStr::Format("Missing required registry value 'Volume' or 'Directory' in section '%s'", section);
  }
  if (url.IsEmpty()) throw GStr::Format("Missing required registry value 'URL' in section '%s'", section);

  if (drive_root != nullptr) {
    // Without labels the copy no longer counts as a template.
    volumes.Empty();
    GStr below = source.directory;
    // Dropping one leading separator makes the directory relative: root "/media/usb/" and
    // directory "\DCIM" give "/media/usb/DCIM".
    if (!below.IsEmpty() && (below[0] == '/' || below[0] == '\\')) below = below.Mid(1);
    GStr root = drive_root;
    // A drive mounted at "/" keeps it: the directory is "/" or "/below".
    if (root.GetLength() > 1 && (root[root.GetLength() - 1] == '/' || root[root.GetLength() - 1] == '\\')) {
      root = root.Left(root.GetLength() - 1);
    }
    if (below.IsEmpty()) {
      source.directory = root;
    } else {
      source.directory = root == "/" ? root + below : root + "/" + below;
    }
  }
  const int length = source.directory.GetLength();
  // A lone "/" stays, since cutting it would leave no directory.
  if (length > 1 && (source.directory[length - 1] == '\\' || source.directory[length - 1] == '/')) {
    source.directory = source.directory.Left(length - 1);
  }

  source.filters = GFileFilters(filters.excludeprefix, filters.excludeext, filters.includeext);
  // A resetarchive response turns archiveattr on even when the section sets it to 0.
  if (!source.archiveattr && actions.Contains(GActionKind::kResetArchive)) source.archiveattr = true;
  if (source.initialdelay < 0) source.initialdelay = 0;
  // A pass never serves below priority 0, so a section set lower would keep its files for ever.
  if (priority < 0) priority = 0;
  // This needs all values stored: crack_url falls back on authentication, which may be listed
  // after the URL.
  CrackDestination();
  CheckAllowFrom();
}

// The list guards the devices' way in, so an entry that matches nothing or
// something else than it seems to say stops the section instead of letting
// the wrong hosts in or keeping the right ones out.
void GSectionConfig::CheckAllowFrom() const {
  if (allowfrom.IsEmpty()) return;
  const char* section = source.name.c_str();
  if (listenport == 0) throw GStr::Format("AllowFrom requires ListenPort in section '%s'", section);
  // This list serves the check alone; allowfrom itself stays text.
  HostAcl list;
  list.Add(allowfrom.c_str());
  for (const HostAclEntry& entry : list.entries()) {
    if (entry.kind() == HostAclEntry::kInvalid) {
      throw GStr::Format("Invalid entry '%s' in AllowFrom of section '%s'", entry.text().c_str(), section);
    }
    if (!entry.unusual_reading().IsEmpty()) {
      throw GStr::Format("Entry '%s' in AllowFrom of section '%s' is not plain dotted decimal; it reads as %s",
                         entry.text().c_str(), section, entry.unusual_reading().c_str());
    }
  }
}

void GSectionConfig::CrackDestination() {
  if (url == "null") return;
  // A user in the URL replaces the stored authentication; otherwise that text supplies user and
  // password. On failure the last error set by crack_url gives the message its reason.
  if (!crack_url(url, destination, authentication)) {
    throw GStr::Format("Error in URL '%s': %s", MaskMalformedUrlPassword(url).c_str(), GetLastErrorText().c_str());
  }
}

GStr GSectionConfig::DeliveryKind() const {
  // A bare "null" was never split, so its scheme is empty and url has to answer.
  if (url == "null") return url;
  GStr scheme = destination.scheme;
  scheme.MakeLower();
  return scheme;
}

void GSectionConfig::CheckTransferSettings() {
  const bool ftp = DeliversTo("ftp");
  if (!transfername.IsEmpty()) {
    if (!ftp) throw GStr("TransferName can only be set for ftp uploads!");
    const GStr& path = destination.path;
    if (!path.IsEmpty() && path[path.GetLength() - 1] != '/') {
      throw GStr("TransferName requires destination path to end in a slash!");
    }
  }
  // transfermode is looked at only for ftp, and "ascii" leaves binary_transfer at its default of
  // false.
  if (!transfermode.IsEmpty() && ftp) {
    if (transfermode.CompareNoCase("binary") == 0 || transfermode.CompareNoCase("bin") == 0) {
      binary_transfer = true;
    } else if (transfermode.CompareNoCase("ascii") != 0) {
      throw GStr("TransferMode must be set to either ascii or binary!");
    }
  }
}

void GSectionConfig::CheckMoves() const {
  for (const GResponseAction& action : actions) {
    // The target's date pattern is expanded at the time of the call, so the answer holds for that
    // moment only.
    if (action.action == GActionKind::kMove &&
        MoveReachesWatchedTree(source.directory, source.recursive, action.argument)) {
      throw GStr::Format(
          "Response '%s' in section '%s' moves files into the directory the section watches: each file would be "
          "delivered again",
          action.key.c_str(), source.name.c_str());
    }
  }
}
