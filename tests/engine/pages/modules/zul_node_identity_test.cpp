// Module nodes per identity: identities whose rights sets differ get nodes
// of their own for one path; identities with equal rights share one.
#include <gtest/gtest.h>

#include "engine/pages/modules/gczul_node.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"
#include "tests/fakes/fake_object_cache.h"

namespace {

class ZulModuleIdentities : public ObjectCacheTestBase {
 protected:
  // `identities_` is initialized before this body runs although it is declared last in the class,
  // so the environment gets a real object.
  ZulModuleIdentities() {
    environment_.application_cache = &cache_;
    environment_.identities_in_use = true;
    environment_.identities = refptr<GCIdentity>(identities_.get());
    WriteSource("list.zul", "<list><a id=\"a\" template=\"show.zml\" title=\"A\"/></list>", kStart);
  }
  // The label given to the rights set, not the id or the login, is what the tests find again in
  // the names of the nodes.
  refptr<IdentityNode> Identity(int32_t id, const char* login, const char* label) {
    refptr<IdentityNode> node = identities_->Add(id, login);
    node->SetRightsSet(GStr(), GStr(label));
    return node;
  }

  refptr<FakeIdentity> identities_ = new FakeIdentity("ident", nullptr);
};

TEST_F(ZulModuleIdentities, DifferentRightsSetsGetNodesOfTheirOwn) {
  const refptr<IdentityNode> clerk = Identity(1, "clerk", "AB");
  const refptr<IdentityNode> boss = Identity(2, "boss", "C");
  const refptr<IdentityNode> other_clerk = Identity(3, "other", "AB");
  const refptr<GCZulNode> for_clerk = GCZulNode::Find(GStr("/list.zul/a"), clerk.get(), nullptr);
  const refptr<GCZulNode> for_boss = GCZulNode::Find(GStr("/list.zul/a"), boss.get(), nullptr);
  ASSERT_TRUE(for_clerk && for_boss);
  EXPECT_NE(for_clerk.get(), for_boss.get());
  // The cache name is the rights label, "@" and the path, which keeps nodes for "AB" and "C"
  // apart.
  EXPECT_EQ(for_clerk->GetName().str(), "AB@/list.zul/a");
  EXPECT_EQ(for_boss->GetName().str(), "C@/list.zul/a");
  // Identity 3 has another id and login but the same label "AB", so the very same node comes back.
  EXPECT_EQ(GCZulNode::Find(GStr("/list.zul/a"), other_clerk.get(), nullptr).get(), for_clerk.get());
  for (const refptr<GCZulNode>& node : {for_clerk, for_boss}) {
    // Raises a stored load failure, so a broken node fails here with its own error.
    node->RethrowException();
    EXPECT_EQ(node->GetModulePath().str(), "/list.zul");
    // "show.zml" in the module file is taken relative to the module's directory.
    EXPECT_EQ(node->GetTemplate().str(), "/show.zml");
    ASSERT_TRUE(node->GetComponent());
    EXPECT_STREQ(node->GetComponent()->FindMember("title")->GetString(), "A");
  }
}

}  // namespace
