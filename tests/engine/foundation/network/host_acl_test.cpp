/*
 * Checks host access lists from the text of an entry to the decision about a host. Entries are
 * first parsed on their own into networks, address prefixes, domain suffixes, host names or
 * invalid ones, each with an optional denial. Whole lists are then asked about hosts: the first
 * matching entry decides, giving 1 for allowed, -1 for denied and 0 when nothing matches. The
 * tests also count the DNS lookups a decision costs, using the fixture's fake network and cache,
 * and compare the log lines written for entries that are malformed or can match nothing.
 */
#include "engine/foundation/network/host_acl.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/foundation/error_log_capture.h"
#include "tests/engine/foundation/network/dns_test_fixture.h"

namespace {

using Kind = HostAclEntry::Kind;

// The result is in network byte order, which is therefore the order expected of address() and
// mask(). For text it cannot read, inet_addr returns 0xFFFFFFFF, the same value as for
// 255.255.255.255.
uint32_t IPv4(const char* dotted) { return inet_addr(dotted); }

TEST(HostAclEntry, ParsesEachFormInOrder) {
  struct Case {
    const char* text;
    Kind kind;
    bool deny;
    const char* subject;
    const char* address;  // networks only
    const char* mask;
  } cases[] = {
      {"ALL", HostAclEntry::kNetwork, false, "ALL", "0.0.0.0", "0.0.0.0"},
      {"all", HostAclEntry::kNetwork, false, "all", "0.0.0.0", "0.0.0.0"},
      {"!  ALL", HostAclEntry::kNetwork, true, "ALL", "0.0.0.0", "0.0.0.0"},
      {"10.1.", HostAclEntry::kAddressPrefix, false, "10.1.", nullptr, nullptr},
      {".lan", HostAclEntry::kDomainSuffix, false, ".lan", nullptr, nullptr},
      {"!.guest.lan", HostAclEntry::kDomainSuffix, true, ".guest.lan", nullptr, nullptr},
      {"192.168.0.0/255.255.0.0", HostAclEntry::kNetwork, false, nullptr, "192.168.0.0", "255.255.0.0"},
      {"192.168.0.0/16", HostAclEntry::kNetwork, false, nullptr, "192.168.0.0", "255.255.0.0"},
      {"192.168.1.77/24", HostAclEntry::kNetwork, false, nullptr, "192.168.1.0", "255.255.255.0"},
      {"10.0.0.0/x", HostAclEntry::kNetwork, false, nullptr, "10.0.0.0", "255.255.255.255"},
      {"10.0.0.0/0", HostAclEntry::kNetwork, false, nullptr, "0.0.0.0", "0.0.0.0"},
      {"10.0.0.0/-3", HostAclEntry::kNetwork, false, nullptr, "0.0.0.0", "0.0.0.0"},
      {"10.0.0.7/40", HostAclEntry::kNetwork, false, nullptr, "10.0.0.7", "255.255.255.255"},
      {"10.0.0.7/31", HostAclEntry::kNetwork, false, nullptr, "10.0.0.6", "255.255.255.254"},
      // Numbers beyond an int: a long prefix, never one wrapped to a short one.
      {"10.0.0.7/4294967296", HostAclEntry::kNetwork, false, nullptr, "10.0.0.7", "255.255.255.255"},
      {"10.0.0.7/4294967320", HostAclEntry::kNetwork, false, nullptr, "10.0.0.7", "255.255.255.255"},
      {"1.2.3.4/22222222222", HostAclEntry::kNetwork, false, nullptr, "1.2.3.4", "255.255.255.255"},
      {"10.0.0.7/-4294967295", HostAclEntry::kNetwork, false, nullptr, "0.0.0.0", "0.0.0.0"},
      {"1.2.3.4/1.22222222222.3.4", HostAclEntry::kNetwork, false, nullptr, "1.2.3.4", "255.255.255.255"},
      {"10.0.0.7", HostAclEntry::kNetwork, false, nullptr, "10.0.0.7", "255.255.255.255"},
      {"\t ! 10.0.0.7\r\n", HostAclEntry::kNetwork, true, "10.0.0.7", "10.0.0.7", "255.255.255.255"},
      {"255.255.255.255", HostAclEntry::kHostName, false, "255.255.255.255", nullptr, nullptr},
      {"::1", HostAclEntry::kHostName, false, "::1", nullptr, nullptr},
      {"Host1", HostAclEntry::kHostName, false, "Host1", nullptr, nullptr},
      {"bogus/8", HostAclEntry::kInvalid, false, "bogus/8", nullptr, nullptr},
      {"!", HostAclEntry::kInvalid, true, "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HostAclEntry entry(c.text);
    EXPECT_EQ(entry.kind(), c.kind);
    EXPECT_EQ(entry.deny(), c.deny);
    // A null subject, like a null address below, means the case leaves that value unchecked.
    if (c.subject) {
      EXPECT_STREQ(entry.subject(), c.subject);
    }
    if (c.address) {
      EXPECT_EQ(entry.address(), IPv4(c.address));
      // All ones is written out because inet_addr's result for this mask cannot be told from its
      // failure value.
      EXPECT_EQ(entry.mask(), c.mask == std::string("255.255.255.255") ? 0xFFFFFFFFu : IPv4(c.mask));
    }
  }
}

// Check resolves through the process's installed DNS cache, so the list tests run on the fixture.
// Each test gets a new one, and no cached answer carries over from another test.
class HostAclTest : public DnsTestFixture {};

TEST_F(HostAclTest, AddSplitsAtCommasAndSemicolonsAndKeepsTheOrder) {
  HostAcl acl;
  acl.Add(" 127.0.0.1 ;::1,  .lan ; !10.0.0.0/8,ALL");
  std::vector<Kind> kinds;
  std::vector<bool> denies;
  for (const HostAclEntry& entry : acl.entries()) {
    kinds.push_back(entry.kind());
    denies.push_back(entry.deny());
  }
  EXPECT_EQ(kinds, (std::vector<Kind>{HostAclEntry::kNetwork, HostAclEntry::kHostName, HostAclEntry::kDomainSuffix,
                                      HostAclEntry::kNetwork, HostAclEntry::kNetwork}));
  EXPECT_EQ(denies, (std::vector<bool>{false, false, false, true, false}));
  // The text is rebuilt from the entries: blanks around them are gone, both separators become a
  // comma and a space, and the denial mark stays.
  EXPECT_EQ(acl.GetText(), "127.0.0.1, ::1, .lan, !10.0.0.0/8, ALL");
}

TEST_F(HostAclTest, AnEntryAlreadyPresentInAnyCaseIsSkipped) {
  HostAcl acl;
  // The empty pieces between and after the commas add no entries.
  acl.Add("Host1, host1 ,,");
  // The comparison also covers entries from earlier Add calls; the spelling that came first is
  // kept.
  acl.Add("HOST1;");
  EXPECT_EQ(acl.entries().size(), 1u);
  EXPECT_EQ(acl.GetText(), "Host1");
}

TEST_F(HostAclTest, AddressListsDecideWithoutAnyLookup) {
  struct Case {
    const char* list;
    const char* host;
    int expected;
    const char* deciding;  // null: no entry matches
  } cases[] = {
      {"127.0.0.1, !10.0.0.0/8, ALL", "10.2.3.4", -1, "!10.0.0.0/8"},
      {"127.0.0.1, !10.0.0.0/8, ALL", "192.168.1.1", 1, "ALL"},
      {"127.0.0.1, !10.0.0.0/8, ALL", "127.0.0.1", 1, "127.0.0.1"},
      {"!ALL", "192.168.1.1", -1, "!ALL"},
      {"!ALL", "2001:db8::1", -1, "!ALL"},
      {"10.1.", "10.1.7.8", 1, "10.1."},
      {"10.1.", "110.1.7.8", 0, nullptr},
      {"192.168.1.77/24", "192.168.1.200", 1, "192.168.1.77/24"},
      {"192.168.0.0/255.255.0.0", "192.168.44.1", 1, "192.168.0.0/255.255.0.0"},
      {"10.0.0.0/x", "10.0.0.0", 1, "10.0.0.0/x"},
      {"10.0.0.0/x", "10.0.0.1", 0, nullptr},
      {"bogus/8, bogus/0", "10.0.0.1", 0, nullptr},
      {"10.0.0.0/8", "2001:db8::1", 0, nullptr},
      {"0.0.0.0/0", "2001:db8::1", 1, "0.0.0.0/0"},
      {"ALL", "::ffff:10.2.3.4", 1, "ALL"},
      {"!10.0.0.0/8, ALL", "::ffff:10.2.3.4", -1, "!10.0.0.0/8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.host);
    HostAcl acl;
    acl.Add(c.list);
    EXPECT_EQ(acl.Check(c.host), c.expected);
    const HostAclEntry* deciding = acl.FindMatch(c.host);
    // Both sides turn null into "(none)", so a missing match compares as text and the pointer is
    // not followed.
    EXPECT_EQ(deciding ? deciding->text().str() : "(none)", c.deciding ? c.deciding : "(none)");
  }
  // Checked once after the loop, so it covers the sum of all cases.
  EXPECT_EQ(net_.lookups(), 0);
}

TEST_F(HostAclTest, AnEmptyListAnswersZeroAndLooksNothingUp) {
  HostAcl acl;
  acl.Add("");
  EXPECT_EQ(acl.Check("10.2.3.4"), 0);
  EXPECT_EQ(acl.Check("pc.lan"), 0);
  // Each of the two hosts still gets an entry in the cache, but with no list entry to compare, no
  // lookup is started for either.
  EXPECT_EQ(cache_.Size(), 2u);
  EXPECT_EQ(net_.wakes.load(), 0);
}

// Suffix and host-name entries need the host's name, networks and prefixes need its address. A
// host given as a name costs nothing for the first kind and one forward lookup for the second. A
// host given as an address costs a reverse lookup, plus a forward one to confirm the name found.
TEST_F(HostAclTest, NameEntriesLookUpOnlyTheHalfTheyNeed) {
  net_.addresses["pc.corp.lan"] = {"10.0.0.5"};
  net_.names["10.0.0.5"] = "pc.corp.lan";
  net_.names["10.6.6.6"] = "evil.corp.lan";  // no forward record: not believed
  net_.names["10.6.6.7"] = "localhost";
  net_.addresses["localhost"] = {"127.0.0.1"};
  struct Case {
    const char* list;
    const char* host;
    int expected;
    int lookups;
  } cases[] = {
      {".lan", "pc.corp.lan", 1, 0},         // the name is given
      {"!.guest.lan, ALL", "a.guest.lan", -1, 0},
      {"PC.corp.LAN", "pc.corp.lan", 1, 0},
      {"10.0.0.0/8", "pc.corp.lan", 1, 1},   // the address is looked up
      {"10.0.", "pc.corp.lan", 1, 1},
      {".corp.lan", "10.0.0.5", 1, 2},       // reverse, then the forward confirmation
      {"pc.corp.lan", "10.0.0.5", 1, 2},
      {".corp.lan", "10.6.6.6", 0, 2},
      {"localhost", "10.6.6.7", 0, 2},
      {"::1", "::1", 1, 1},  // no name found, but a host-name entry also matches the key
      {"nowhere.lan", "nowhere.lan", 1, 0},
      {"10.0.0.0/8", "nowhere.lan", 0, 1},        // failed: no address, no match
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.host);
    // Several cases ask about the same host. Without the flush, "10.0." would find the address of
    // pc.corp.lan left by the case before it and count 0 lookups instead of 1.
    cache_.Flush();
    // The counters add up over the life of the fake network, so they start from zero for each
    // case.
    net_.forward_lookups = 0;
    net_.reverse_lookups = 0;
    HostAcl acl;
    acl.Add(c.list);
    EXPECT_EQ(acl.Check(c.host), c.expected);
    EXPECT_EQ(net_.lookups(), c.lookups);
  }
}

TEST_F(HostAclTest, AnAddressOrMaskNotWrittenPlainlyIsReportedWithItsReading) {
  ErrorLogCapture log;
  HostAcl acl;
  acl.Add("127.0.0.1, 10.0.0.0/8, 192.168.0.0/255.255.0.0, ALL, .lan, pc, 10.1.");
  // These entries are written plainly, or are names, suffixes and prefixes, and none of them may
  // cause a report.
  EXPECT_TRUE(log.lines().empty());
  acl.Add("!10.0.0.0/8x; 010.0.0.1; 10.1/16; 1.2.3.4/33; bogus/8; 1.2.3.4/22222222222; 1.2.3.4/1.2222222222.3.4");
  // The whole log is compared, so each entry above has to give exactly one line, in list order.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "Host access list entry '!10.0.0.0/8x' is not plain dotted decimal; it reads as "
                             "10.0.0.0/255.255.255.255",
                             "Host access list entry '010.0.0.1' is not plain dotted decimal; it reads as "
                             "8.0.0.1/255.255.255.255",
                             "Host access list entry '10.1/16' is not plain dotted decimal; it reads as "
                             "10.0.0.0/255.255.0.0",
                             "Host access list entry '1.2.3.4/33' is not plain dotted decimal; it reads as "
                             "1.2.3.4/255.255.255.255",
                             "Host access list entry 'bogus/8' is not plain dotted decimal; it reads as an "
                             "invalid entry that matches no host",
                             "Host access list entry '1.2.3.4/22222222222' is not plain dotted decimal; it reads as "
                             "1.2.3.4/255.255.255.255",
                             "Host access list entry '1.2.3.4/1.2222222222.3.4' is not plain dotted decimal; it "
                             "reads as 1.2.3.4/255.255.255.255",
                         }));
  HostAcl typo;
  typo.Add("!10.0.0.0/8x, ALL");
  EXPECT_EQ(typo.Check("10.9.9.9"), 1);  // the typo denies only 10.0.0.0
  EXPECT_EQ(typo.Check("10.0.0.0"), -1);
}

// Entries that can match no host, and a list of separators alone, are told:
// the list goes on without them (a name, "::1" among them, stays silent).
TEST_F(HostAclTest, EntriesThatCanMatchNothingAreReported) {
  ErrorLogCapture log;
  HostAcl acl;
  // In "!!" the first mark is the denial and the second is left over as the subject. Hyphens and
  // underscores are accepted in names, so pc-1.lan_x brings no report.
  acl.Add("::1, pc-1.lan_x, !!, 300.1.2.3; a b");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "Host access list entry '!!' is neither an address nor a host name; it matches no host",
                             "Host access list entry '300.1.2.3' is not a valid address; it is taken as a host "
                             "name, which no host has",
                             "Host access list entry 'a b' is neither an address nor a host name; it matches no host",
                         }));
  // Reported entries stay in the list; the log line is only a notice.
  EXPECT_EQ(acl.entries().size(), 5u);
  HostAcl separators;
  separators.Add(" ;; ");
  HostAcl empty;
  empty.Add("");
  // The report quotes the text as it was passed in, blanks included.
  EXPECT_EQ(log.lines().back(), "Host access list ' ;; ' has no entries; it names no host");
  // Three lines came from the first list and one from the separators, which leaves none for the
  // empty text.
  EXPECT_EQ(log.lines().size(), 4u) << "an empty text says nothing";
}

}  // namespace
