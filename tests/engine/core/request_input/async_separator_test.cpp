/*
 * Checks how AsyncSeparatorFor turns a Content-Type into the text that separates form fields: "&"
 * for URL-encoded forms, and two dashes plus the boundary for multipart ones. Other types, and
 * multipart without a boundary, must raise W033 with the offending header in the reason.
 */
#include "engine/core/request_input/async_separator.h"

#include <gtest/gtest.h>

#include "tests/fakes/raised_error.h"

namespace {

TEST(AsyncPostSeparator, ComesFromTheContentType) {
  // A quoted boundary ends at its closing quote, or at the end of the text if there is none, and a
  // backslash before a quote is kept. An unquoted one runs to the end of the header.
  const struct {
    const char* type;
    const char* separator;
  } cases[] = {
      {"application/x-www-form-urlencoded", "&"},
      {"application/x-www-form-urlencoded; charset=UTF-8", "&"},
      {"multipart/form-data; boundary=abc", "--abc"},
      {"multipart/form-data; boundary= \t=abc", "--abc"},
      {"multipart/form-data; boundary=\"a b;c\"; charset=x", "--a b;c"},
      {"multipart/form-data; boundary=\"a\\\"b\"", "--a\\\"b"},
      {"multipart/form-data; boundary=\"open", "--open"},
      {"multipart/form-data; boundary=abc; charset=x", "--abc; charset=x"},
  };
  for (const auto& c : cases) EXPECT_EQ(AsyncSeparatorFor(c.type), c.separator) << c.type;
}

TEST(AsyncPostSeparator, UnknownTypesAndMissingBoundariesRaise) {
  const struct {
    const char* type;
    const char* reason;
  } cases[] = {
      {"multipart/form-data", "No boundary found in Content-Type: multipart/form-data"},
      {"text/plain", "Do not know how to asynchronously parse Content-Type: text/plain"},
      {"application/x-www-form-urlencodedx", "Do not know how to asynchronously parse Content-Type: "
                                             "application/x-www-form-urlencodedx"},
      {"", "Do not know how to asynchronously parse Content-Type: "},
      {nullptr, "Do not know how to asynchronously parse Content-Type: "},
  };
  // A null type must raise the same reason as an empty one.
  for (const auto& c : cases) {
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { AsyncSeparatorFor(c.type); });
    ASSERT_NE(raised, nullptr) << c.reason;
    EXPECT_EQ(raised->GetError()->GetCode(), "W033");
    EXPECT_EQ(RaisedAttr(*raised, "reason"), c.reason);
  }
}

}  // namespace
