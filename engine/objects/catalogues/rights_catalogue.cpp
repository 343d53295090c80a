/*
 * Resolves an identity and a path to an access mode and groups identities with equal rights under
 * one label. Find works on a map of nodes keyed by identity and path; a miss for an identity
 * without a root node makes LoadIdentity read its rows, hash them with HashRights and name the
 * result through RegisterRightsSet. The root node therefore doubles as the sign that an identity
 * is loaded. Nodes and sets share the object lock, taken again by nested calls; LoadIdentity and
 * HashRights take none themselves and count on their caller to hold it.
 */
#include "engine/objects/catalogues/rights_catalogue.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/global/gglobal.h"
#include "engine/core/sysinfo/lists/sysinfo_table_page.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/extfuncs/crypto/sha256.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

// Identity 12 and "/Docs/A" give "12:/docs/a". Each lookup and insertion of a path has to go
// through the same lower-casing, or nodes would be missed.
GStr NodeKey(int32_t identity, const GStr& path) {
  GStr key = GStr::Format("%ld:%s", static_cast<long>(identity), path.c_str());
  key.MakeLower();
  return key;
}

// The parent of a path: the text before its last '/', "/" when that is empty.
GStr ParentPath(const GStr& path) {
  // The test covers both a slash at the start and no slash at all: "/a/b" gives "/a", while "/a"
  // and "a" give "/".
  const int slash = path.ReverseFind('/');
  return slash <= 0 ? GStr("/") : GStr(path.c_str(), slash);
}

// The label of the n-th rights set (from 0): A ... Z, BA, BB, ...
GStr SetLabel(size_t n) {
  // Counts in base 26 with A as the zero digit, which is why BA follows Z and not AA. For n = 27
  // the loop puts down B for the remainder 1, then B for the quotient 1: "BB".
  std::string label;
  do {
    label.insert(label.begin(), static_cast<char>('A' + n % 26));
    n /= 26;
  } while (n != 0);
  return GStr(label.c_str());
}

// The SHA-256 of no text: the set of an identity without rights.
constexpr const char* kEmptySetHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

}  // namespace

refptr<GCIdentity> RightsCatalogue::ApplicationIdentities() {
  GGlobal* application = GGlobal::Current();
  return application ? application->GetIdentities() : nullptr;
}

RightsCatalogue::RightsCatalogue(const char* name, IdentitiesOf identities)
    : CachedObject(name, nullptr), identities_(identities) {
  // Registered before any identity is loaded, so the empty set takes the first label, A.
  RegisterRightsSet(kEmptySetHash, 0);
}

// Returns the stored node for an exact match. Otherwise it returns null when flag is 0, or a new
// node with the modes of the nearest ancestor. That new node is not put into the map, so inherited
// paths never enter the hash of a rights set.
refptr<RightsNode> RightsCatalogue::Find(int32_t identity, const char* path, int flag) {
  GStr wanted(path ? path : "");
  const int query = wanted.Find('?');
  if (query >= 0) wanted = GStr(wanted.c_str(), query);
  std::lock_guard<GCriticalSection> guard(GetLock());
  const GStr key = NodeKey(identity, wanted);
  auto found = nodes_.find(key);
  // A missing root means the identity was not loaded since the last Flush. An identity the
  // catalogue of identities doesn't know gets no root, so it is tried again on later misses.
  if (found == nodes_.end() && identity != 0 && nodes_.find(NodeKey(identity, "/")) == nodes_.end()) {
    LoadIdentity(identity);
    found = nodes_.find(key);
  }
  if (found != nodes_.end()) return found->second;
  if (!flag) return nullptr;
  TraceScope scope("GCRights::Find",
                   [&] { return GStr::Format("id=%ld, path='%s'", static_cast<long>(identity), wanted.c_str()); });
  refptr<PathRights> ancestor;
  // Climbs one level per round: "/a/b/c" tries "/a/b", "/a" and "/". The root is its own parent,
  // so the flag taken before the step is what ends the loop.
  for (GStr parent = wanted; !ancestor;) {
    const bool at_root = parent == "/" || parent.IsEmpty();
    parent = ParentPath(parent);
    const auto hit = nodes_.find(NodeKey(identity, parent));
    if (hit != nodes_.end()) ancestor = hit->second;
    if (at_root) break;
  }
  if (!ancestor) {
    TraceLine("Hmmm.. no root node found. Creating a surrogate.");
    refptr<PathRights>& surrogate = nodes_[GStr::Format("%ld:", static_cast<long>(identity))];
    if (!surrogate) surrogate = new PathRights(identity, GStr());
    ancestor = surrogate;
  } else {
    TraceLine("Inheriting rights from parent node with path='%s'", ancestor->path.c_str());
  }
  refptr<PathRights> inherited = new PathRights(identity, wanted);
  for (int mode = 0; mode < 3; ++mode) inherited->modes[mode] = ancestor->modes[mode];
  inherited->group_rights = ancestor->group_rights;
  return inherited;
}

char RightsCatalogue::GetMode(int32_t identity, const char* path) {
  const refptr<RightsNode> rights = Find(identity, path, 1);
  return rights ? rights->modes[PathRights::kResult] : 'D';
}

void RightsCatalogue::LoadIdentity(int32_t identity) {
  const refptr<GCIdentity> identities = identities_();
  if (!identities) return;
  // Validated before the lookup, as the node's group list decides which rows are read.
  identities->Validate();
  const refptr<IdentityNode> node = identities->Find(identity);
  if (!node) return;
  TraceLine("Getting all records for user");
  GDBStmt stmt(false, GStr(), nullptr, 0);
  // The ids come from the identity's closure: numbers the catalogue wrote.
  stmt.ExecDirect(GStr::Format("SELECT \"identity_id\", \"mode\", \"path\" FROM \"%s\" WHERE \"identity_id\" IN (%s) "
                               "ORDER BY 1, 2, 3",
                               GetName().c_str(), node->GetGroupIDs(true).c_str()));
  SQLINTEGER row_identity = 0;
  char mode[2] = {0, 0};
  char path[256];
  SQLLEN identity_indicator = 0, mode_indicator = 0, path_indicator = 0;
  stmt.BindCol(1, SQL_C_LONG, &row_identity, sizeof row_identity, &identity_indicator);
  stmt.BindCol(2, SQL_C_CHAR, mode, sizeof mode, &mode_indicator);
  stmt.BindCol(3, SQL_C_CHAR, path, sizeof path, &path_indicator);
  int rows = 0;
  while (stmt.Fetch() == 1) {
    ++rows;
    const GStr row_path = path_indicator == SQL_NULL_DATA ? GStr() : GStr(path);
    const char letter = mode_indicator == SQL_NULL_DATA || !mode[0] ? ' ' : mode[0];
    refptr<PathRights>& rights = nodes_[NodeKey(identity, row_path)];
    if (!rights) {
      TraceLine("Found path '%s'", row_path.c_str());
      rights = new PathRights(identity, row_path);
    }
    char* modes = rights->modes;
    if (row_identity == identity) {
      // Own rows simply overwrite, so of several for one path the last in the query's order stays:
      // with D and W that is W.
      modes[PathRights::kReal] = modes[PathRights::kResult] = letter;
      continue;
    }
    if (letter == ' ') continue;
    // Inserting at the front reverses the query's order, so the group with the highest id comes
    // first.
    rights->group_rights.insert(rights->group_rights.begin(), GroupRight{row_identity, letter});
    char& member = modes[PathRights::kMember];
    // Only a stronger letter replaces the one held. Group rows R, D and W take the member mode
    // from blank to R, leave it at R, then raise it to W. The result follows it only while there
    // is no own mode, so an own D still gives D.
    if (letter == 'W' || (letter == 'R' && member != 'W') || (letter == 'D' && member == ' ')) member = letter;
    if (modes[PathRights::kReal] == ' ') modes[PathRights::kResult] = member;
  }
  // The hash has to be taken before the dummy root is made. The other way round, "/:D" would be
  // added for an identity that has no root row.
  const GStr hash = HashRights(identity);
  const GStr label = RegisterRightsSet(hash, identity);
  TraceLine("Rights set named '%s'", label.c_str());
  node->SetRightsSet(hash, label);
  refptr<PathRights>& root = nodes_[NodeKey(identity, "/")];
  if (!root) {
    TraceLine("Creating dummy root node");
    root = new PathRights(identity, GStr("/"));
  }
  root->label = label;
  TraceLine("Found %d records for user %ld", rows, static_cast<long>(identity));
}

GStr RightsCatalogue::HashRights(int32_t identity) {
  TraceLine("Traversing results");
  std::vector<std::string> texts;
  for (const auto& [key, node] : nodes_) {
    if (node->identity != identity) continue;
    texts.emplace_back(GStr::Format("%s:%c", node->path.c_str(), node->modes[PathRights::kResult]).c_str());
  }
  TraceLine("Sorting data");
  // The map is ordered by lower-case keys, the texts keep the table's spelling. Sorting them makes
  // the hash depend on the texts alone; "/:R" comes before "/docs:W".
  std::sort(texts.begin(), texts.end());
  TraceLine("Create hash");
  Sha256 hash;
  for (const std::string& text : texts) {
    TraceLine("Adding '%s'", text.c_str());
    hash.Update(text.data(), static_cast<int>(text.size()));
  }
  return GStr(hash.HexDigest());
}

GStr RightsCatalogue::RegisterRightsSet(const GStr& hash, int32_t identity) {
  std::lock_guard<GCriticalSection> guard(GetLock());
  const auto known = sets_.find(hash);
  if (known != sets_.end()) {
    known->second.equivalent = identity;
    return known->second.label;
  }
  // Sets are never removed, so the size is always the next unused number. Erasing one would hand
  // out a label twice.
  const GStr label = SetLabel(sets_.size());
  sets_.emplace(hash, RightsSet{label, identity});
  return label;
}

void RightsCatalogue::SetDirty(bool propagate, bool touch_shared) {
  SetDirtyRebuildingUsers(propagate, touch_shared, "c_rights", __LINE__);
}

void RightsCatalogue::Flush() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  // This also drops the root nodes, which makes the next lookup of each identity load it again.
  // Nodes already handed out live on through their counted pointers.
  nodes_.clear();
  CachedObject::Flush();
}

GStr RightsCatalogue::Display(GHttpRequest& request) {
  GStr page = CachedObject::Display(request);
  std::lock_guard<GCriticalSection> guard(GetLock());
  page += "\nGCRights data:\n";
  page.AppendFormat("  Hash has %d entries in %d buckets.\n", static_cast<int>(nodes_.size()),
                    static_cast<int>(nodes_.size()));
  page += "    MEMB REAL RES   ID PATH\n";
  for (const auto& [key, node] : nodes_) {
    // The indexes 0, 1 and 2 match kMember, kReal and kResult and the order of the heading above.
    // Paths are padded to 40 characters and cut at 255.
    page.AppendFormat("    [%c]  [%c]  [%c]%5ld %-40.255s %s\n", node->modes[0], node->modes[1], node->modes[2],
                      static_cast<long>(node->identity), EscapedHtml(node->path).c_str(), node->label.c_str());
  }
  page += "--END--\n";
  page += "\nUnique rights sets:\n";
  page.AppendFormat("  Hash has %d entries in %d buckets.\n", static_cast<int>(sets_.size()),
                    static_cast<int>(sets_.size()));
  page.AppendFormat("    %-64s %-8s %s\n", "SHA256 HASH", "LABEL", "EQUIV. USER");
  for (const auto& [hash, set] : sets_) {
    page.AppendFormat("    %-64s %-8s %7ld\n", hash.c_str(), set.label.c_str(), static_cast<long>(set.equivalent));
  }
  page += "--END--\n";
  return page;
}
