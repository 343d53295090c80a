/*
 * Checks how an error object turns a letter, a number and named attributes into a code, a title
 * and a details text. The constructor finds the catalogue row and notes the location, SetAttr adds
 * values, and the getters expand the references in the two texts. Without installed text hooks
 * only references to set attributes are replaced; with FakeErrorTexts, expressions get values and
 * texts can be translated. Request, hooks and tracer are installed by scoped objects, so each
 * holds only until the end of its test.
 */
#include "engine/foundation/errors/gerrmsg.h"

#include <gtest/gtest.h>

#include "engine/foundation/errors/error_text_hooks.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/fakes/fake_error_texts.h"
#include "tests/fakes/fake_request.h"
#include "tests/fakes/fake_tracer.h"

namespace {

// The request is created for each test but not served. A test that needs one being served creates
// a ScopedRequest; the others see an error raised outside a request.
class GErrMsgTest : public ErrorTestFixture {
 protected:
  refptr<FakeRequest> request_ = new FakeRequest("/a/b.zml");
};

TEST_F(GErrMsgTest, AssertionReadsInOneLineAndFullForm) {
  ScopedRequest serve(request_);
  refptr<GErrMsg> error = new GErrMsg('W', 1, nullptr, "a:10");
  error->SetAttr("expr", "x");
  EXPECT_EQ(error->GetCode(), "W001");
  EXPECT_EQ(error->GetLevel(), 3);
  EXPECT_EQ(error->GetType(), 2);
  EXPECT_TRUE(error->IsCatalogued());
  EXPECT_EQ(error->GetMessage(), "Assert failed");
  EXPECT_EQ(error->GetDetails(), "Internal check 'x' failed in a:10.");
  EXPECT_EQ(error->ToString(), "Error W001: Assert failed\nInternal check 'x' failed in a:10.");
}

TEST_F(GErrMsgTest, FormsOfSeveralLetters) {
  ScopedRequest serve(request_);
  const struct {
    char letter;
    int number;
    const char* attribute;
    const char* value;
    const char* expected;
  } cases[] = {
      {'D', 4, "func", "db_update", "Error D004: Missing field\ndb_update: Required field '$field' is missing."},
      {'C', 3, "dir", "/srv/app", "Error C003: No such directory\nThe directory '/srv/app' does not exist."},
      {'R', 5, "path", "x/y", "Error R005: Invalid path\n$func: The path 'x/y' does not exist."},
      {'H', 16, "url", "/admin", "Error H016: 403 Forbidden\nYou are not allowed to access the URL <b>/admin</b>"},
      {'S', 35, "length", "200", "Warning S035: Outgoing SMS truncated\nThe SMS-message (200 chars) was truncated to ${maxlength} chars."},
      {'W', 4, "x", "", "Fatal W004: Out of memory\nThe application could not allocate any more memory."},
      {'Z', 0, "x", "", "Info Z000: No error!\nError code zero is not a valid error."},
  };
  // The first word follows the level: 1 gives Info for Z000, 3 gives Error, 4 gives Fatal for
  // W004. References without an attribute, such as $func in R005, stay as written.
  for (const auto& c : cases) {
    refptr<GErrMsg> error = new GErrMsg(c.letter, c.number, "fieldname");
    error->SetAttr(c.attribute, c.value);
    EXPECT_EQ(error->ToString(), c.expected);
    // The field name is kept apart from the attributes: D004 gets "fieldname" here and still
    // prints '$field'.
    EXPECT_EQ(error->GetField(), "fieldname");
  }
}

TEST_F(GErrMsgTest, UnknownCodesAreErrorsOfClassTwo) {
  // D039 is the first number past the 39 rows of D. The number is padded to three places with its
  // sign, so -1 reads "W-01".
  for (auto [letter, number] : {std::pair{'Z', 999}, {'D', 39}, {'Q', 1}, {'W', -1}}) {
    refptr<GErrMsg> error = new GErrMsg(letter, number);
    EXPECT_FALSE(error->IsCatalogued());
    EXPECT_EQ(error->GetLevel(), 3);
    EXPECT_EQ(error->GetType(), 2);
    EXPECT_EQ(error->GetRawMessage(), GStr::Format("[Unknown error code %c%03d]", letter, number));
    EXPECT_EQ(error->GetRawDetails(), "");
  }
}

TEST_F(GErrMsgTest, WithoutARequestOnlyTheAttributesExpand) {
  refptr<GErrMsg> error = new GErrMsg('C', 1, nullptr, "a:10");
  // The backslashes come out as they went in: escapes are resolved in the template, not in the
  // values put into it.
  error->SetAttr("name", "HKEY_LOCAL_MACHINE\\SOFTWARE\\x");
  error->SetAttr("reason", "no such key");
  EXPECT_EQ(error->GetMessage(), "Invalid registry key");
  EXPECT_EQ(error->GetDetails(),
            "Cannot open the registry key 'HKEY_LOCAL_MACHINE\\SOFTWARE\\x': no such key.\nRunning as user: ${user}");
}

TEST_F(GErrMsgTest, LocationDefaultsToTheThreadsScriptLocation) {
  ScopedRequest serve(request_, GStr("page.zml, line 7"));
  refptr<GErrMsg> error = new GErrMsg('W', 1);
  EXPECT_EQ(error->Attributes().Find("location")->text, "page.zml, line 7");
  refptr<GErrMsg> given = new GErrMsg('W', 1, nullptr, "dbuffer:12");
  // A location given to the constructor wins over the one of the thread.
  EXPECT_EQ(given->Attributes().Find("location")->text, "dbuffer:12");
}

TEST_F(GErrMsgTest, AttributesReplaceOnlyWhenAskedAndReexpand) {
  ScopedRequest serve(request_);
  refptr<GErrMsg> error = new GErrMsg('C', 3);
  error->SetAttr("dir", "/one");
  EXPECT_EQ(error->GetDetails(), "The directory '/one' does not exist.");
  // With false an attribute that is already set keeps its value.
  error->SetAttr("dir", "/two", false);
  EXPECT_EQ(error->GetDetails(), "The directory '/one' does not exist.");
  // Names match without regard to case, and the value is replaced in place: the list stays at
  // three entries and still says "dir". The details were already expanded with "/one", so the
  // change must also discard that text.
  error->SetAttr("DIR", "/two", true);
  EXPECT_EQ(error->GetDetails(), "The directory '/two' does not exist.");
  error->SetAttrNumber("count", -42);
  EXPECT_EQ(error->Attributes().Find("count")->text, "-42");
  EXPECT_EQ(error->Attributes().All().size(), 3u);  // location, dir, count in order
  EXPECT_EQ(error->Attributes().All()[1].name, "dir");
}

TEST_F(GErrMsgTest, DebugLinesAreJoined) {
  refptr<GErrMsg> error = new GErrMsg('W', 1);
  error->AddDebugInfo("one");
  error->AddDebugInfo("two");
  EXPECT_EQ(error->GetDebugInfo(), "one\ntwo");
}

TEST_F(GErrMsgTest, ReferencesExpandThroughTheInstalledHooks) {
  FakeErrorTexts texts;
  // The key is the expression exactly as it stands in D001's template.
  texts.expressions["is_set(location)?(' in '+(string)location):''"] = " in page.zml";
  ScopedErrorTexts use(texts);
  ScopedRequest serve(request_);
  refptr<GErrMsg> error = new GErrMsg('D', 1, nullptr, "page.zml");
  error->SetAttr("func", "db_get");
  error->SetAttr("table", "users");
  EXPECT_EQ(error->GetDetails(), "db_get: Cannot find the table 'users' in page.zml.");
  // The first getter expands the title and the details together, one call each, which is why
  // GetMessage adds none afterwards.
  EXPECT_EQ(texts.expansions, 2);
  EXPECT_EQ(error->GetMessage(), "Table not found");
  EXPECT_EQ(texts.expansions, 2) << "expanded once until an attribute changes";
}

TEST_F(GErrMsgTest, AFailingExpansionNamesTheNestedErrorAndAddsItToTheRequest) {
  FakeErrorTexts texts;
  // The nested S004 itself expands.
  texts.expressions["is_set(location)?' in '+(string)location:''"] = "";
  // The key above differs from D001's own expression only in its missing parentheses. D001
  // therefore finds no value and fails, while the S004 raised by that failure can be expanded.
  texts.expressions["is_set(expr) ? ('Expression: \\''+(string)expr+'\\'\n') : ''"] = "";
  ScopedErrorTexts use(texts);
  ScopedRequest serve(request_);
  refptr<GErrMsg> error = new GErrMsg('D', 1);
  EXPECT_EQ(error->GetMessage(), "Table not found");
  // Only the text that failed is replaced; the title holds no reference and stands.
  EXPECT_EQ(error->GetDetails(), "[message formatting failed with error S004]");
  ASSERT_EQ(request_->errors.size(), 1u);
  EXPECT_EQ(request_->errors[0]->GetCode(), "S004");
  // The nested error's location names the code whose text was being expanded, which leads back to
  // the faulty template.
  EXPECT_EQ(request_->errors[0]->Attributes().Find("location")->text, "errormessage for code D001");
}

TEST_F(GErrMsgTest, TranslatedTextsReplaceTheCatalogueTextsButNotClassAndLevel) {
  FakeErrorTexts texts;
  // The key joins the code and the language of the served request. The translated text expands
  // with the same attributes as the catalogue text.
  texts.translations["C003.de"] = {GStr("Verzeichnis fehlt"), GStr("Das Verzeichnis '$dir' fehlt.")};
  ScopedErrorTexts use(texts);
  request_->language = "de";
  ScopedRequest serve(request_);
  refptr<GErrMsg> error = new GErrMsg('C', 3);
  error->SetAttr("dir", "/srv");
  EXPECT_EQ(error->ToString(), "Error C003: Verzeichnis fehlt\nDas Verzeichnis '/srv' fehlt.");
  EXPECT_EQ(error->GetType(), 3);
}

TEST_F(GErrMsgTest, ConstructionIsTraced) {
  FakeTracer tracer;
  ScopedTracer use(tracer);
  refptr<GErrMsg> error = new GErrMsg('H', 7);
  ASSERT_EQ(tracer.scopes.size(), 1u);
  EXPECT_EQ(tracer.scopes[0], "GErrMsg::GErrMsg(errcode=H007)");
  // A depth of zero shows that the scope opened by the constructor was closed again.
  EXPECT_EQ(tracer.depth, 0);
}

TEST(ExpandAttributesOnlyTest, OnlyAttributeReferencesAreReplaced) {
  ErrorAttributes attributes;
  attributes.Set(ErrorAttribute::Text("name", "N"), true);
  attributes.Set(ErrorAttribute::Number("n", 5), true);
  // Braces may hold blanks around a name. Calls, expressions, unset names and an unclosed brace
  // stay as written, and an escaped dollar sign loses its backslash. A dollar sign without a name
  // is dropped alone, so ", $ each" keeps both blanks around it.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"$name and ${name} and ${ n } and $[name]", "N and N and 5 and N"},
      {"$missing ${is_set(x)?'a':''} $f(1)", "$missing ${is_set(x)?'a':''} $f(1)"},
      {"cost \\$5, $ each, $", "cost $5,  each, "},
      {"open ${name", "open ${name"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandAttributesOnly(GStr(c.text), attributes), c.expected) << c.text;
}

}  // namespace
