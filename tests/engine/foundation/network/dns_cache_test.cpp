/*
 * Checks the DNS cache against a fake network, a settable clock and fake application parameters,
 * so look-ups, wake-ups and expiry times can be counted exactly. A foreground Find resolves an
 * entry before returning it; a background Find returns at once and leaves the work to the next GC.
 * Resolved entries stand under both their name and their address, and a name learned from an
 * address counts only if it resolves back to that address. Further tests cover lifetimes, the size
 * limit, the trace lines and use from several threads.
 */
#include "engine/foundation/network/dns_cache.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/foundation/network/dns_test_fixture.h"
#include "tests/fakes/fake_tracer.h"

namespace {

// The result is in network byte order, the form in which the tests expect the entry's ipv4 field.
uint32_t IPv4(const char* dotted) { return inet_addr(dotted); }

class DNSCacheTest : public DnsTestFixture {};

TEST_F(DNSCacheTest, LocalhostSeedIsFoundAtOnceAndNeverExpires) {
  // The second round runs after a Flush and shows that the seed is there again, or still.
  for (int round = 0; round < 2; ++round) {
    // The last key has blanks and a tab around it; they are trimmed before the search.
    for (const char* key : {"localhost", "127.0.0.1", "  localhost\t"}) {
      for (bool background : {true, false}) {
        refptr<const DNSEntry> entry = cache_.Find(key, background);
        EXPECT_EQ(entry->key, "localhost");
        EXPECT_EQ(entry->host_name, "localhost");
        EXPECT_EQ(entry->address_text, "127.0.0.1");
        EXPECT_EQ(entry->address_kind, DNSEntry::kIPv4);
        EXPECT_EQ(entry->ipv4, IPv4("127.0.0.1"));
        // An expiry of 0 means the entry never expires, which is how later tests recognise the
        // seed.
        EXPECT_EQ(entry->expiry, 0);
      }
    }
    cache_.Flush();
  }
  AdvanceSeconds(10 * 365 * 86400);
  cache_.GC();
  EXPECT_EQ(cache_.Find("127.0.0.1", true)->host_name, "localhost");
  EXPECT_EQ(net_.lookups(), 0);
  EXPECT_EQ(net_.wakes.load(), 0);
}

TEST_F(DNSCacheTest, BackgroundFindOfAnAddressReturnsAtOnceAndTheCollectionNamesIt) {
  // Both directions are registered, because the name found for the address must resolve back to
  // it.
  net_.names["10.1.2.3"] = "pc.corp.lan";
  net_.addresses["pc.corp.lan"] = {"10.1.2.3"};

  refptr<const DNSEntry> first = cache_.Find("10.1.2.3", true);
  EXPECT_EQ(first->address_kind, DNSEntry::kIPv4);
  EXPECT_EQ(first->ipv4, IPv4("10.1.2.3"));
  EXPECT_FALSE(first->name_known);
  // An entry still waiting for its look-up gets a provisional lifetime of an hour from its
  // creation.
  EXPECT_EQ(first->expiry, Now() + 3600);
  EXPECT_EQ(net_.lookups(), 0);
  EXPECT_EQ(net_.wakes.load(), 1);
  // The pending entry makes a collection due immediately, and the single wake-up tells the
  // background thread so.
  EXPECT_EQ(cache_.NextCollectionTime(), Now());

  // Resolves the pending address and puts a new, complete entry in its place; the time to live now
  // runs for a day.
  cache_.GC();
  EXPECT_EQ(net_.reverse_lookups.load(), 1);
  EXPECT_EQ(net_.forward_lookups.load(), 1);  // the name confirmed
  refptr<const DNSEntry> named = cache_.Find("10.1.2.3", true);
  EXPECT_TRUE(named->IsComplete());
  EXPECT_EQ(named->host_name, "pc.corp.lan");
  EXPECT_EQ(named->expiry, Now() + 86400);
  // The same object is found under the host name as well, without a separate forward entry.
  EXPECT_EQ(cache_.Find("pc.corp.lan", true).get(), named.get());
  // Finding a complete entry gives the background thread nothing to do, so the count stays at one.
  EXPECT_EQ(net_.wakes.load(), 1);
  // What the first caller holds never changes under it.
  EXPECT_FALSE(first->name_known);
  EXPECT_TRUE(first->host_name.IsEmpty());
}

TEST_F(DNSCacheTest, ForwardAnswersPreferTheFirstIPv4Address) {
  // An IPv4 address is preferred even when an IPv6 one comes first, and of several IPv4 addresses
  // the first is taken.
  net_.addresses["dual.lan"] = {"2001:db8::7", "10.0.0.7", "10.0.0.8"};
  // Without an IPv4 address the last IPv6 one is taken, here 2001:db8::2.
  net_.addresses["six.lan"] = {"2001:db8::1", "2001:db8::2"};
  // An IPv4 address in IPv6 form counts as IPv4 and is stored in dotted form.
  net_.addresses["mapped.lan"] = {"::ffff:10.9.9.9"};
  struct Case {
    const char* name;
    uint8_t kind;
    const char* address;
    const char* ipv4;
  } cases[] = {
      {"dual.lan", DNSEntry::kIPv4, "10.0.0.7", "10.0.0.7"},
      {"six.lan", DNSEntry::kIPv6, "2001:db8::2", nullptr},
      {"mapped.lan", DNSEntry::kIPv4, "10.9.9.9", "10.9.9.9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refptr<const DNSEntry> entry = cache_.Find(c.name, false);
    EXPECT_EQ(entry->address_kind, c.kind);
    EXPECT_EQ(entry->address_text, c.address);
    EXPECT_EQ(entry->ipv4, c.ipv4 ? IPv4(c.ipv4) : 0u);
    EXPECT_EQ(entry->host_name, c.name);
    // A background Find does not resolve anything, so getting the same object proves that the
    // forward answer was also stored under its address.
    EXPECT_EQ(cache_.Find(c.address, true).get(), entry.get());
  }
}

TEST_F(DNSCacheTest, AddressKeysAreClassifiedByTheirForm) {
  struct Case {
    const char* key;
    uint8_t kind;
    const char* address;
    uint32_t ipv4;
  } cases[] = {
      {"192.168.1.1", DNSEntry::kIPv4, "192.168.1.1", IPv4("192.168.1.1")},
      {"::ffff:10.1.2.3", DNSEntry::kIPv4, "10.1.2.3", IPv4("10.1.2.3")},
      {"2001:DB8:0:0::1", DNSEntry::kIPv6, "2001:db8::1", 0},
      {"::1", DNSEntry::kIPv6, "::1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    refptr<const DNSEntry> entry = cache_.Find(c.key, true);
    // The key stays as it was asked for, while address_text is normalised: "2001:DB8:0:0::1"
    // becomes "2001:db8::1".
    EXPECT_EQ(entry->key, c.key);
    EXPECT_EQ(entry->address_kind, c.kind);
    EXPECT_EQ(entry->address_text, c.address);
    EXPECT_EQ(entry->ipv4, c.ipv4);
    EXPECT_FALSE(entry->name_known);
  }
  // The kind and the address come from the text of the key alone, without asking the network.
  EXPECT_EQ(net_.lookups(), 0);
}

TEST_F(DNSCacheTest, AFailedLookupSettlesTheEntryForTheNegativeTimeToLive) {
  refptr<const DNSEntry> name = cache_.Find("nowhere.lan", false);
  // name_known says that the look-up is settled, not that it succeeded; the failure itself shows
  // in address_kind.
  EXPECT_TRUE(name->name_known);
  EXPECT_EQ(name->host_name, "nowhere.lan");
  EXPECT_EQ(name->address_kind, DNSEntry::kFailed);
  EXPECT_EQ(name->expiry, Now() + 7200);

  refptr<const DNSEntry> address = cache_.Find("10.4.4.4", false);
  EXPECT_TRUE(address->name_known);
  // A failed reverse look-up leaves the host name empty but keeps the address that was asked for.
  EXPECT_TRUE(address->host_name.IsEmpty());
  EXPECT_EQ(address->address_kind, DNSEntry::kFailed);
  EXPECT_EQ(address->address_text, "10.4.4.4");
  EXPECT_EQ(address->ipv4, IPv4("10.4.4.4"));

  // Not asked again until it expires.
  int lookups = net_.lookups();
  cache_.Find("nowhere.lan", false);
  cache_.Find("10.4.4.4", false);
  EXPECT_EQ(net_.lookups(), lookups);
  // An entry counts as expired once the full 7200 seconds have passed, so the collection drops it
  // and the next Find asks the network once more.
  AdvanceSeconds(7200);
  cache_.GC();
  cache_.Find("nowhere.lan", false);
  EXPECT_EQ(net_.lookups(), lookups + 1);
}

TEST_F(DNSCacheTest, TimesToLiveComeFromTheApplicationParameters) {
  net_.addresses["known.lan"] = {"10.0.0.1"};
  // Three outcomes are told apart. A positive number is used as given. Zero, a negative number or
  // text that is no number leaves the 3600 seconds set at creation. A parameter that is absent,
  // empty or unreadable, or no application at all, gives the default of 86400 for successes and
  // 7200 for failures.
  struct Case {
    const char* host;
    const char* parameter;
    std::optional<std::string> value;
    bool unreadable;
    bool application;
    int64_t expected;  // seconds after the look-up
  } cases[] = {
      {"known.lan", "dns_positive_ttl", std::nullopt, false, true, 86400},
      {"known.lan", "dns_positive_ttl", "300", false, true, 300},
      {"known.lan", "dns_positive_ttl", "0", false, true, 3600},  // keeps the expiry from creation
      {"known.lan", "dns_positive_ttl", "-5", false, true, 3600},
      {"known.lan", "dns_positive_ttl", "soon", false, true, 3600},
      {"known.lan", "dns_positive_ttl", "", false, true, 86400},
      {"known.lan", "dns_positive_ttl", "300", true, true, 86400},
      {"known.lan", "dns_positive_ttl", "300", false, false, 86400},
      {"unknown.lan", "dns_negative_ttl", std::nullopt, false, true, 7200},
      {"unknown.lan", "dns_negative_ttl", "60", false, true, 60},
      {"unknown.lan", "dns_negative_ttl", "0", false, true, 3600},
      {"unknown.lan", "dns_negative_ttl", "60", true, true, 7200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parameter) + "=" + c.value.value_or("(none)"));
    // Without this, the entry of an earlier row would answer for the same host and the new
    // parameter would never be read.
    cache_.Flush();
    app_.parameters.clear();
    if (c.value) app_.parameters[c.parameter] = *c.value;
    app_.parameters_unreadable = c.unreadable;
    InstallApplication(c.application ? &app_ : nullptr);
    refptr<const DNSEntry> entry = cache_.Find(c.host, false);
    EXPECT_TRUE(entry->IsComplete());
    EXPECT_EQ(entry->expiry, Now() + c.expected);
    // Puts the application back, so a row that ran without one does not affect the next.
    InstallApplication(&app_);
  }
}

TEST_F(DNSCacheTest, AReverseNameCountsOnlyWhenItLeadsBackToTheAddress) {
  net_.addresses["localhost"] = {"127.0.0.1"};
  net_.addresses["admin.corp.lan"] = {"10.0.0.2"};
  net_.addresses["pc.lan"] = {"2001:db8::9", "10.0.0.3"};
  net_.addresses["six.lan"] = {"2001:db8::5"};
  struct Case {
    const char* client;
    const char* ptr;
    const char* expected_name;  // null: the look-up failed
  } cases[] = {
      {"10.0.0.3", "pc.lan", "pc.lan"},
      {"2001:db8::5", "six.lan", "six.lan"},
      {"::ffff:10.0.0.3", "pc.lan", "pc.lan"},
      {"10.6.6.6", "localhost", nullptr},
      {"10.6.6.7", "admin.corp.lan", nullptr},
      {"10.6.6.8", "unregistered.lan", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client);
    cache_.Flush();
    net_.names.clear();
    refptr<const DNSEntry> asked = cache_.Find(c.client, true);
    net_.names[asked->address_text.c_str()] = c.ptr;
    // The entry from the line above is still incomplete, so a foreground Find has to resolve it
    // instead of returning it as it is.
    refptr<const DNSEntry> entry = cache_.Find(c.client, false);
    EXPECT_TRUE(entry->name_known);
    if (c.expected_name) {
      EXPECT_EQ(entry->host_name, c.expected_name);
      EXPECT_EQ(entry->address_kind, asked->address_kind);
      EXPECT_EQ(entry->expiry, Now() + 86400);
    } else {
      EXPECT_TRUE(entry->host_name.IsEmpty());
      EXPECT_EQ(entry->address_kind, DNSEntry::kFailed);
      EXPECT_EQ(entry->address_text, asked->address_text);
      EXPECT_EQ(entry->ipv4, asked->ipv4);
      EXPECT_EQ(entry->expiry, Now() + 7200);
      // An entry wrongly stored under the claimed name would carry the client's address as its
      // key; a fresh entry, or the seed, carries the name.
      EXPECT_EQ(cache_.Find(c.ptr, true)->key, c.ptr);  // nothing stands under the claimed name
    }
    // Checked after each row, because a client claiming to be localhost must not change where that
    // name leads.
    EXPECT_EQ(cache_.Find("localhost", true)->address_text, "127.0.0.1");
  }
}

TEST_F(DNSCacheTest, AReverseAnswerNeverReplacesAForwardEntryOrTheSeed) {
  // The second address is the one asked for below: a name is confirmed by any address in its
  // answer, not just by the preferred one.
  net_.addresses["srv.lan"] = {"10.0.0.8", "10.0.0.9"};
  net_.addresses["localhost"] = {"127.0.0.1"};
  net_.names["10.0.0.9"] = "srv.lan";
  net_.names["127.0.0.1"] = "localhost";

  refptr<const DNSEntry> forward = cache_.Find("srv.lan", false);
  EXPECT_EQ(forward->address_text, "10.0.0.8");
  refptr<const DNSEntry> reverse = cache_.Find("10.0.0.9", false);
  EXPECT_EQ(reverse->host_name, "srv.lan");
  // Both entries have the same host name, yet the name still leads to the forward entry; the
  // reverse one is reached by its address.
  EXPECT_EQ(cache_.Find("srv.lan", false).get(), forward.get());

  // An IPv4 address in IPv6 form of the loopback gets its own confirmed entry
  // and leaves the seed standing under both of its keys.
  refptr<const DNSEntry> mapped = cache_.Find("::ffff:127.0.0.1", false);
  EXPECT_EQ(mapped->host_name, "localhost");
  // An entry made by a look-up would have an expiry other than 0, so 0 shows that the seed was not
  // replaced.
  EXPECT_EQ(cache_.Find("localhost", true)->expiry, 0);
  EXPECT_EQ(cache_.Find("127.0.0.1", true)->expiry, 0);
}

TEST_F(DNSCacheTest, AForwardAnswerTakesTheAddressKeyOfAnAddressEntry) {
  net_.addresses["printer.lan"] = {"10.0.0.20"};
  cache_.Find("10.0.0.20", false);  // no PTR: failed
  refptr<const DNSEntry> forward = cache_.Find("printer.lan", false);
  // The failed entry stood under this address. The forward answer took its place, so a failure
  // does not hide a later success.
  EXPECT_EQ(cache_.Find("10.0.0.20", true).get(), forward.get());
}

TEST_F(DNSCacheTest, CollectionDropsExpiredKeysAndPlansTheNextRun) {
  net_.addresses["a.lan"] = {"10.0.0.1"};
  app_.parameters["dns_positive_ttl"] = "100";
  cache_.Find("a.lan", false);  // under "a.lan" and "10.0.0.1", expires in 100 s
  // The next run is planned for the earliest expiry, here that of "a.lan".
  EXPECT_EQ(cache_.NextCollectionTime(), Now() + 100);

  cache_.GC();  // not due: nothing happens
  EXPECT_EQ(cache_.Size(), 4u);

  AdvanceSeconds(100);
  cache_.GC();
  EXPECT_EQ(cache_.Size(), 2u);  // the seed's two keys
  // The seed never expires, so with nothing else left there is no expiry to plan by and the next
  // run comes a minute later.
  EXPECT_EQ(cache_.NextCollectionTime(), Now() + 60);
  EXPECT_EQ(cache_.Find("localhost", true)->address_text, "127.0.0.1");
}

TEST_F(DNSCacheTest, CollectionStopsAfterTenSecondsOfBackgroundRunTime) {
  // Each look-up adds three seconds to the fake run time, so the limit is reached in the middle of
  // the five addresses.
  net_.run_time_per_lookup_ms = 3000;  // no PTR names: one look-up per address
  const char* clients[] = {"10.0.1.1", "10.0.1.2", "10.0.1.3", "10.0.1.4", "10.0.1.5"};
  for (const char* client : clients) cache_.Find(client, true);
  int64_t planned = cache_.NextCollectionTime();

  cache_.GC();
  EXPECT_EQ(net_.reverse_lookups.load(), 4);  // after 0, 3, 6 and 9 s; at 12 s it stops
  // One address is still pending, so the plan does not move and the work can go on in the next
  // run.
  EXPECT_EQ(cache_.NextCollectionTime(), planned);
  int still_pending = 0;
  // The Find is a background one on purpose: a foreground Find would resolve the address that is
  // being counted.
  for (const char* client : clients) still_pending += !cache_.Find(client, true)->IsComplete();
  EXPECT_EQ(still_pending, 1);

  net_.run_time_ms = 0;  // the background thread's next run
  cache_.GC();
  EXPECT_EQ(net_.reverse_lookups.load(), 5);
  // Nothing is pending now, so the plan follows the earliest expiry again.
  EXPECT_EQ(cache_.NextCollectionTime(), Now() + 7200);  // the failures' time to live
}

TEST_F(DNSCacheTest, AFullCacheGivesUpTheEarliestExpiryButNeverTheSeed) {
  for (size_t i = 0; i < DNSCache::kMaxKeys; ++i) {
    // Moves the clock on every 1000 keys, so that earlier entries expire strictly sooner and it is
    // clear which ones must go.
    if (i % 1000 == 0) AdvanceSeconds(1);
    cache_.Find(("10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                 std::to_string(i % 256)).c_str(),
                true);
  }
  // The seed already holds two keys, so adding kMaxKeys more goes past the limit and forces
  // entries out.
  EXPECT_EQ(cache_.Size(), DNSCache::kMaxKeys);
  EXPECT_EQ(cache_.Find("localhost", true)->expiry, 0);
  EXPECT_EQ(cache_.Find("127.0.0.1", true)->expiry, 0);
  EXPECT_EQ(cache_.Size(), DNSCache::kMaxKeys);
  // The first addresses expire first; they went to make room for the last ones.
  EXPECT_EQ(cache_.Find("10.0.0.0", true)->expiry, Now() + 3600);
  EXPECT_EQ(cache_.Size(), DNSCache::kMaxKeys);
}

TEST_F(DNSCacheTest, TracesEachStep) {
  FakeTracer tracer;
  ScopedTracer use_tracer(tracer);
  net_.addresses["pc.lan"] = {"10.0.0.5"};
  cache_.Find("pc.lan", false);
  cache_.Find("pc.lan", true);
  cache_.Find("gone.lan", false);
  cache_.Find("10.7.7.7", true);
  std::vector<std::string> lines;
  for (const GStr& line : tracer.lines) lines.push_back(line.str());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Adding node 'pc.lan' to hash (size=3)",
                       "entry = 'pc.lan'",
                       "Found IPv4 address 10.0.0.5",
                       "Adding node addr '10.0.0.5' to hash (size=4)",
                       "Adding node name 'pc.lan' to hash (size=4)",
                       "Found entry in hash (size=4)",
                       "Adding node 'gone.lan' to hash (size=5)",
                       "entry = 'gone.lan'",
                       "Lookup failed: No such host is known. (11001)",
                       "Adding node name 'gone.lan' to hash (size=5)",
                       "Adding node '10.7.7.7' to hash (size=6)",
                       "Scheduling background lookup",
                   }));
}

TEST_F(DNSCacheTest, ThreadsFindAndCollectAtOnce) {
  // Every host resolves both ways, so a look-up by name and one by address must both succeed. The
  // tables are filled before any thread starts, and this test does not change them afterwards.
  for (int i = 0; i < 20; ++i) {
    std::string name = "host" + std::to_string(i) + ".lan";
    std::string address = "10.2.0." + std::to_string(i);
    net_.addresses[name] = {address};
    net_.names[address] = name;
  }
  std::atomic<bool> stop{false};
  // Collects without pause, so pending entries may be resolved here and by the finding threads at
  // the same moment.
  std::thread collector([&] {
    while (!stop) cache_.GC();
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Shifts each thread by one host, so that they ask for overlapping names at about the same
        // time: at i = 0 thread 3 asks for host 3, which thread 2 reaches at i = 1.
        int n = (i + t) % 20;
        std::string key = (i % 2 ? "host" + std::to_string(n) + ".lan" : "10.2.0." + std::to_string(n));
        // Found for the background every third time: it may come back
        // incomplete then; otherwise it is resolved first.
        const bool background = i % 3 == 0;
        refptr<const DNSEntry> entry = cache_.Find(key.c_str(), background);
        if (background) continue;
        // A failed assertion leaves only this thread's function; the other threads carry on and
        // can still be joined.
        ASSERT_TRUE(entry->IsComplete()) << key;
        EXPECT_NE(entry->address_kind, DNSEntry::kFailed) << key;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Set only after the finding threads have ended, so collection overlaps all of their work, and
  // before the join, which would otherwise wait forever.
  stop = true;
  collector.join();
  EXPECT_EQ(cache_.Find("host7.lan", false)->address_text, "10.2.0.7");
}

}  // namespace
