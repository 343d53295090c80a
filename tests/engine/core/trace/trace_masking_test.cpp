/*
 * Checks that password values and cookie headers become three stars while the text around them
 * stays as it was.
 */
#include "engine/core/trace/trace_masking.h"

#include <gtest/gtest.h>

namespace {

TEST(TraceMasking, SecretValuesBecomeStars) {
  // A braced value may hold semicolons, and "}}" stands for one brace, so "{a;b}}c}" is masked as
  // a whole. Without a closing brace the value runs to the end. An ampersand does not end a value,
  // so "next=2" disappears too, and an empty value gets no stars.
  const struct {
    const char* text;
    const char* masked;
  } cases[] = {
      {"Using connection string 'DSN=app;UID=sa;PWD=geheim;APP=x'",
       "Using connection string 'DSN=app;UID=sa;PWD=***;APP=x'"},
      {"DSN=app;pwd=last", "DSN=app;pwd=***"},
      {"Driver={SQLite3};Database=/x.db;Password=s3cr3t", "Driver={SQLite3};Database=/x.db;Password=***"},
      {"PWD={a;b}}c};UID=u", "PWD=***;UID=u"},
      {"PWD={unterminated;UID=u", "PWD=***"},
      {"PWD=one\nnext line", "PWD=***\nnext line"},
      {"PWD=;UID=u", "PWD=;UID=u"},
      {"Headers:\nSet-Cookie: sid=1; path=/\r\nContent-Type: text/html",
       "Headers:\nSet-Cookie: ***\r\nContent-Type: text/html"},
      {"cookie: a=1; b=2", "cookie: ***"},
      {"  Cookie:x", "  Cookie:***"},
      {"X-Cookie: not a cookie header", "X-Cookie: not a cookie header"},
      {"Note: Cookie: only at a line start", "Note: Cookie: only at a line start"},
      {"page=1&password=x&next=2", "page=1&password=***"},
      {"a plain line with pwd but no value", "a plain line with pwd but no value"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskTraceSecrets(c.text), c.masked) << c.text;
}

}  // namespace
