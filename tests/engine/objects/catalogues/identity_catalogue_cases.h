// The identities' cases, run on SQLite and on PostgreSQL.
#pragma once

#include <memory>
#include <string>

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/objects/catalogues/identity_catalogue.h"
#include "tests/engine/objects/catalogues/catalogue_database.h"

// Stands in for a stray write into a node's memory.
class IdentityTestAccess {
 public:
  // XOR changes the flag whatever it held, so the node is sure to differ from its sealed state.
  static void FlipExpandedFlag(CatalogueIdentity& node) { node.fields_.expanded ^= 1; }
};

class IdentityCatalogueCases : public CatalogueDatabaseTest {
 protected:
  // The rows are chosen for the cases: 'anna' twice, told apart by type alone, 'bob' with neither
  // password nor type, and two groups without members. Only the cycle case fills group_members.
  void CreateTables() {
    Sql("CREATE TABLE ident (identity_id INTEGER, login VARCHAR(40), password VARCHAR(100), type VARCHAR(10))");
    Sql("CREATE TABLE group_members (member_id INTEGER, group_id INTEGER)");
    Sql("INSERT INTO ident VALUES (1, 'anna', 'secret-1', 'user')");
    Sql("INSERT INTO ident VALUES (2, 'anna', 'secret-2', 'group')");
    Sql("INSERT INTO ident VALUES (3, 'bob', NULL, NULL)");
    Sql("INSERT INTO ident VALUES (10, 'editors', NULL, 'group')");
    Sql("INSERT INTO ident VALUES (11, 'writers', NULL, 'group')");
  }
  static bool WithGroups() { return true; }

  void TheSameLoginAndTypeIsOneNodeAndAnotherTypeAnother() {
    const refptr<IdentityCatalogue> identities = new IdentityCatalogue("ident", nullptr, &WithGroups);
    const refptr<IdentityNode> user = identities->Find("anna", "user");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, 1);
    // Pointers are compared, not fields: a second lookup must return the very node of the first,
    // and so must the lookup by id below.
    EXPECT_EQ(identities->Find("anna", "user").get(), user.get());
    const refptr<IdentityNode> group = identities->Find("anna", "group");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->id, 2);
    EXPECT_FALSE(identities->Find("anna", "admin"));
    EXPECT_EQ(identities->Find(1).get(), user.get()) << "a cached node is found by id";
    // GetPassword() is reached through CatalogueIdentity, while Find() hands out an IdentityNode,
    // hence the cast.
    EXPECT_EQ(dynamic_cast<CatalogueIdentity*>(user.get())->GetPassword(), "secret-1");
  }

  void ANullPasswordAndTypeReadEmptyAndNoGroupsListOnlyTheOwn() {
    const refptr<IdentityCatalogue> identities = new IdentityCatalogue("ident", nullptr, &WithGroups);
    const refptr<IdentityNode> bob = identities->Find(3);
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->login, "bob");
    EXPECT_EQ(bob->type, "");
    EXPECT_EQ(dynamic_cast<CatalogueIdentity*>(bob.get())->GetPassword(), "");
    // With true the list starts with the identity itself, with false it holds groups alone. Bob is
    // in no group, so the lists are "3" and "".
    EXPECT_EQ(bob->GetGroupIDs(true), "3");
    EXPECT_EQ(bob->GetGroupIDs(false), "");
    EXPECT_EQ(bob->GetGroupNames(true), "bob");
    EXPECT_EQ(bob->GetGroupNames(false), "");
    EXPECT_FALSE(identities->Find(99));
  }

  // Anna (1) is in 10, 10 is in 11, and 11 is in 10 again. The walk from 1 meets 10, then 11, then
  // 10 a second time, where it must stop; the result is "1,10,11". Ids are joined by a bare comma,
  // names by a comma and a blank.
  void GroupsInACycleEndWithEachListedOnce() {
    Sql("INSERT INTO group_members VALUES (1, 10)");
    Sql("INSERT INTO group_members VALUES (10, 11)");
    Sql("INSERT INTO group_members VALUES (11, 10)");
    const refptr<IdentityCatalogue> identities = new IdentityCatalogue("ident", nullptr, &WithGroups);
    const refptr<IdentityNode> anna = identities->Find("anna", "user");
    ASSERT_TRUE(anna);
    EXPECT_EQ(anna->GetGroupIDs(true), "1,10,11");
    EXPECT_EQ(anna->GetGroupIDs(false), "10,11");
    EXPECT_EQ(anna->GetGroupNames(true), "anna, editors, writers");
    EXPECT_EQ(anna->GetGroupNames(false), "editors, writers");
    identities->Flush();
    // `anna` still holds the old node, so its address cannot have been reused and unequal pointers
    // do prove a new node.
    EXPECT_NE(identities->Find("anna", "user").get(), anna.get()) << "a reload builds new nodes";
  }

  // The error a lookup raises; null when it raises none.
  template <class Lookup>
  static refptr<GErrMsg> RaisedBy(Lookup lookup) {
    try {
      lookup();
    } catch (GFatalExc* raised) {
      std::unique_ptr<GFatalExc> owned(raised);
      // The returned refptr is made before `owned` deletes the exception, so the error outlives
      // it.
      return owned->GetError();
    }
    return nullptr;
  }

  void ANodeOverwrittenInMemoryIsW012() {
    // The two kinds of damage are told apart by how the location begins: a flipped flag is
    // reported in the object, a changed id in the members of the object.
    const struct {
      const char* damage;
      void (*overwrite)(CatalogueIdentity&);
      const char* location;
    } cases[] = {
        {"a flag", &IdentityTestAccess::FlipExpandedFlag, "in object at "},
        {"the id", [](CatalogueIdentity& node) { node.id = 77; }, "in members of object at "},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.damage);
      // A new catalogue for each case, so that the node damaged in one is not met in the next.
      const refptr<IdentityCatalogue> identities = new IdentityCatalogue("ident", nullptr, &WithGroups);
      const refptr<IdentityNode> anna = identities->Find("anna", "user");
      ASSERT_TRUE(anna);
      anna->GetGroupIDs(true);  // a change of its own seals the node anew
      // The control: after a legitimate change the lookup must pass, else the error below would
      // prove nothing about the overwriting.
      EXPECT_FALSE(RaisedBy([&] { identities->Find("anna", "user"); }));
      c.overwrite(dynamic_cast<CatalogueIdentity&>(*anna));
      const refptr<GErrMsg> error = RaisedBy([&] { identities->Find("anna", "user"); });
      ASSERT_TRUE(error);
      EXPECT_EQ(error->GetCode(), "W012");
      const std::string location = Attr(error, "location");
      // rfind() with position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(location.rfind(c.location, 0), 0u) << location;
      // The error carries dumps of the node's memory, and the password must not appear in them in
      // clear.
      for (const char* attr : {"location", "memdump", "membackup"}) {
        EXPECT_EQ(Attr(error, attr).find("secret-1"), std::string::npos) << attr;
      }
    }
  }

  void ZorurUsersAreCountedAndCannotBeFoundById() {
    // The external table keeps logins padded to 8 characters; a table name
    // holding '"' stays one quoted name.
    Sql("CREATE TABLE \"ext\"\"users\" (\"UsrLoginName\" CHAR(8), \"Password\" VARCHAR(40))");
    // The blanks are written out because SQLite does not pad a CHAR column; so both databases hold
    // the same eight characters, and "jo" must still find them.
    Sql("INSERT INTO \"ext\"\"users\" VALUES ('jo      ', 'x')");
    Sql("INSERT INTO \"ext\"\"users\" VALUES ('kim     ', 'y')");
    const refptr<IdentityCatalogue> identities = new IdentityCatalogue("ident", "ext\"users", &WithGroups);
    const refptr<IdentityNode> jo = identities->Find("jo", "user");
    const refptr<IdentityNode> kim = identities->Find("kim", "user");
    ASSERT_TRUE(jo && kim);
    EXPECT_EQ(jo->id, 1);
    EXPECT_EQ(kim->id, 2);
    // On PostgreSQL the cycle case has run before and left 1 as a member of 10 in group_members.
    // The answer is still "1" alone: the counted id of an external user must not pick up the
    // groups of the identity with that number.
    EXPECT_EQ(jo->GetGroupIDs(true), "1");
    EXPECT_FALSE(identities->Find("nobody", "user"));
    identities->Flush();
    EXPECT_EQ(identities->Find("jo", "user")->id, 3) << "ids count on across reloads";
    try {
      // With an external table a lookup by an id not handed out raises W010, unlike Find(99)
      // above, which just returns null.
      identities->Find(7);
      ADD_FAILURE() << "nothing raised";
    } catch (GFatalExc* raised) {
      std::unique_ptr<GFatalExc> owned(raised);
      EXPECT_EQ(owned->GetError()->GetCode(), "W010");
    }
  }
};
