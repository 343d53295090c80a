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
// Each node checks its own memory before it is handed out again (W012).
// A node also keeps its rights set (hash and label) once the rights
// catalogue computed it, so identities with equal rights share per-user
// objects.
#pragma once

#include <cstdint>
#include <map>

#include "engine/core/cache/cached_catalogues.h"
#include "engine/foundation/display/memory_self_check.h"
#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/objects/cache/cached_object.h"

class CatalogueIdentity final : public IdentityNode {
 public:
  // The rights catalogue when the application has one, else null.
  using RightsOf = refptr<GCRights> (*)();

  CatalogueIdentity(int32_t id, const GStr& login, const GStr& password, const GStr& type, bool zorur,
                    bool group_members, RightsOf rights);

  GStr GetGroupIDs(bool with_own) override;
  GStr GetGroupNames(bool with_own) override;
  // Asks the rights catalogue for the identity's rights on first need (it
  // hands the set back through SetRightsSet).
  GStr GetRightsLabel() override;
  GStr GetRightsHash() override;
  // The label as far as it is computed ("" before).
  GStr GetKnownRightsLabel();
  void SetRightsSet(const GStr& hash, const GStr& label) override;
  GStr GetPassword() override { return fields_.password; }
  // Raises W012 (and reports the application unhealthy) when the node's
  // memory changed since its last own change.
  void CheckSanity();

 private:
  friend class IdentityTestAccess;

  // The watched block: every text reference and flag, without padding. The
  // seam's id, login and type count in the texts' checksum.
  struct Fields {
    GStr password;
    GStr group_ids;
    GStr ids_with_own;
    GStr group_names;
    GStr names_with_own;
    GStr rights_label;
    GStr rights_hash;
    int32_t id;
    int32_t zorur;
    int32_t group_members;  // the table "group_members" is in use
    int32_t expanded;       // the group texts are read
  };
  static_assert(sizeof(Fields) == 7 * sizeof(GStr) + 4 * sizeof(int32_t), "the watched block has no padding");

  // Reads the groups once.
  void ExpandGroups();
  // Renews the self-check after a change; under the lock.
  void Seal();
  uint16_t ContentChecksum() const;

  Fields fields_;
  const RightsOf rights_;
  GCriticalSection lock_;
  MemorySelfCheck self_check_{&fields_, sizeof fields_};
};

class IdentityCatalogue final : public CachedObject, public GCIdentity {
 public:
  // Whether the table "group_members" is in use (start-up decides it after
  // making the catalogue); by default the application's answer.
  using GroupsInUse = bool (*)();
  static bool ApplicationHasGroupMembers();
  // The application's rights catalogue, null when it has none.
  static refptr<GCRights> ApplicationRights();

  // `zorur_table`: the external user table, or null.
  IdentityCatalogue(const char* name, const char* zorur_table, GroupsInUse groups = &ApplicationHasGroupMembers,
                    CatalogueIdentity::RightsOf rights = &ApplicationRights);

  // Null when the table has no such identity. Zorur mode refuses a lookup by
  // id (W010).
  refptr<IdentityNode> Find(int32_t id) override;
  refptr<IdentityNode> Find(const char* login, const char* type) override;
  // The first cached identity, in key order, whose rights-set label is
  // `label` (labels are computed where missing), or null.
  refptr<IdentityNode> FindEquivalent(const char* label) override;
  void Flush() override;
  GStr Display(GHttpRequest& request) override;

 private:
  refptr<IdentityNode> Enter(refptr<CatalogueIdentity> node);

  const GStr zorur_table_;
  const GroupsInUse groups_;
  const CatalogueIdentity::RightsOf rights_;
  std::map<GStr, refptr<CatalogueIdentity>> nodes_;  // by "<login>.<type>"
  int32_t synthetic_ids_ = 0;
};
