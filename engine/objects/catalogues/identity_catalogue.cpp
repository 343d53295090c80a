/*
 * Reads identities from the database on demand, keeps them in a map, and works out their groups
 * and rights set when first asked. A lookup tries the map, then the table, and Enter stores what
 * was found. Each node has a lock beside the catalogue's; the order is rights catalogue, identity
 * catalogue, node, so code here lets go of its locks before asking for rights. Every change to a
 * node's fields ends with Seal, which records a checksum that CheckSanity compares before a cached
 * node is handed out.
 */
#include "engine/objects/catalogues/identity_catalogue.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/cache/gcache.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/sysinfo/lists/sysinfo_table_page.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/catalogues/current_request.h"

namespace {

constexpr int kTextBuffer = 128;

// A table name as one quoted SQL name: its '"' doubled.
GStr QuotedName(const GStr& name) {
  std::string quoted = "\"";
  for (const char* at = name.c_str(); *at; ++at) quoted += *at == '"' ? std::string("\"\"") : std::string(1, *at);
  quoted += '"';
  return GStr(quoted.c_str());
}

// Text column `column` of the current row ("" for NULL), up to 127 characters.
GStr TextColumn(GDBStmt& stmt, int column) {
  char buffer[kTextBuffer];
  const SQLLEN got = stmt.GetData(column, SQL_C_CHAR, buffer, sizeof buffer);
  // The reported length can exceed what fits: for a value of 200 characters the buffer holds 127
  // and a NUL, so the length is cut to 127.
  return got > 0 ? GStr(buffer, static_cast<int>(got < kTextBuffer ? got : kTextBuffer - 1)) : GStr();
}

// Client-disconnect checks of the current request suspended while it lives.
class StayConnected {
 public:
  StayConnected() {
    // Without a current request `ignore_` stays null and the object has no effect.
    if (GHttpRequest* request = CurrentHttpRequest()) ignore_ = std::make_unique<GIgnoreClientDisconnect>(*request);
  }

 private:
  std::unique_ptr<GIgnoreClientDisconnect> ignore_;
};

}  // namespace

CatalogueIdentity::CatalogueIdentity(int32_t id_, const GStr& login_, const GStr& password, const GStr& type_,
                                     bool zorur, bool group_members, RightsOf rights)
    : rights_(rights) {
  id = id_;
  login = login_;
  type = type_;
  fields_.password = password;
  fields_.id = id_;
  fields_.zorur = zorur;
  fields_.group_members = group_members;
  fields_.expanded = false;
  // Comes last, because the checksum covers the values set above.
  Seal();
}

GStr CatalogueIdentity::GetGroupIDs(bool with_own) {
  std::lock_guard<GCriticalSection> guard(lock_);
  ExpandGroups();
  return with_own ? fields_.ids_with_own : fields_.group_ids;
}

GStr CatalogueIdentity::GetGroupNames(bool with_own) {
  std::lock_guard<GCriticalSection> guard(lock_);
  ExpandGroups();
  return with_own ? fields_.names_with_own : fields_.group_names;
}

GStr CatalogueIdentity::GetRightsLabel() {
  {
    std::lock_guard<GCriticalSection> guard(lock_);
    // An empty label means that the rights set is not computed yet.
    if (!fields_.rights_label.IsEmpty()) return fields_.rights_label;
  }
  // Outside the node's lock: the rights catalogue takes its own lock, then
  // the identities' and this node's.
  if (const refptr<GCRights> rights = rights_()) rights->Find(id, "/", 1);
  // Read again, because Find may have filled the label through SetRightsSet. It is still empty
  // when the application has no rights catalogue.
  std::lock_guard<GCriticalSection> guard(lock_);
  return fields_.rights_label;
}

GStr CatalogueIdentity::GetKnownRightsLabel() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return fields_.rights_label;
}

GStr CatalogueIdentity::GetRightsHash() {
  {
    std::lock_guard<GCriticalSection> guard(lock_);
    if (!fields_.rights_hash.IsEmpty()) return fields_.rights_hash;
  }
  // Called for its side effect: SetRightsSet stores hash and label together, so computing the
  // label brings the hash as well.
  GetRightsLabel();
  std::lock_guard<GCriticalSection> guard(lock_);
  return fields_.rights_hash;
}

void CatalogueIdentity::SetRightsSet(const GStr& hash, const GStr& label) {
  // Both texts and the checksum change under one lock, so a CheckSanity on another thread cannot
  // meet new texts with an old checksum.
  std::lock_guard<GCriticalSection> guard(lock_);
  fields_.rights_hash = hash;
  fields_.rights_label = label;
  Seal();
}

// The caller must hold `lock_`. The queries run under it, so a second thread that asks the same
// node waits and then finds the groups already read.
void CatalogueIdentity::ExpandGroups() {
  if (fields_.expanded) return;
  StayConnected stay;
  GStr ids = GStr::Format("%ld", static_cast<long>(id));
  // Zorur users, and applications without the memberships table, skip the search and have only
  // their own id.
  if (!fields_.zorur && fields_.group_members) {
    // Breadth first: each pass adds the groups of the previous pass's ids
    // that are not listed yet, so membership cycles end.
    GStr added = ids;
    // If 5 is a member of 7, and 7 of 9 and 5, the passes ask for the groups of "5", "7" and "9".
    // `ids` grows from "5" to "5,7" to "5,7,9"; the last pass finds nothing new, which leaves
    // `added` empty and ends the loop.
    while (!added.IsEmpty()) {
      GDBStmt stmt(false, GStr(), nullptr, 0);
      stmt.ExecDirect(GStr::Format("SELECT DISTINCT(\"group_id\") FROM \"group_members\" WHERE \"member_id\" IN (%s) "
                                   "AND \"group_id\" NOT IN (%s) ORDER BY \"group_id\"",
                                   added.c_str(), ids.c_str()));
      // Cleared only after the query text was built from it; from here on it collects the ids for
      // the next pass.
      added = GStr();
      SQLINTEGER group = 0;
      SQLLEN indicator = 0;
      stmt.BindCol(1, SQL_C_LONG, &group, sizeof group, &indicator);
      while (stmt.Fetch() == 1) {
        if (indicator == SQL_NULL_DATA) continue;
        const GStr one = GStr::Format("%ld", static_cast<long>(group));
        added += added.IsEmpty() ? one : "," + one;
        ids += "," + one;
      }
    }
  }
  fields_.ids_with_own = ids;
  // The own id stands first, so the groups are what follows the first comma: "5,7,9" gives "7,9",
  // and a lone "5" gives none.
  const int comma = ids.Find(',');
  fields_.group_ids = comma < 0 ? GStr() : GStr(ids.c_str() + comma + 1);
  fields_.names_with_own = login;
  // With no groups the query is left out, as an empty IN list is not valid SQL.
  if (!fields_.group_ids.IsEmpty()) {
    GDBStmt stmt(false, GStr(), nullptr, 0);
    // The names come in order of id, while the ids stand in the order they were found, so the two
    // lists need not match position by position.
    stmt.ExecDirect(GStr::Format("SELECT \"login\" FROM \"ident\" WHERE \"identity_id\" IN (%s) ORDER BY \"identity_id\"",
                                 fields_.group_ids.c_str()));
    GStr names;
    while (stmt.Fetch() == 1) {
      if (!names.IsEmpty()) names += ", ";
      names += TextColumn(stmt, 1);
    }
    fields_.group_names = names;
    fields_.names_with_own = login + ", " + names;
  }
  // Set before Seal, because the flag is part of the checksum.
  fields_.expanded = true;
  Seal();
}

void CatalogueIdentity::Seal() { self_check_.TakeBackup(ContentChecksum()); }

uint16_t CatalogueIdentity::ContentChecksum() const {
  // Marks that make each flag count (any fixed values would do).
  constexpr uint16_t kExpanded = 0x5a3c, kNotExpanded = 0x0f81, kZorur = 0x7e12, kTable = 0x24c9;
  // Only the low 16 bits count here: id 70000 enters as 4464.
  uint16_t checksum = static_cast<uint16_t>(id & 0xffff);
  for (const GStr* text : {&login, &fields_.password, &type, &fields_.group_ids, &fields_.ids_with_own,
                           &fields_.group_names, &fields_.names_with_own, &fields_.rights_label,
                           &fields_.rights_hash}) {
    // The characters of the texts are summed here, since the watched block holds only the GStr
    // members. Login and type lie outside that block and are covered by this sum alone.
    checksum ^= MemorySelfCheck::TextChecksum(*text);
  }
  checksum ^= fields_.expanded ? kExpanded : kNotExpanded;
  checksum ^= fields_.zorur ? kZorur : kTable;
  return checksum;
}

void CatalogueIdentity::CheckSanity() {
  // The lock keeps the check from running between a change of the fields and the Seal that follows
  // it. A result of zero from Verify means that nothing differs.
  std::lock_guard<GCriticalSection> guard(lock_);
  if (const int fail = self_check_.Verify(ContentChecksum())) {
    self_check_.ThrowCorruption(fail, "IdentityNode::CheckSanity has FAILED!!!", "object");
  }
}

bool IdentityCatalogue::ApplicationHasGroupMembers() {
  GGlobal* application = GGlobal::Current();
  return application && application->GetTableFlags().group_members;
}

refptr<GCRights> IdentityCatalogue::ApplicationRights() {
  GGlobal* application = GGlobal::Current();
  if (!application || !application->GetTableFlags().rights) return nullptr;
  GCache* cache = application->GetCache();
  // GetObj's result keeps the object alive until the returned reference is made. The cast gives
  // null if the object under that name is not a rights catalogue.
  return cache ? dynamic_cast<GCRights*>(cache->GetObj("rights").get()) : nullptr;
}

IdentityCatalogue::IdentityCatalogue(const char* name, const char* zorur_table, GroupsInUse groups,
                                     CatalogueIdentity::RightsOf rights)
    : CachedObject(name, nullptr), zorur_table_(zorur_table ? zorur_table : ""), groups_(groups), rights_(rights) {}

refptr<IdentityNode> IdentityCatalogue::Find(const char* login, const char* type) {
  G_ASSERT(login != nullptr && type != nullptr, "name!=NULL && type!=NULL");
  TraceScope scope("GCIdentity::Find", [&] { return GStr::Format("login='%s', type='%s'", login, type); });
  StayConnected stay;
  // Held across the database lookup as well, so two threads asking for the same new login cannot
  // each make a node, and the counter of synthetic ids needs no lock of its own.
  std::lock_guard<GCriticalSection> guard(GetLock());
  const auto cached = nodes_.find(GStr::Format("%s.%s", login, type));
  if (cached != nodes_.end()) {
    cached->second->CheckSanity();
    return cached->second;
  }
  TraceLine("Entry not cached - doing lookup");
  const bool zorur = !zorur_table_.IsEmpty();
  GDBStmt stmt(false, GStr(), nullptr, 0);
  // Pads to eight characters: "bob" gets five blanks, a login of eight or more stays as it is.
  // This and the two values below must live until Execute, because ODBC reads bound parameters
  // from their buffers only then.
  GStr padded_login = GStr::Format("%-8s", login);
  GStr login_value(login), type_value(type);
  if (zorur) {
    // The constant 0 takes the place of the id, so both queries deliver id and password in the
    // same columns. The type is not part of this query but remains part of the map key, so one
    // login asked with two types gets two nodes.
    stmt.Prepare(GStr::Format("SELECT 0, \"Password\" FROM %s WHERE \"UsrLoginName\" = ?",
                              QuotedName(zorur_table_).c_str()));
    stmt.BindParameter(1, SQL_C_CHAR, const_cast<char*>(padded_login.c_str()), nullptr);
  } else {
    stmt.Prepare(GStr::Format("SELECT \"identity_id\", \"password\" FROM %s WHERE \"login\" = ? AND \"type\" = ?",
                              QuotedName(GetName()).c_str()));
    stmt.BindParameter(1, SQL_C_CHAR, const_cast<char*>(login_value.c_str()), nullptr);
    stmt.BindParameter(2, SQL_C_CHAR, const_cast<char*>(type_value.c_str()), nullptr);
  }
  stmt.Execute();
  stmt.HandleDependencies(0);
  // A miss is not remembered; the next call for the same login asks the database again.
  if (stmt.Fetch() != 1) return nullptr;
  SQLINTEGER id = 0;
  stmt.GetData(1, SQL_C_LONG, &id, sizeof id);
  const GStr password = TextColumn(stmt, 2);
  // Zorur rows arrive here with 0 and get the next number, starting at 1. A row of the identity
  // table with id 0 is treated the same way.
  if (id == 0) id = ++synthetic_ids_;
  // The node keeps the login as it was asked for, without padding, so the next lookup finds it
  // under the same key.
  return Enter(new CatalogueIdentity(id, login_value, password, type_value, zorur, groups_(), rights_));
}

refptr<IdentityNode> IdentityCatalogue::Find(int32_t id) {
  TraceScope scope("GCIdentity::Find", [&] { return GStr::Format("id=%ld", static_cast<long>(id)); });
  StayConnected stay;
  std::lock_guard<GCriticalSection> guard(GetLock());
  // The map is keyed by login and type, so a search by id has to go through the nodes one by one.
  for (const auto& [key, node] : nodes_) {
    if (node->id == id) {
      node->CheckSanity();
      return node;
    }
  }
  TraceLine("Entry not cached - doing lookup");
  // Synthetic ids exist only in memory, so a Zorur user can be found by id only while its node is
  // cached.
  if (!zorur_table_.IsEmpty()) throw new GFatalExc(new GErrMsg('W', 10));
  GDBStmt stmt(false, GStr(), nullptr, 0);
  stmt.ExecDirect(GStr::Format("SELECT \"login\", \"password\", \"type\" FROM \"ident\" WHERE \"identity_id\" = %ld",
                               static_cast<long>(id)));
  if (stmt.Fetch() != 1) return nullptr;
  const GStr login = TextColumn(stmt, 1);
  const GStr password = TextColumn(stmt, 2);
  const GStr type = TextColumn(stmt, 3);
  return Enter(new CatalogueIdentity(id, login, password, type, false, groups_(), rights_));
}

refptr<IdentityNode> IdentityCatalogue::FindEquivalent(const char* label) {
  std::vector<refptr<CatalogueIdentity>> nodes;
  {
    std::lock_guard<GCriticalSection> guard(GetLock());
    // The copied references keep the nodes alive if a Flush empties the map while the labels are
    // computed. Identities entered after this copy are not considered.
    for (const auto& [key, node] : nodes_) nodes.push_back(node);
  }
  // The labels outside the catalogue's lock: computing one takes the rights
  // catalogue's lock, which is taken before this one elsewhere.
  for (const refptr<CatalogueIdentity>& node : nodes) {
    if (node->GetRightsLabel() != label) continue;
    node->CheckSanity();
    TraceLine("User %s has equivalent rights", node->login.c_str());
    return node;
  }
  return nullptr;
}

// The caller must hold the catalogue's lock. A node already stored under the same key is replaced,
// but its holders keep it.
refptr<IdentityNode> IdentityCatalogue::Enter(refptr<CatalogueIdentity> node) {
  nodes_[node->login + "." + node->type] = node;
  return node;
}

void IdentityCatalogue::Flush() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  nodes_.clear();
  CachedObject::Flush();
}

GStr IdentityCatalogue::Display(GHttpRequest& request) {
  GStr page = CachedObject::Display(request);
  std::lock_guard<GCriticalSection> guard(GetLock());
  page += "\nGCIdentity data:\n";
  page.AppendFormat("  Hash has %d entries in %d buckets.\n", static_cast<int>(nodes_.size()),
                    static_cast<int>(nodes_.size()));
  if (!zorur_table_.IsEmpty()) page.AppendFormat("  *** Zorur mode using table '%s'\n", EscapedHtml(zorur_table_).c_str());
  for (const auto& [key, node] : nodes_) {
    node->CheckSanity();
    // Takes the label only as far as it is known. Computing it here would ask for the rights
    // catalogue's lock while this catalogue's is held, against the lock order.
    const GStr label = node->GetKnownRightsLabel();
    // GetGroupIDs may query the database at this point, for a node whose groups were not needed
    // before.
    page.AppendFormat("    [%-5s] %5ld %-32s (%s%s%s)\n", EscapedHtml(node->type).c_str(), static_cast<long>(node->id),
                      EscapedHtml(node->login).c_str(), node->GetGroupIDs(true).c_str(),
                      label.IsEmpty() ? "" : " = ", label.c_str());
  }
  page += "--END--\n";
  return page;
}
