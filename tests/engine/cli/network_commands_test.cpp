/*
 * Runs the `acl` and `dns` commands through RunWith and compares exit status, output and error
 * text with literal strings. Names resolve against the fake network of the fixture, so a test
 * fills net_.addresses before it runs a command. The printed number of lookups tells whether an
 * answer came from the text alone or needed the resolver.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/cli/cli_run.h"
#include "tests/fakes/fake_network.h"

namespace {

class NetworkCommandsTest : public ::testing::Test {
 protected:
  FakeNetwork net_;
  // Must stay below net_: members are built in order of declaration and destroyed in reverse, so
  // the fake outlives its use.
  ScopedNetwork use_net_{net_};
};

TEST_F(NetworkCommandsTest, AclPrintsTheResultTheDecidingEntryAndTheLookups) {
  net_.addresses["pc.lan"] = {"10.0.0.5"};
  struct Case {
    const char* list;
    const char* host;
    const char* out;
  } cases[] = {
      {"127.0.0.1, !10.0.0.0/8, ALL", "10.2.3.4", "-1\nentry: !10.0.0.0/8\nlookups: 0\n"},
      {"127.0.0.1, !10.0.0.0/8, ALL", "192.168.1.1", "1\nentry: ALL\nlookups: 0\n"},
      {"127.0.0.1", "192.168.1.1", "0\nentry: (none)\nlookups: 0\n"},
      {"192.168.0.0/16, 10.0.0.0/8", "pc.lan", "1\nentry: 10.0.0.0/8\nlookups: 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.host);
    CliRun run = RunWith({"acl", c.list, c.host});
    EXPECT_EQ(run.status, kCliDone);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(NetworkCommandsTest, AclTellsAnEntryThatReadsOtherwiseThanWritten) {
  CliRun run = RunWith({"acl", "!10.0.0.0/8x, ALL", "10.1.1.1"});
  EXPECT_EQ(run.out, "1\nentry: ALL\nlookups: 0\n");
  EXPECT_NE(run.err.find("'!10.0.0.0/8x' is not plain dotted decimal; it reads as 10.0.0.0/255.255.255.255"),
            std::string::npos)
      << run.err;
}

TEST_F(NetworkCommandsTest, DnsPrintsTheSeedForLocalhostByNameAndByAddress) {
  for (const char* host : {"localhost", "127.0.0.1"}) {
    CliRun run = RunWith({"dns", host});
    EXPECT_EQ(run.status, kCliDone);
    EXPECT_EQ(run.out,
              "key: localhost\nhost name: localhost\naddress kind: 4 (IPv4)\naddress: 127.0.0.1\n"
              "expires: never\nlookups: 0\n");
  }
}

TEST_F(NetworkCommandsTest, DnsPrintsWhatALookupFound) {
  net_.addresses["six.lan"] = {"2001:db8::6"};
  EXPECT_EQ(RunWith({"dns", "six.lan"}).out,
            "key: six.lan\nhost name: six.lan\naddress kind: 6 (IPv6)\naddress: 2001:db8::6\n"
            "expires: in 86400 s\nlookups: 1\n");
  EXPECT_EQ(RunWith({"dns", "10.9.9.9"}).out,
            "key: 10.9.9.9\nhost name: \naddress kind: 99 (look-up failed)\nreason: No such host is known. "
            "(11001)\naddress: 10.9.9.9\nexpires: in 7200 s\nlookups: 1\n");
}

TEST_F(NetworkCommandsTest, WrongArgumentsGiveTheUsage) {
  for (std::vector<std::string> args : {std::vector<std::string>{"acl", "ALL"}, {"dns"}, {"dns", "a", "b"}}) {
    CliRun run = RunWith(args);
    EXPECT_EQ(run.status, kCliUsage);
    EXPECT_EQ(run.err.rfind("usage: strovane-cli " + args[0] + " ", 0), 0u) << run.err;
  }
}

}  // namespace
