// An identity's groups (ids or logins) and a group's members, direct and
// indirect.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <string>

#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/identities/identity_context.h"
#include "engine/funcs/identities/identity_handlers.h"
#include "engine/funcs/requests/current_request.h"
#include "engine/values/numbers/number_text.h"

namespace identities {
namespace {

// One of the two functions: its names and what its trace line calls the
// groups with and without the own entry.
struct GroupText {
  const char* function;
  const char* scope;
  const char* with_own;
  const char* without_own;
  GStr (IdentityNode::*read)(bool with_own);
};

constexpr GroupText kIds{"groups", "act_groups", "all groups", "groups", &IdentityNode::GetGroupIDs};
constexpr GroupText kNames{"group_names", "act_group_names", "all group names", "group names",
                           &IdentityNode::GetGroupNames};

bool GroupsOf(ZenItem& result, const PositionalArguments& arguments, const GroupText& text) {
  const int32_t id = ToInt32(arguments[0].GetNumber());
  TraceScope scope(text.scope, [&] { return GStr::Format("uid/gid = %ld", static_cast<long>(id)); });
  result.SetString("");
  const refptr<GCIdentity> identities = Identities(requests::CurrentGlobal(), text.function);
  DependOn("ident");
  const refptr<IdentityNode> identity = identities->Find(id);
  if (!identity) return true;
  const bool with_own = arguments.Count() > 1 ? arguments[1].GetBool() : true;
  const GStr groups = (identity.get()->*text.read)(with_own);
  TraceLine("%s = %.900s", with_own ? text.with_own : text.without_own, groups.c_str());
  result.SetString(groups.c_str(), groups.GetLength());
  return true;
}

// The members the table lists for the groups `groups`, not yet in `known`,
// each appended to `known` after a ','; whether any was.
bool AddMembers(const std::string& groups, std::string& known) {
  GDBStmt stmt(false, GStr(), nullptr, 0);
  // Both lists hold numbers this function wrote, nothing a template gave.
  stmt.ExecDirect(GStr::Format("SELECT DISTINCT(member_id) FROM group_members WHERE group_id IN (%s) AND member_id "
                               "NOT IN (%s)",
                               groups.c_str(), known.c_str()));
  SQLINTEGER member = 0;
  SQLLEN indicator = 0;
  stmt.BindCol(1, SQL_C_LONG, &member, sizeof member, &indicator);
  bool added = false;
  while (stmt.Fetch() == 1) {
    if (indicator == SQL_NULL_DATA) continue;
    known += "," + std::to_string(member);
    added = true;
  }
  return added;
}

}  // namespace

bool Groups(ZenItem& result, const PositionalArguments& arguments) { return GroupsOf(result, arguments, kIds); }

bool GroupNames(ZenItem& result, const PositionalArguments& arguments) {
  return GroupsOf(result, arguments, kNames);
}

// One statement per level of nesting: each pass asks for the members of the
// groups the previous pass added, so a cycle of groups ends.
bool GroupMembers(ZenItem& result, const PositionalArguments& arguments) {
  const int32_t group = ToInt32(arguments[0].GetNumber());
  TraceScope scope("act_group_members", [&] { return GStr::Format("uid/gid = %ld", static_cast<long>(group)); });
  result.SetString("");
  GGlobal* global = requests::CurrentGlobal();
  if (!global || !global->GetTableFlags().group_members) return true;
  std::string members = std::to_string(group);
  for (size_t level_start = 0;;) {
    const size_t level_end = members.size();
    if (!AddMembers(members.substr(level_start), members)) break;
    level_start = level_end + 1;
  }
  result.SetString(members.c_str(), static_cast<int>(members.size()));
  return true;
}

}  // namespace identities
