// What a request pays to ask the DNS cache about its client, and to check a
// client against a host access list of addresses and networks.
#include <benchmark/benchmark.h>

#include "engine/foundation/network/dns_cache.h"
#include "engine/foundation/network/host_acl.h"

namespace {

// A key that is in the cache, asked by every benchmark thread at once.
void BM_DNSCacheFindCached(benchmark::State& state) {
  static DNSCache cache;
  for (auto _ : state) benchmark::DoNotOptimize(cache.Find("127.0.0.1", true));
}
BENCHMARK(BM_DNSCacheFindCached)->ThreadRange(1, 8)->UseRealTime();

// A client address against five address and network entries; the fourth
// decides. No entry needs a name, so nothing is looked up.
void BM_HostAclCheckAddressList(benchmark::State& state) {
  HostAcl acl;
  acl.Add("127.0.0.1, 192.168.0.0/16, 172.16.0.0/255.240.0.0, !10.0.0.0/8, ALL");
  TheDNSCache().Find("10.2.3.4", true);
  for (auto _ : state) benchmark::DoNotOptimize(acl.Check("10.2.3.4"));
}
BENCHMARK(BM_HostAclCheckAddressList);

}  // namespace
