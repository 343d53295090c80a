// RightsCatalogue: which paths an identity may read or write, from the
// table "rights" ("identity_id", "mode", "path"). An identity's rows and
// its groups' rows are read on its first lookup: for each path its own row
// decides, else the strongest group row (W over R over D). A path without
// rows inherits the nearest ancestor's ("/a" applies to "/a/b/c"); paths
// are compared in lower case, without their query. Identity 0, an unknown
// identity and a path without any applicable row resolve to D.
//
// Each loaded identity's rights are summed up as a rights set: the SHA-256
// of its "path:mode" texts in byte order, named by a label of upper-case
// letters (A, B, ... Z, BA, BB, ...) in the order the sets are first met.
// The empty set is A. Sets and labels live as long as the catalogue, across
// reloads, so identities with equal rights share per-user objects.
#pragma once

#include <cstdint>
#include <map>

#include "engine/core/cache/cached_catalogues.h"
#include "engine/objects/cache/cached_object.h"

// The modes of one identity and path: MEMB (the groups' strongest), REAL
// (the identity's own row), RES (the result), blank where none applies.
struct PathRights : public RightsNode {
  PathRights(int32_t identity_id, const GStr& rights_path) : identity(identity_id), path(rights_path) {
    modes[kMember] = ' ';
    modes[kReal] = ' ';
    modes[kResult] = 'D';
  }
  static constexpr int kMember = 0, kReal = 1, kResult = 2;
  int32_t identity;
  GStr path;   // as written in the table; "" for the stand-in of no rows
  GStr label;  // on the root "/": the label of the identity's rights set
};

class RightsCatalogue final : public CachedObject, public GCRights {
 public:
  // The identities the rows' groups come from; by default the application's.
  using IdentitiesOf = refptr<GCIdentity> (*)();
  static refptr<GCIdentity> ApplicationIdentities();

  explicit RightsCatalogue(const char* name, IdentitiesOf identities = &ApplicationIdentities);

  // `flag` other than 0: inherit from the nearest ancestor path.
  refptr<RightsNode> Find(int32_t identity, const char* path, int flag) override;
  char GetMode(int32_t identity, const char* path) override;
  // The label of the rights set of `hash`, registered with a new label when
  // it is new; `identity` becomes the set's equivalent user.
  GStr RegisterRightsSet(const GStr& hash, int32_t identity);
  // A change of the rights dirties the users built from them (modules,
  // per-user models) and expires the others.
  void SetDirty(bool propagate, bool touch_shared) override;
  // Drops the loaded rights; the sets and their labels stay.
  void Flush() override;
  GStr Display(GHttpRequest& request) override;

 private:
  struct RightsSet {
    GStr label;
    int32_t equivalent;  // the last identity found with the set
  };

  void LoadIdentity(int32_t identity);
  // The identity's rights set from its loaded paths.
  GStr HashRights(int32_t identity);

  const IdentitiesOf identities_;
  std::map<GStr, refptr<PathRights>> nodes_;  // by "<id>:<lower-case path>"
  std::map<GStr, RightsSet> sets_;            // by hash
};
