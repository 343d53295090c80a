// The access mode of a path for an identity, and a fingerprint of an
// identity's rights.
#include <string>
#include <vector>

#include "engine/extfuncs/crypto/sha256.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/identities/identity_context.h"
#include "engine/funcs/identities/identity_handlers.h"
#include "engine/funcs/requests/current_request.h"
#include "engine/values/numbers/number_text.h"

namespace identities {
namespace {

// Positions in a node's modes: the first is reported as "mode" in the detailed answer, the second
// as the letter that finally holds for the path.
constexpr int kOwnMode = 1;
constexpr int kResultingMode = 2;

// Every "//" becomes "/", in one pass from the left ("///" gives "//").
std::string CollapsedSlashes(const char* path) {
  std::string collapsed;
  for (const char* at = path; *at; ++at) {
    collapsed += *at;
    // The loop's own step then passes the second slash, so "a//b" gives "a/b" and "////" gives
    // "//". Looking one character ahead stays inside the text, since the current one is not the
    // terminator.
    if (at[0] == '/' && at[1] == '/') ++at;
  }
  return collapsed;
}

char ResultingMode(GCRights& rights, int32_t identity, const char* path) {
  // Without a node the letter is 'D', the same one PathAccess uses in its detailed form when
  // neither of its lookups finds a node.
  const refptr<RightsNode> node = rights.Find(identity, path, 1);
  return node ? node->modes[kResultingMode] : 'D';
}

void AddNamed(ZenItem& list, const char* name, const ZenItem& value) { list.AddToList(&value, name, true); }

void AddLetter(ZenItem& list, const char* name, char letter) {
  // A single letter needs a terminator of its own before it can pass as a text.
  const char text[2] = {letter, 0};
  AddNamed(list, name, ZenItem(text));
}

// One list per group row: "mode", "id" and, when that identity exists,
// "name".
void AddGroupRights(ZenItem& detail, GCIdentity& identities, const std::vector<GroupRight>& group_rights) {
  ZenItem lists;
  lists.SetList();
  for (const GroupRight& row : group_rights) {
    ZenItem one;
    one.SetList();
    AddLetter(one, "mode", row.mode);
    AddNamed(one, "id", ZenItem(static_cast<double>(row.group), 0));
    if (const refptr<IdentityNode> group = identities.Find(row.group)) AddNamed(one, "name", ZenItem(group->login.c_str()));
    lists.AddToList(&one, nullptr, true);
  }
  AddNamed(detail, "group_rights", lists);
}

}  // namespace

// Takes the paths and the identity's id in either order, told apart by whether the first argument
// is a list. No arguments, or a list alone, mean the request's identity. The result is undef from
// the start, so the early return for rights switched off or an identity not found needs nothing
// more.
bool RightsHash(ZenItem& result, const PositionalArguments& arguments) {
  result.SetUndef();
  GGlobal* global = requests::CurrentGlobal();
  const int count = arguments.Count();
  const ZenItem* paths = nullptr;
  const ZenItem* id = nullptr;
  if (count > 0 && arguments[0].GetType() == ZEN_LIST) {
    paths = &arguments[0];
    if (count > 1) id = &arguments[1];
  } else if (count > 0) {
    id = &arguments[0];
    if (count > 1) paths = &arguments[1];
  }
  refptr<IdentityNode> identity;
  if (count > 0) {
    const refptr<GCIdentity> identities = Identities(global, "rights_hash");
    identity = id ? identities->Find(ToInt32(id->GetNumber())) : RequestIdentity();
  } else {
    identity = RequestIdentity();
  }
  if (!RightsOn(global) || !identity) return true;
  const refptr<GCRights> rights = Rights(global, "rights_hash");
  // Only a missing list takes the identity's own stored fingerprint; an empty list goes on and
  // gives the digest of no input.
  if (!paths) {
    const GStr hash = identity->GetRightsHash();
    result.SetString(hash.c_str(), hash.GetLength());
    return true;
  }
  Sha256 hash;
  // Each path adds one line in list order: "/a" without a node adds "/a: D" and a newline. Order
  // and repeats therefore change the fingerprint, and so would any change to the line's format.
  for (int i = 0; i < paths->GetListCount(); ++i) {
    const GStr path = paths->GetListItem(i)->GetString();
    const GStr line = GStr::Format("%s: %c\n", path.c_str(), ResultingMode(*rights, identity->id, path.c_str()));
    hash.Update(line.c_str(), line.GetLength());
  }
  result.SetString(hash.HexDigest());
  return true;
}

bool PathAccess(ZenItem& result, const PositionalArguments& arguments) {
  const int count = arguments.Count();
  const std::string path = CollapsedSlashes(arguments[0].GetString());
  int32_t id = 0;
  // An id given by the caller wins over the request's identity; with neither, the lookup runs for
  // id 0.
  if (count > 1) {
    id = ToInt32(arguments[1].GetNumber());
  } else if (const refptr<IdentityNode> identity = RequestIdentity()) {
    id = identity->id;
  }
  const bool detailed = count > 2 && arguments[2].GetBool();
  TraceScope scope("path_access", [&] {
    return GStr::Format("path='%s', identity=%ld, detailed=%d", path.c_str(), static_cast<long>(id), detailed ? 1 : 0);
  });
  result.SetUndef();
  GGlobal* global = requests::CurrentGlobal();
  if (!RightsOn(global)) return true;
  const refptr<GCRights> rights = Rights(global, "path_access");
  if (!detailed) {
    const char text[2] = {ResultingMode(*rights, id, path.c_str()), 0};
    result.SetString(text, 1);
    return true;
  }
  const refptr<GCIdentity> identities = Identities(global, "path_access");
  // The lookup with 0 comes first because only its node may supply "mode" and "group_rights". The
  // node of the second lookup, with 1, serves for the resulting mode alone.
  refptr<RightsNode> at_hand = rights->Find(id, path.c_str(), 0);
  result.SetList();
  if (at_hand) {
    // A blank own mode and an empty set of group rights are left out, so callers must expect
    // either name to be missing; "resulting_mode" is there in every detailed answer.
    if (at_hand->modes[kOwnMode] != ' ') AddLetter(result, "mode", at_hand->modes[kOwnMode]);
    if (!at_hand->group_rights.empty()) AddGroupRights(result, *identities, at_hand->group_rights);
  } else {
    at_hand = rights->Find(id, path.c_str(), 1);
  }
  AddLetter(result, "resulting_mode", at_hand ? at_hand->modes[kResultingMode] : 'D');
  return true;
}

}  // namespace identities
