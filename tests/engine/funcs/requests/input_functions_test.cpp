// Input variables from the query and a form body, and a POST body read
// field by field while it arrives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/funcs/request_stage.h"

namespace {

using RequestFunctions = RequestStage;

// Checks two ways to read request input. http_decode_inputvar gathers the values of one name into
// a list, from the query, the body or a text given to it. The AsyncBody tests switch the request
// to asynchronous reading in the hook that runs before the expressions, then ask for a part and
// read its value in pieces until no part is left. The two ways exclude each other within a
// request, and the last tests pin down the errors for mixed use, failed reads and malformed
// bodies.
constexpr char kForm[] = "application/x-www-form-urlencoded";

TEST_F(RequestFunctions, InputVariablesComeFromTheQueryThenAFormBody) {
  const Served query = Get({"http_decode_inputvar(\"x\")", "http_decode_inputvar(\"a\")",
                            "http_decode_inputvar(\"a=5&b=6\", \"b\")", "http_decode_inputvar(\"none\")"},
                           "x=1&X=2&y=3&x&a=%41+b");
  // Names match without regard to case and values keep their order: x=1, X=2 and the bare x give
  // 1, 2 and an empty text.
  EXPECT_EQ(FlatOf(query, 0), "[1, 2, ]");
  EXPECT_EQ(FlatOf(query, 1), "[A b]");
  EXPECT_EQ(FlatOf(query, 2), "[6]");  // the request's own x and a are not read
  // A name that does not occur gives an empty list, not undef.
  EXPECT_EQ(FlatOf(query, 3), "[]");

  // In the first row the query's q comes first, then the body's x=%41+b as "A b" and the empty x=.
  // With the other two content types the body adds nothing.
  struct Case {
    const char* method;
    const char* content_type;
    const char* expected;
  } cases[] = {
      {"POST", kForm, "[q, A b, ]"},
      {"POST", "application/x-www-form-urlencoded; charset=utf-8", "[q]"},
      {"POST", "text/plain", "[q]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.content_type);
    EcbTestHost host(c.method, kPage, "x=q");
    host.SetContentType(c.content_type);
    host.SetBody("x=%41+b&y=2&x=");
    EXPECT_EQ(FlatOf(Serve(host, {"http_decode_inputvar(\"x\")"}), 0), c.expected);
  }
}

// A part with a filename becomes a list of data, filename and type, while a plain field is just
// its text. The part named note is found as NOTE, so case does not matter here either.
TEST_F(RequestFunctions, AMultipartUploadIsAListOfDataFileNameAndType) {
  EcbTestHost host("POST", kPage);
  host.SetContentType("multipart/form-data; boundary=XyZ");
  host.SetBody(
      "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"up\"; filename=\"a.txt\"\r\nContent-Type: text/plain\r\n\r\n"
      "file\x01" "bytes\r\n--XyZ--\r\n");
  const Served served = Serve(host, {"http_decode_inputvar(\"up\")", "http_decode_inputvar(\"NOTE\")"});
  // The literal is split after \x01 because the b of "bytes" is a hex digit and would otherwise
  // become part of the escape.
  EXPECT_EQ(FlatOf(served, 0), "[[data=file\x01" "bytes, filename=a.txt, type=text/plain]]");
  EXPECT_EQ(FlatOf(served, 1), "[hello]");
}

// Reads every field of an asynchronously read body: "name:value" per field,
// the value gathered from pieces of at most `piece` bytes.
class AsyncBody : public RequestStage {
 protected:
  // All expressions are queued before the request runs, so the caller must say how many fields
  // there are and how many reads drain each one. Reads beyond the end of a value add empty text;
  // too few would leave the rest of the value out of the result.
  std::string ReadFields(EcbTestHost& host, int fields, int pieces_per_field, int piece) {
    std::vector<std::string> expressions;
    for (int f = 0; f < fields; ++f) {
      expressions.push_back("http_get_postdata_part()");
      for (int p = 0; p < pieces_per_field; ++p) {
        expressions.push_back("http_get_postdata_value(" + std::to_string(piece) + ")");
      }
    }
    // One part request more than there are fields: its result ends the returned text and must be
    // undef when the body is used up.
    expressions.push_back("http_get_postdata_part()");
    served_ = Serve(host, expressions, [](GHttpRequest& request) { request.HandleAsyncPostData(); });
    std::string text;
    size_t at = 0;
    for (int f = 0; f < fields; ++f) {
      text += FlatOf(served_, at++) + ":";
      for (int p = 0; p < pieces_per_field; ++p, ++at) {
        const std::string value = FlatOf(served_, at);
        EXPECT_LE(value.size(), static_cast<size_t>(piece) + 2) << value;
        text += value;
      }
      text += "|";
    }
    return text + FlatOf(served_, at);
  }
  Served served_;
};

TEST_F(AsyncBody, SeparatorsAndEscapesThatStraddleTwoReadsAreJoined) {
  EcbTestHost form("POST", kPage);
  form.SetContentType(kForm);
  // The first break falls inside %41, the second between the name b and its equals sign, the third
  // inside %20. Joined, the fields are xAyz and "2 " with a trailing space.
  form.SetBody("a=x%4", {{"1yz&b"}, {"=2%2"}, {"0"}});
  EXPECT_EQ(ReadFields(form, 2, 4, 4), "[name=a]:xAyz|[name=b]:2 |undef");

  EcbTestHost multipart("POST", kPage);
  multipart.SetContentType("multipart/form-data; boundary=B");
  // Here the breaks fall inside the boundary line after hello and inside the closing one after
  // abc. Neither the line break nor the dashes before a break may leak into a value.
  multipart.SetBody("--B\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nhello\r\n-",
                    {{"-B\r\nContent-Disposition: form-data; name=\"g\"; filename=\"n.txt\"\r\n\r\nabc\r\n--"},
                     {"B--\r\n"}});
  EXPECT_EQ(ReadFields(multipart, 2, 3, 4), "[name=f]:hello|[name=g, filename=n.txt]:abc|undef");
}

TEST_F(AsyncBody, AFailedReadIsUndefAndSyncDecodingRaisesW032) {
  EcbTestHost host("POST", kPage);
  host.SetContentType(kForm);
  host.SetBody("a=12", {EcbTestHost::Failure(10060)}, 20);
  // The first read asks for the two bytes that have already arrived and gets 12. The next one
  // needs more, meets the failure and gives undef instead of raising an error.
  const Served served = Serve(host, {"http_get_postdata_part()", "http_get_postdata_value(2)",
                                     "http_get_postdata_value(10)", "http_decode_inputvar(\"a\")"},
                              [](GHttpRequest& request) { request.HandleAsyncPostData(); });
  EXPECT_EQ(FlatOf(served, 0), "[name=a]");
  EXPECT_EQ(FlatOf(served, 1), "12");
  EXPECT_EQ(FlatOf(served, 2), "undef");
  EXPECT_EQ(FlatOf(served, 3), "!W032");

  EcbTestHost synchronous("POST", kPage);
  synchronous.SetContentType(kForm);
  synchronous.SetBody("a=1");
  // Without HandleAsyncPostData there is no part to get, although the body holds a field.
  EXPECT_EQ(FlatOf(Serve(synchronous, {"http_get_postdata_part()", "http_get_postdata_value(5)"}), 0), "undef");
}

TEST_F(AsyncBody, EveryMalformedBodyNamesItsReason) {
  // 1048577 is 1024 * 1024 + 1, and the text has neither an equals sign nor a line end, so the
  // name or header never finishes.
  const std::string huge(1048577, 'n');
  struct Case {
    const char* content_type;
    std::string body;
    const char* reason;
  } cases[] = {
      {kForm, huge, "Form element name too long!"},
      {"multipart/form-data; boundary=B", "--B\r\n" + huge, "MIME header part too long!"},
      {"multipart/form-data; boundary=B", "--B\r\nX-A: 1\r\n\r\nv\r\n--B--\r\n",
       "No 'Content-Disposition' header in MIME part"},
      {"multipart/form-data; boundary=B", "--B\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nv\r\n--B--\r\n",
       "Not form-data in Content-Disposition: attachment; name=\"a\""},
      {"multipart/form-data; boundary=B", "--B\r\nContent-Disposition: form-data; filename=\"a\"\r\n\r\nv\r\n--B--\r\n",
       "Missing name in Content-Disposition: form-data; filename=\"a\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EcbTestHost host("POST", kPage);
    host.SetContentType(c.content_type);
    host.SetBody(c.body);
    const Served served =
        Serve(host, {"http_get_postdata_part()"}, [](GHttpRequest& request) { request.HandleAsyncPostData(); });
    // Both assertions must stop the row on failure: the next lines index the first outcome and
    // dereference its error, which is null when nothing was raised.
    ASSERT_EQ(served.outcomes.size(), 1u);
    ASSERT_EQ(FlatOf(served, 0), "!W033");
    EXPECT_EQ(stage::AttributeOf(*served.outcomes[0].error, "reason"), c.reason);
  }
}

}  // namespace
