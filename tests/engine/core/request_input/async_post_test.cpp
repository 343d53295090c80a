/*
 * Drives PostInput in asynchronous mode against a scripted host and checks that a form comes out
 * the same however its bytes arrive. ReadFormInPieces splits a body between the control block and
 * scripted reads, and ReadForm then drains it through AsyncReadNextPart and AsyncReadNextValue
 * into one string that tests compare with an expected text. HandleAsyncPostData has to come first,
 * because it switches the input to this mode, and a field's description is read before its value.
 * Further tests pin the raised errors, time-outs, wait limits and the handling of NUL characters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/request_input/post_input.h"
#include "tests/engine/core/request_input/post_input_fixture.h"
#include "tests/fakes/ecb_test_host.h"
#include "tests/fakes/raised_error.h"

namespace {

// The boundary itself starts with two dashes, so with the two that multipart adds, the delimiter
// lines in the body begin with "----xYz".
const char kMultipartType[] = "multipart/form-data; boundary=\"--xYz\"";
const char kUrlencodedType[] = "application/x-www-form-urlencoded";

// Built from awkward content: text ahead of the first boundary, a value that starts and ends with
// dashes, a file name with path steps, and a file whose content holds CR LF and also ends with
// one.
const std::string kMultipartBody =
    "preamble\r\n"
    "----xYz\r\nContent-Disposition: form-data; name=\"first\"\r\n\r\none\r\n"
    "----xYz\r\nContent-Disposition: form-data; name=\"second\"\r\n\r\n-- not a boundary --\r\n"
    "----xYz\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"../../etc/x.txt\"\r\n"
    "Content-Type: text/plain\r\n\r\nline 1\r\nline 2\r\n\r\n"
    "----xYz--\r\n";
const std::string kMultipartForm =
    "name=first; value=one\n"
    "name=second; value=-- not a boundary --\n"
    "name=upload;filename=../../etc/x.txt;type=text/plain; value=line 1\r\nline 2\r\n\n"
    "(closing)";

// Mixes both escape forms with a broken one. In the field u, "%u" has no hex digits after it and
// stays as text, "%41" becomes A and "%u00e4" becomes the byte E4, giving "%uA\xE4".
const std::string kUrlencodedBody = "name=abc%41def&x=%u0041%41&u=%u%41%u00e4&last=end%41";
const std::string kUrlencodedForm =
    "name=name; value=abcAdef\nname=x; value=AA\nname=u; value=%uA\xE4\nname=last; value=endA\n(end)";

using ValueRead = AsyncFormReader::ValueRead;

// Takes the form field by field as a page does, the values in pieces of
// `maximum` bytes asked for with a wait of `wait_ms`; one line per field,
// then how the form ended. A page told "nothing yet" asks again, with a wait
// long enough to read.
std::string ReadForm(PostInput& input, int maximum, int wait_ms = -1) {
  std::string form;
  // The cap turns a reader that never reports the end into a failed comparison instead of a hung
  // test.
  for (int fields = 0; fields < 100; ++fields) {
    ZenItem description;
    if (!input.AsyncReadNextPart(description)) return form + "(end)";
    // A true result with an empty list is how the reader reports the closing multipart boundary.
    // URL-encoded forms end with a false result instead, hence the two different endings.
    if (description.GetListCount() == 0) return form + "(closing)";
    for (int i = 0; i < description.GetListCount(); ++i) {
      refptr<ZenItem> member = description.GetListItem(i);
      form += (i ? ";" : "") + member->GetName().str() + "=" + member->GetString();
    }
    form += "; value=";
    // The wait is kept per value: it starts at the caller's wait, changes to -1 after an
    // empty-handed read, and returns to the caller's wait once a piece has arrived.
    for (int wait = wait_ms;;) {
      ZenItem piece;
      const ValueRead read = input.AsyncReadNextValue(piece, maximum, maximum + 64, wait);
      // Failure and end are kept apart, so a value cut off by a lost client cannot pass for a
      // complete one.
      if (read == ValueRead::kFailed) return form + "(read failed)";
      if (read == ValueRead::kEnded) break;
      wait = read == ValueRead::kNothingYet ? -1 : wait_ms;
      // Appends by length and not as a C string, so a NUL inside a piece would show up in the
      // comparison.
      form.append(reinterpret_cast<const char*>(piece.GetBinaryData()), piece.GetBinaryLength());
    }
    form += "\n";
  }
  return form + "(too many fields)";
}

// The body with `available` bytes in the block and the rest in ReadClient
// steps of `step` bytes, each read taking 100 ms, so that every read ends
// a read round (no minimum speed: a few bytes per 100 ms would be too slow).
std::string ReadFormInPieces(const char* type, const std::string& body, size_t available, size_t step, int maximum,
                             int wait_ms = -1) {
  FakeClock clock;
  ScopedClock use(clock);
  EcbTestHost host("POST", "/upload.zml");
  host.SetContentType(type);
  std::vector<EcbTestHost::ReadStep> script;
  // With 5 bytes, 1 available and a step of 2, the reads bring the bytes at offsets 1-2 and 3-4.
  // If everything is available, the script stays empty and the step has no effect.
  for (size_t at = available; at < body.size(); at += step) script.push_back({body.substr(at, step)});
  host.SetBody(body.substr(0, available), script);
  // Declared after the host and clock it refers to, so it is destroyed before them and puts the
  // block's own ReadClient back while the block still exists.
  ClockedReads reads(host.ecb(), clock, PostInput::kAsyncReadRoundMs);
  PostInput input(host.ecb(), Params({{"min_post_speed", "0"}}));
  // The lower-case method name is deliberate input: the check for POST has to ignore case, or the
  // form would come back as "(end)" with no fields.
  input.HandleAsyncPostData("post");
  return ReadForm(input, maximum, wait_ms);
}

// The split runs from 0, with nothing in the block, up to the full size, with nothing left to
// read. Each boundary, header and CR LF pair is thus cut at every position. Pieces of 7 bytes also
// make the longer values span several calls.
TEST(AsyncPostMultipart, SameFieldsWithTheReadBoundaryAtEveryOffset) {
  for (int maximum : {7, 1000}) {
    for (size_t split = 0; split <= kMultipartBody.size(); ++split) {
      ASSERT_EQ(ReadFormInPieces(kMultipartType, kMultipartBody, split, kMultipartBody.size(), maximum),
                kMultipartForm)
          << "split at " << split << ", pieces of " << maximum;
    }
  }
}

// With steps this short a boundary line is spread over several reads, so the reader has to hold
// back a possible start of a boundary until it can decide.
TEST(AsyncPostMultipart, SameFieldsWhenEveryReadBringsFewBytes) {
  for (size_t step : {1, 2, 3, 5, 11}) {
    EXPECT_EQ(ReadFormInPieces(kMultipartType, kMultipartBody, 0, step, 4), kMultipartForm) << step;
  }
}

// Here the cut also falls inside escapes such as "%u0041", and a maximum of 1 or 2 is smaller than
// the escape being decoded.
TEST(AsyncPostUrlencoded, SameFieldsWithTheReadBoundaryAtEveryOffset) {
  for (int maximum : {1, 2, 5, 1000}) {
    for (size_t split = 0; split <= kUrlencodedBody.size(); ++split) {
      ASSERT_EQ(ReadFormInPieces(kUrlencodedType, kUrlencodedBody, split, kUrlencodedBody.size(), maximum),
                kUrlencodedForm)
          << "split at " << split << ", pieces of " << maximum;
    }
    EXPECT_EQ(ReadFormInPieces(kUrlencodedType, kUrlencodedBody, 0, 1, maximum), kUrlencodedForm) << maximum;
  }
}

TEST(AsyncPostMultipart, ClosingBoundaryDescribesNoField) {
  EcbTestHost host("POST", "/upload.zml");
  host.SetContentType("multipart/form-data; boundary=b");
  host.SetBody("--b\r\nContent-Disposition: form-data; name=a\r\n\r\n1\r\n--b--\r\n");
  PostInput input(host.ecb(), Params({}));
  input.HandleAsyncPostData("POST");
  EXPECT_EQ(ReadForm(input, 100), "name=a; value=1\n(closing)");
  // Asking again after the closing boundary must give the same answer, true with an empty list,
  // and not move on to the end or fail.
  ZenItem again;
  EXPECT_TRUE(input.AsyncReadNextPart(again));
  EXPECT_EQ(again.GetListCount(), 0);
}

struct InvalidCase {
  const char* type;
  std::string body;
  const char* reason;
};

TEST(AsyncPostInvalid, EveryReasonIsRaised) {
  // One byte more than the reader's window, with no "=" to end the name. The header below overruns
  // the window the same way, with no line end after its padding.
  const std::string name_too_long(AsyncFormReader::kWindow + 1, 'n');
  const std::string head_too_long = "--b\r\nX-Pad: " + std::string(AsyncFormReader::kWindow, 'p');
  const InvalidCase cases[] = {
      {"multipart/form-data", "", "No boundary found in Content-Type: multipart/form-data"},
      {"text/xml", "<a/>", "Do not know how to asynchronously parse Content-Type: text/xml"},
      {kUrlencodedType, name_too_long, "Form element name too long!"},
      {"multipart/form-data; boundary=b", head_too_long, "MIME header part too long!"},
      {"multipart/form-data; boundary=b", "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--",
       "No 'Content-Disposition' header in MIME part"},
      {"multipart/form-data; boundary=b", "--b\r\nContent-Disposition: attachment; name=a\r\n\r\nx\r\n--b--",
       "Not form-data in Content-Disposition: attachment; name=a"},
      {"multipart/form-data; boundary=b", "--b\r\nContent-Disposition: form-data; filename=f\r\n\r\nx\r\n--b--",
       "Missing name in Content-Disposition: form-data; filename=f"},
  };
  for (const InvalidCase& c : cases) {
    EcbTestHost host("POST", "/upload.zml");
    host.SetContentType(c.type);
    // Up to 100 bytes go into the block and the rest into one read. A shorter body gets a single
    // empty read instead.
    host.SetBody(c.body.substr(0, 100), {{c.body.size() > 100 ? c.body.substr(100) : std::string()}});
    PostInput input(host.ecb(), Params({}));
    // Both calls sit inside the lambda because either may raise: the content type is examined for
    // a separator, while the name and header errors depend on body bytes.
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] {
      input.HandleAsyncPostData("POST");
      ReadForm(input, 1000);
    });
    ASSERT_NE(raised, nullptr) << c.reason;
    EXPECT_EQ(raised->GetError()->GetCode(), "W033");
    EXPECT_EQ(RaisedAttr(*raised, "reason"), c.reason);
  }
}

TEST(AsyncPostReads, FailuresAndTimeOuts) {
  // In the first case "a", "bc" and "de" join to "abcde" across the time-out. With the client
  // gone, or the body short of 100 bytes, the first value read fails and the "abc" already
  // received is not handed out.
  const struct {
    const char* what;
    std::vector<EcbTestHost::ReadStep> script;
    int64_t total;
    const char* form;
    // A default for the bytes in the block, so only the case that starts with an empty block has
    // to name them.
    const char* available = "v=a";
  } cases[] = {
      {"a time-out is not fatal", {{"bc"}, EcbTestHost::Failure(10060), {"de"}}, -1, "name=v; value=abcde\n(end)"},
      {"a time-out before the first separator", {EcbTestHost::Failure(10060), {"&v=1"}}, -1, "name=v; value=1\n(end)",
       ""},
      {"a client gone ends the read", {{"bc"}, EcbTestHost::Failure(10054)}, 100, "name=v; value=(read failed)"},
      {"a body short of its total", {{"bc"}}, 100, "name=v; value=(read failed)"},
      {"a body of unknown length", {{"bc"}, {"&w=1"}}, PostInput::kUnknownLength,
       "name=v; value=abc\nname=w; value=1\n(end)"},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    ScopedClock use(clock);
    EcbTestHost host("POST", "/f.zml");
    host.SetContentType(kUrlencodedType);
    host.SetBody(c.available, c.script, c.total);
    ClockedReads reads(host.ecb(), clock, PostInput::kAsyncReadRoundMs);
    PostInput input(host.ecb(), Params({}));
    input.HandleAsyncPostData("POST");
    EXPECT_EQ(ReadForm(input, 100), c.form) << c.what;
  }
}

TEST(AsyncPostReads, ValueWaitIsClamped) {
  // Each read takes 100 ms, so a wait of 250 is used up after the third read and one of 1000 after
  // the tenth. Zero must not read at all. The out-of-range values -5 and 600001 still wait long
  // enough to take all 100 bytes.
  const struct {
    int timeout_ms;
    int reads;
    ValueRead read;
  } cases[] = {{0, 0, ValueRead::kNothingYet},
               {250, 3, ValueRead::kPiece},
               {1000, 10, ValueRead::kPiece},
               {-5, 100, ValueRead::kPiece},
               {600001, 100, ValueRead::kPiece}};
  for (const auto& c : cases) {
    FakeClock clock;
    ScopedClock use(clock);
    EcbTestHost host("POST", "/f.zml");
    host.SetContentType(kUrlencodedType);
    host.SetBody("v=", std::vector<EcbTestHost::ReadStep>(100, {"x"}));
    ClockedReads reads(host.ecb(), clock, PostInput::kAsyncReadRoundMs);
    PostInput input(host.ecb(), Params({}));
    input.HandleAsyncPostData("POST");
    ZenItem description;
    // The block already holds "v=", enough to describe the field, so the reads counted below
    // belong to the value alone.
    ASSERT_TRUE(input.AsyncReadNextPart(description));
    ZenItem piece;
    EXPECT_EQ(input.AsyncReadNextValue(piece, 1000, 1000, c.timeout_ms), c.read) << c.timeout_ms;
    EXPECT_EQ(host.ReadCalls(), c.reads) << c.timeout_ms;
    // A read brings one byte, so the piece length must equal the number of reads.
    EXPECT_EQ(piece.GetBinaryLength(), c.reads) << c.timeout_ms;
  }
}

// A wait that ends before more of a value came never ends the value: read
// in small steps, with zero waits or long ones, a form gives the fields it
// gives read whole.
TEST(AsyncPostReads, AWaitThatEndsNeverEndsTheValue) {
  // Covers a value containing "=", where only the first one ends the name, and empty values, which
  // must still appear as fields and not be taken for "nothing yet".
  const struct {
    const char* type;
    std::string body;
    const char* form;
  } cases[] = {
      {kUrlencodedType, "k=v=w", "name=k; value=v=w\n(end)"},
      {kUrlencodedType, "k=%41%u0042c&e=&z=1", "name=k; value=ABc\nname=e; value=\nname=z; value=1\n(end)"},
      {"multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=g\r\n\r\nhello world\r\n--b\r\n"
       "Content-Disposition: form-data; name=e\r\n\r\n\r\n--b--\r\n",
       "name=g; value=hello world\nname=e; value=\n(closing)"},
  };
  for (const auto& c : cases) {
    // First the whole body from the block, as the reference. The loops below must then give the
    // same text.
    EXPECT_EQ(ReadFormInPieces(c.type, c.body, c.body.size(), 1, 1000), c.form) << c.body;
    for (size_t step : {1, 2, 3, 7}) {
      // A wait of 50 ms is shorter than one 100 ms read, so it runs out during a read, unlike 0,
      // which allows none.
      for (int wait_ms : {0, 50, -1}) {
        for (int maximum : {1, 4, 1000}) {
          ASSERT_EQ(ReadFormInPieces(c.type, c.body, 0, step, maximum, wait_ms), c.form)
              << c.body << ": steps of " << step << ", waits of " << wait_ms << " ms, pieces of " << maximum;
        }
      }
    }
  }
}

// A NUL ends a URL-encoded value, whether a byte or decoded from an escape,
// and the rest of the value is dropped: the same wherever the reads split.
TEST(AsyncPostUrlencoded, ANulEndsTheValueWhereverTheReadsSplit) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after an embedded NUL, where a plain literal converted to
  // std::string would stop at it. The case "n%00x=1" shows that a name is cut in the same way,
  // without losing its value.
  const struct {
    std::string body;
    const char* form;
  } cases[] = {
      {"k=a%00bcdefghijkl&j=2", "name=k; value=a\nname=j; value=2\n(end)"},
      {"k=a%u0000bcdefghijkl", "name=k; value=a\n(end)"},
      {"k=ab\0cdefghijkl&j=2"s, "name=k; value=ab\nname=j; value=2\n(end)"},
      {"k=%00abc&j=%41%00", "name=k; value=\nname=j; value=A\n(end)"},
      {"n%00x=1&j=2", "name=n; value=1\nname=j; value=2\n(end)"},
      // The NUL cuts an escape short, so decoding stops there, as in "%u%41" alone.
      {"a=%u%41\0xyz&j=2"s, "name=a; value=%u%41\nname=j; value=2\n(end)"},
      {"a=x%u%04\0x"s, "name=a; value=x%u%04\n(end)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadFormInPieces(kUrlencodedType, c.body, c.body.size(), 1, 1000), c.form);
    for (size_t step : {1, 3, 4}) {
      for (int maximum : {1, 2, 8}) {
        for (int wait_ms : {0, -1}) {
          ASSERT_EQ(ReadFormInPieces(kUrlencodedType, c.body, 0, step, maximum, wait_ms), c.form)
              << "steps of " << step << ", pieces of " << maximum << ", waits of " << wait_ms;
        }
      }
    }
  }
}

TEST(AsyncPostMode, OnlyForPostAndNeverWhole) {
  EcbTestHost host("POST", "/f.zml");
  host.SetContentType(kUrlencodedType);
  host.SetBody("a=1", {{"&b=2"}});
  // For a GET the input stays out of asynchronous mode and reads nothing, so the same host can
  // serve the second input below.
  PostInput get(host.ecb(), Params({}));
  get.HandleAsyncPostData("GET");
  EXPECT_FALSE(get.IsAsync());
  ZenItem description;
  EXPECT_FALSE(get.AsyncReadNextPart(description));

  PostInput input(host.ecb(), Params({}));
  input.HandleAsyncPostData("Post");
  ASSERT_TRUE(input.IsAsync());
  // The announced length is known before any read: 3 bytes in the block plus 4 still to come.
  EXPECT_EQ(input.GetPostDataLength(), 7u);
  EXPECT_EQ(host.ReadCalls(), 0);
  // An asynchronous body is consumed field by field, so asking for it whole raises W032 instead of
  // returning part of it.
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { input.GetPostData(true); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "W032");
}

}  // namespace
