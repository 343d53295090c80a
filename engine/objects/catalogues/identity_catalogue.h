// IdentityCatalogue: the application's users and groups, from its table
// "ident" ("identity_id", "login", "password", "type") and the memberships
// of "group_members" ("member_id", "group_id"), or in Zorur mode from an
// external user table ("UsrLoginName", "Password"), whose users get ids
// counted on from 1 in lookup order (kept across reloads).
//
// Identities are read on demand, by login and type or by id, and kept until
// the next reload; holders keep their nodes. A node's groups (the closure
// over the memberships, cycles included) are read once, on first need.
// Stored passwords stay in the nodes: no trace, page or error shows them.
#pragma once

#include <cstdint>
#include <map>

#include "engine/core/cache/cached_catalogues.h"
#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/objects/cache/cached_object.h"

class CatalogueIdentity final : public IdentityNode {
 public:
  CatalogueIdentity(int32_t id, const GStr& login, const GStr& password, const GStr& type, bool zorur,
                    bool group_members);

  GStr GetGroupIDs(bool with_own) override;
  // The groups' logins joined by ", ", with the own login in front when asked.
  GStr GetGroupNames(bool with_own);
  const GStr& GetPassword() const { return password_; }

 private:
  // Reads the groups once.
  void ExpandGroups();

  const GStr password_;
  const bool zorur_;
  const bool group_members_;  // the table "group_members" is in use
  GCriticalSection lock_;
  bool expanded_ = false;
  GStr group_ids_, ids_with_own_, group_names_, names_with_own_;
};

class IdentityCatalogue final : public CachedObject, public GCIdentity {
 public:
  // Whether the table "group_members" is in use (start-up decides it after
  // making the catalogue); by default the application's answer.
  using GroupsInUse = bool (*)();
  static bool ApplicationHasGroupMembers();

  // `zorur_table`: the external user table, or null.
  IdentityCatalogue(const char* name, const char* zorur_table, GroupsInUse groups = &ApplicationHasGroupMembers);

  // Null when the table has no such identity. Zorur mode refuses a lookup by
  // id (W010).
  refptr<IdentityNode> Find(int32_t id) override;
  refptr<IdentityNode> Find(const char* login, const char* type) override;
  void Flush() override;
  GStr Display(GHttpRequest& request) override;

 private:
  refptr<IdentityNode> Enter(refptr<CatalogueIdentity> node);

  const GStr zorur_table_;
  const GroupsInUse groups_;
  std::map<GStr, refptr<CatalogueIdentity>> nodes_;  // by "<login>.<type>"
  int32_t synthetic_ids_ = 0;
};
