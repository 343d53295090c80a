/*
 * Checks the text form of a node list, a count followed by the nodes in braces, by writing lists
 * to a string stream and reading them back. The fixture's two static helpers carry every case but
 * the refused name: one returns the written text, the other reads into a list the caller owns and
 * turns a raised error into its detail text. An empty detail therefore means that the read
 * succeeded, and the list can then be inspected.
 */
#include "engine/values/serial/gvar_node_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/model/zen_item.h"
#include "tests/engine/foundation/error_test_fixture.h"

using namespace std::string_literals;

namespace {

class GVarNodeListTest : public ErrorTestFixture {
 protected:
  static std::string Written(const GVarNodeList& list) {
    std::ostringstream out;
    out << list;
    return out.str();
  }

  // The detail of the C005 that reading `text` raised; "" when it read.
  static std::string ReadError(const std::string& text, GVarNodeList& list) {
    std::istringstream in(text);
    try {
      in >> list;
    } catch (GFatalExc* raised) {
      // The error is thrown as a pointer, so whoever catches it has to delete it; the unique_ptr
      // does so after the detail has been copied out.
      const std::unique_ptr<GFatalExc> owned(raised);
      EXPECT_EQ(owned->GetError()->GetCode(), "C005");
      return owned->GetError()->GetDebugInfo().str();
    }
    return "";
  }
};

TEST_F(GVarNodeListTest, AnEmptyListIsZeroBraces) {
  const GVarNodeList empty;
  EXPECT_EQ(Written(empty), "0{}");
  GVarNodeList read;
  EXPECT_EQ(ReadError(" 0 { } ", read), "");
  EXPECT_EQ(read.GetCount(), 0);
}

TEST_F(GVarNodeListTest, NodesAreWrittenAsNameEqualsHolderAndReadBackInOrder) {
  GVarNodeList list;
  list.Append(new GVarNode("a", new ZenItem(1.5, 1)));
  list.Append(new GVarNode("Text", new ZenItem("x=y")));
  list.Append(new GVarNode("", nullptr));
  const std::string form = Written(list);
  // The '#' ends the number and the 3 gives the string's length, so the '=' inside "x=y" is not
  // taken for a separator. The last node is an empty name, '=' and '!' for its null holder.
  EXPECT_EQ(form, "3{a=Z2.1,-1,-1:1.5#Text=Z3.0,-1,-1:3=x=y=!}");

  GVarNodeList read;
  EXPECT_EQ(ReadError(form, read), "");
  ASSERT_EQ(read.GetCount(), 3);
  EXPECT_EQ(read.GetNode(0)->GetName(), "a");
  EXPECT_EQ(read.GetNode(0)->GetItem()->GetNumber(), 1.5);
  EXPECT_EQ(read.GetNode(1)->GetName(), "Text");
  EXPECT_STREQ(read.GetNode(1)->GetItem()->GetString(), "x=y");
  EXPECT_EQ(read.GetNode(2)->GetName(), "");
  // A null holder does not come back as null but as a holder without a value.
  EXPECT_EQ(read.GetNode(2)->GetItem()->GetValue(), nullptr);
}

TEST_F(GVarNodeListTest, MalformedFormsGiveC005) {
  struct Case {
    const char* form;
    const char* detail;
  };
  // The count decides what comes next: after one node "1{a=!x" must close, while "2{a=!" still
  // needs a node and meets the end. In the last case the holder's own reader fails, and its detail
  // arrives unchanged.
  for (const Case& c : {Case{"1[", "GVarNodeList: Expected '{' got '['"},
                        Case{"x{}", "GVarNodeList: expected the count as a number, got 'x'"},
                        Case{"-1{}", "GVarNodeList: invalid count -1"},
                        Case{"", "GVarNodeList: expected the count as a number, got end of data"},
                        Case{"1{a=!x", "GVarNodeList: Expected '}' got 'x'"},
                        Case{"1{a=!", "GVarNodeList: unexpected end of data"},
                        Case{"2{a=!", "GVarNodeList: unexpected end of data"},
                        Case{"1{a=Q", "ZenItem: Expected 'Z' got 'Q'"}}) {
    SCOPED_TRACE(c.form);
    GVarNodeList read;
    EXPECT_EQ(ReadError(c.form, read), c.detail);
  }
}

// A name ends at its first '=', so "a=b" would come back as the name "a" with a holder starting at
// 'b'.
TEST_F(GVarNodeListTest, ANameWithAnEqualsSignIsRefusedWhenWritten) {
  GVarNodeList list;
  list.Append(new GVarNode("a=b", new ZenItem(1.0, 0)));
  std::ostringstream out;
  try {
    out << list;
    FAIL() << "written";
  } catch (GFatalExc* raised) {
    const std::unique_ptr<GFatalExc> owned(raised);
    EXPECT_EQ(owned->GetError()->GetCode(), "C005");
    EXPECT_EQ(owned->GetError()->GetDebugInfo(), "GVarNodeList: the name 'a=b' contains '=' and could not be read back");
  }
  // The names have to be checked before the count and brace go out, or "1{" would already be in
  // the stream.
  EXPECT_EQ(out.str(), "");  // nothing half-written
}

}  // namespace
