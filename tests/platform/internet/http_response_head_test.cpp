// The head of an HTTP response as the HTTP client reads it line by line.
#include "platform/internet/http_response_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::HttpResponseHead;

// Passes the length along with the bytes. The result is true for a status line and false for the
// header lines and the blank line that ends a head.
bool Take(HttpResponseHead& head, const std::string& line) { return head.Take(line.data(), line.size()); }

TEST(HttpResponseHeadTest, KeepsTextTypeAndChallengesOfTheLastResponse) {
  HttpResponseHead head;
  EXPECT_TRUE(Take(head, "HTTP/1.1 407 Proxy Authentication Required\r\n"));
  EXPECT_FALSE(Take(head, "Proxy-Authenticate: NTLM\r\n"));
  // The name matches in any case and the spaces around the value are dropped; a repeated header
  // adds a challenge after the earlier ones.
  EXPECT_FALSE(Take(head, "proxy-authenticate:   Basic realm=\"p\"  \r\n"));
  EXPECT_FALSE(Take(head, "Content-Type: text/html\r\n"));
  EXPECT_FALSE(Take(head, "\r\n"));
  EXPECT_EQ(head.status_text(), "Proxy Authentication Required");
  EXPECT_EQ(head.content_type(), "text/html");
  EXPECT_EQ(head.proxy_challenges(), (std::vector<std::string>{"NTLM", "Basic realm=\"p\""}));

  // A second status line on the same object starts a new head, as happens when a proxy's 407 is
  // followed by the final answer.
  EXPECT_TRUE(Take(head, "HTTP/1.1 201 Created And Stored\r\n"));
  EXPECT_EQ(head.status_text(), "Created And Stored");
  EXPECT_EQ(head.content_type(), "") << "a new response forgets the type of the one before";
  EXPECT_TRUE(head.proxy_challenges().empty());
  // Neither the space after the colon nor the line end is required.
  Take(head, "CONTENT-TYPE:image/png");
  EXPECT_EQ(head.content_type(), "image/png");
}

TEST(HttpResponseHeadTest, TextAndTypeAreCutToTheirLimits) {
  HttpResponseHead head;
  // Both values are longer than their limits, 300 against 256 and 600 against 512; the excess is
  // dropped and the front kept.
  Take(head, "HTTP/1.1 200 " + std::string(300, 't') + "\r\n");
  Take(head, "Content-Type: " + std::string(600, 'c') + "\r\n");
  EXPECT_EQ(head.status_text(), std::string(256, 't'));
  EXPECT_EQ(head.content_type(), std::string(512, 'c'));
}

TEST(HttpResponseHeadTest, AStatusLineWithoutTextHasAnEmptyText) {
  HttpResponseHead head;
  Take(head, "HTTP/1.1 204\r\n");
  EXPECT_EQ(head.status_text(), "");
  Take(head, "HTTP/2 200\r\n");
  EXPECT_EQ(head.status_text(), "");
}

}  // namespace
