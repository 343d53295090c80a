/*
 * Feeds GMultipart complete request bodies and checks what it stores, what it returns and what it
 * logs. Part, Field and kClosing assemble the bodies, the parser gets its boundary before Parse is
 * called, and Describe flattens the resulting scope into text so that one string comparison covers
 * names, types and contents. A parameterised table holds the well-formed and damaged bodies, and
 * separate tests cover an empty body, collecting into a target item, and raw content bytes.
 */
#include "engine/core/request_input/gmultipart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"
#include "tests/engine/foundation/error_test_fixture.h"

namespace {

const std::string kBoundary = "----b0undary";

// One part as a browser sends it: boundary line, header lines, empty line,
// content, CR LF.
std::string Part(const std::string& headers, const std::string& content) {
  // Each header line passed in must bring its own CR LF, because the one added after the headers
  // forms the empty line that ends them.
  return "--" + kBoundary + "\r\n" + headers + "\r\n" + content + "\r\n";
}

std::string Field(const std::string& name, const std::string& value) {
  return Part("Content-Disposition: form-data; name=\"" + name + "\"\r\n", value);
}

const std::string kClosing = "--" + kBoundary + "--\r\n";

// The scope's variables as "name=type:text" lines in name order, files as
// "name=[member:type:text|...]".
std::string Describe(GScope& scope) {
  // Lines are collected and sorted, so the expected texts do not depend on the order in which the
  // scope walks its variables.
  std::vector<std::string> lines;
  for (refptr<GVarNode> node = scope.FirstVariable(); node; node = scope.NextVariable()) {
    const ZenItem& item = *node->GetItem();
    std::string text = node->GetName().str() + "=";
    // A count of zero or more marks a list, so an empty list would print as "[]" and not as a
    // plain value.
    if (item.GetListCount() >= 0) {
      text += "[";
      for (int i = 0; i < item.GetListCount(); ++i) {
        refptr<ZenItem> member = item.GetListItem(i);
        text += (i ? "|" : "") + member->GetName().str() + ":" + member->GetTypeName() + ":";
        // File data is copied by length, since it may hold NUL bytes. The other members are read
        // as C strings.
        if (member->GetType() == ZEN_BINARY) {
          text.append(reinterpret_cast<const char*>(member->GetBinaryData()), member->GetBinaryLength());
        } else {
          text += member->GetString();
        }
      }
      text += "]";
    } else {
      text += std::string(item.GetTypeName()) + ":" + item.GetString();
    }
    lines.push_back(text + "\n");
  }
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const std::string& line : lines) all += line;
  return all;
}

struct MultipartCase {
  const char* what;
  std::string boundary_parameter;
  std::string body;
  // The expected result of Parse: the number of parts stored, 0 when none could be stored, and -1
  // when no boundary was given.
  int parsed;
  std::string variables;  // Describe() of the scope
  std::string logged;     // a line the error log must hold ("" for none expected)
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the raw
// bytes of the case.
void PrintTo(const MultipartCase& c, std::ostream* out) { *out << c.what; }

class MultipartTest : public ErrorTestFixture, public ::testing::WithParamInterface<MultipartCase> {};

TEST_P(MultipartTest, StoresThePartsOfTheBody) {
  const MultipartCase& c = GetParam();
  // The parser is given a pointer and a length; the bytes belong to the test parameter, which
  // outlives it.
  GMultipart parser(c.body.data(), static_cast<int>(c.body.size()));
  parser.SetBoundary(c.boundary_parameter.c_str());
  refptr<GScope> scope = new GScope("post");
  EXPECT_EQ(parser.Parse(scope.get()), c.parsed);
  EXPECT_EQ(Describe(*scope), c.variables);
  // The log is searched for a fragment, so surrounding text may vary. Cases with an empty fragment
  // skip this check.
  if (!c.logged.empty()) {
    EXPECT_NE(ErrorLog().find(c.logged), std::string::npos) << ErrorLog();
  }
}

// After C++ unescaping the file name holds doubled backslashes and a ".." step. The expected texts
// repeat them unchanged, so the name is stored as sent and neither unescaped nor shortened to its
// last component.
const std::string kFileHeaders =
    "Content-Disposition: form-data; name=\"upload\"; filename=\"C:\\\\x\\\\..\\\\a b.txt\"\r\n";

// A part that cannot be used is logged and skipped, and the parts after it still count: "lost"
// followed by b gives 1. A part is complete only when another boundary follows it, so a alone
// without a closing boundary gives 0, while a followed by a bare boundary gives 1.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MultipartTest,
    ::testing::Values(
        MultipartCase{"two fields", kBoundary, Field("a", "1") + Field("b", "two words") + kClosing, 2,
                      "a=string:1\nb=string:two words\n", ""},
        MultipartCase{"quoted boundary", "\"" + kBoundary + "\"", Field("a", "x") + kClosing, 1, "a=string:x\n", ""},
        MultipartCase{"file with type and a CR LF inside",
                      kBoundary,
                      Part(kFileHeaders + "Content-Type: text/plain\r\n", "line 1\r\nline 2") + kClosing, 1,
                      "upload=[data:binary:line 1\r\nline 2|filename:string:C:\\\\x\\\\..\\\\a b.txt|type:string:text/plain]\n",
                      ""},
        MultipartCase{"file without type", kBoundary, Part(kFileHeaders, "") + kClosing, 1,
                      "upload=[data:binary:|filename:string:C:\\\\x\\\\..\\\\a b.txt]\n", ""},
        MultipartCase{"empty file name is a plain field", kBoundary,
                      Part("Content-Disposition: form-data; name=\"f\"; filename=\"\"\r\n", "v") + kClosing, 1,
                      "f=string:v\n", ""},
        MultipartCase{"part without disposition skipped", kBoundary,
                      Part("Content-Type: text/plain\r\n", "lost") + Field("b", "2") + kClosing, 1, "b=string:2\n",
                      "GMultipart::ParseOne: no 'content-disposition' in header: \\r\\nContent-Type: text/plain"},
        MultipartCase{"disposition other than form-data skipped", kBoundary,
                      Part("Content-Disposition: attachment; name=\"x\"\r\n", "lost") + Field("b", "2") + kClosing, 1,
                      "b=string:2\n", "GMultipart::ParseOne: unknown 'content-disposition': attachment; name=\"x\""},
        MultipartCase{"part without name skipped", kBoundary,
                      Part("Content-Disposition: form-data; name=\"\"\r\n", "lost") + Field("b", "2") + kClosing, 1,
                      "b=string:2\n", "required argument 'name' missing (or has no value) in 'content-disposition': "},
        MultipartCase{"transfer encoding skipped", kBoundary,
                      Part("Content-Disposition: form-data; name=\"x\"\r\nContent-Transfer-Encoding: base64\r\n",
                           "bG9zdA==") + Field("b", "2") + kClosing, 1, "b=string:2\n",
                      "GMultipart::ParseOne: don't know how to handle content-transfer-encoding: base64"},
        MultipartCase{"missing final dashes: parts before stay", kBoundary,
                      Field("a", "1") + "--" + kBoundary + "\r\n", 1, "a=string:1\n",
                      "GMultipart::Parse: Parse error: Unexpected end of POST-data ! (no value ?)"},
        MultipartCase{"body cut after the boundary", kBoundary, Field("a", "1") + "--" + kBoundary, 1,
                      "a=string:1\n", "GMultipart::Parse: too little data left!"},
        MultipartCase{"no terminating boundary", kBoundary, Field("a", "1"), 0, "",
                      "(no terminating boundary ?)"},
        MultipartCase{"boundary absent from the body", kBoundary, "a=1&b=2", 0, "", ""},
        MultipartCase{"no boundary", "", Field("a", "1") + kClosing, -1, "", ""},
        MultipartCase{"quoted boundary without its closing quote", "\"" + kBoundary, Field("a", "y") + kClosing, 1,
                      "a=string:y\n", ""}),
    [](const ::testing::TestParamInfo<MultipartCase>& info) {
      // Test names may hold only letters, digits and underscores, so "two fields" becomes
      // "two_fields". The labels must stay distinct after this replacement. The cast keeps isalnum
      // away from negative values, for which its behaviour is undefined.
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(MultipartParse, EmptyBodyGivesZero) {
  GMultipart parser(nullptr, 0);
  parser.SetBoundary("x");
  // Neither a null body nor a null scope matters here, since there is nothing to store.
  EXPECT_EQ(parser.Parse(nullptr), 0);
}

TEST(MultipartParse, TargetCollectsEveryPartOfItsNameInBodyOrder) {
  const std::string body = Field("pick", "first") + Field("other", "x") + Field("PICK", "second") + kClosing;
  GMultipart parser(body.data(), static_cast<int>(body.size()));
  parser.SetBoundary(kBoundary.c_str());
  ZenItem target;
  // The target is made a list before parsing, so that matching parts can be appended to it.
  target.SetList();
  parser.SetTarget(&target, "Pick");
  // The result counts all three parts, though only two match the target. Names are compared
  // without regard to case, so "Pick" collects both "pick" and "PICK".
  EXPECT_EQ(parser.Parse(nullptr), 3);
  ASSERT_EQ(target.GetListCount(), 2);
  EXPECT_STREQ(target.GetListItem(0)->GetString(), "first");
  EXPECT_STREQ(target.GetListItem(1)->GetString(), "second");
  // Collected items carry no name of their own; their position tells them apart.
  EXPECT_FALSE(target.GetListItem(0)->HasName());
}

TEST(MultipartParse, ContentKeepsBackslashesAndNulBytes) {
  // The explicit length of 6 keeps the NUL and the c after it, which construction from a plain
  // literal would drop. The backslash and n are two separate characters.
  const std::string content("a\\nb\0c", 6);
  const std::string body = Field("v", content) + kClosing;
  GMultipart parser(body.data(), static_cast<int>(body.size()));
  parser.SetBoundary(kBoundary.c_str());
  refptr<GScope> scope = new GScope("post");
  ASSERT_EQ(parser.Parse(scope.get()), 1);
  refptr<ZenItem> value = scope->GetVariable("v", 1);
  // Read back as a C string, so the comparison covers the four characters ahead of the NUL and
  // shows that the backslash was not taken as an escape.
  EXPECT_EQ(std::string(value->GetString()), "a\\nb");
}

}  // namespace
