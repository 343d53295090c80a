/*
 * Checks the two ways between errors and values: a value hung on an error as an attribute, and a
 * whole error turned into a value. SetAttrItem stores the item together with its text, which the
 * error's details then show. ToHash goes the other way and builds a list of named members, with
 * the attributes as a list inside it. The tests run with a request in scope.
 */
#include "engine/values/model/error_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/values/model/zen_item.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/fakes/fake_request.h"

namespace {

class ErrorValuesTest : public ErrorTestFixture {
 protected:
  // Must stay declared before serve_, which is built from it; members are constructed in this
  // order and destroyed in reverse.
  refptr<FakeRequest> request_ = new FakeRequest("/a/b.zml");
  ScopedRequest serve_{request_};
};

// Keeps the list's order, so a comparison checks the order of the members as well as their names.
std::vector<std::string> Names(const ZenItem& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetListCount(); ++i) names.push_back(list.GetListItem(i)->GetName().str());
  return names;
}

TEST_F(ErrorValuesTest, AValueAttributeIsSharedAndShowsItsText) {
  refptr<GErrMsg> error = new GErrMsg('S', 4, nullptr, "page:3");
  refptr<ZenItem> value = new ZenItem(2.5, 1);
  SetAttrItem(*error, "errmsg", value);
  const ErrorAttribute* stored = error->Attributes().Find("errmsg");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->kind, ErrorAttribute::Kind::kValue);
  EXPECT_EQ(stored->value.get(), value.get()) << "shared, not copied";
  EXPECT_EQ(stored->text, "2.5");
  // Reading the details here, before the value changes, lets the later check show that they are
  // expanded again and not kept.
  EXPECT_NE(error->GetDetails().Find("<br>\n2.5<br>"), -1) << error->GetDetails();

  SetAttrItem(*error, "errmsg", new ZenItem("other"), false);
  EXPECT_EQ(error->Attributes().Find("errmsg")->text, "2.5") << "kept without replace";
  SetAttrItem(*error, "errmsg", new ZenItem("other"), true);
  EXPECT_NE(error->GetDetails().Find("<br>\nother<br>"), -1) << "a change expands again";
  // A null item still creates the attribute, with an empty text.
  SetAttrItem(*error, "empty", nullptr);
  EXPECT_EQ(error->Attributes().Find("empty")->text, "");
}

TEST_F(ErrorValuesTest, ToHashListsTheErrorInItsFixedOrder) {
  refptr<GErrMsg> error = new GErrMsg('W', 1, "field1", "a:10");
  error->SetAttr("expr", "x");
  error->SetAttrNumber("count", 7);
  SetAttrItem(*error, "Value", new ZenItem(true));
  error->AddDebugInfo("debug text");
  const refptr<ZenItem> hash = ToHash(*error);
  ASSERT_EQ(hash->GetType(), ZEN_LIST);
  EXPECT_EQ(Names(*hash), (std::vector<std::string>{"code", "type", "level", "field", "error", "info", "debug",
                                                     "location", "attrs"}));
  EXPECT_STREQ(hash->FindMember("code")->GetString(), "W001");
  EXPECT_EQ(hash->FindMember("type")->GetType(), ZEN_NUMBER);
  EXPECT_STREQ(hash->FindMember("type")->GetString(), "2");
  EXPECT_STREQ(hash->FindMember("level")->GetString(), "3");
  EXPECT_STREQ(hash->FindMember("field")->GetString(), "field1");
  EXPECT_STREQ(hash->FindMember("error")->GetString(), "Assert failed");
  // The text is filled in from the attributes: 'x' is expr and a:10 the location.
  EXPECT_STREQ(hash->FindMember("info")->GetString(), "Internal check 'x' failed in a:10.");
  EXPECT_STREQ(hash->FindMember("debug")->GetString(), "debug text");
  EXPECT_STREQ(hash->FindMember("location")->GetString(), "a:10");

  const refptr<ZenItem> attrs = hash->FindMember("attrs");
  // The location comes first because the constructor set it; the others follow in the order they
  // were set, and "Value" is listed in lower case.
  EXPECT_EQ(Names(*attrs), (std::vector<std::string>{"location", "expr", "count", "value"}));
  EXPECT_STREQ(attrs->FindMember("expr")->GetString(), "x");
  EXPECT_EQ(attrs->FindMember("count")->GetType(), ZEN_NUMBER);
  EXPECT_STREQ(attrs->FindMember("count")->GetString(), "7");
  // The attribute keeps the type of its value instead of becoming text.
  EXPECT_EQ(attrs->FindMember("value")->GetType(), ZEN_BOOL);
}

}  // namespace
