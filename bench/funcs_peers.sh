#!/usr/bin/env bash
# A call of a built-in function beside the scripting languages: the
# registry's one-argument calls on a 3-character string (bench/funcs_bench,
# typeof and defined through the positional entry, run statistics as
# shipped) against Lua 5.4's string.len(s) through a local and PHP's
# strlen($s), each a warm loop, in CPU nanoseconds per call. The three run
# in turns, several rounds in one run, so that a loaded machine weighs on
# all alike; printed are the median of each, the ratio of the medians and
# the spread of the per-round ratios.
#
#   bench/funcs_peers.sh [build directory] [rounds]     (default: build, 5)
set -euo pipefail

source "$(dirname "$0")/peers_lib.sh"
peers_begin funcs_peers funcs_bench "${1:-}"
rounds="${2:-5}"

cat > "$work/peer.lua" <<'LUA'
local len, s, runs = string.len, 'abc', 20000000
local start = os.clock()
for _ = 1, runs do local n = len(s) end
print(string.format('%.2f', (os.clock() - start) * 1e9 / runs))
LUA

cat > "$work/peer.php" <<'PHP'
<?php
require __DIR__ . '/cpu_ns.php';
$s = 'abc';
$runs = 20000000;
$start = cpu_ns();
for ($i = 0; $i < $runs; ++$i) { $n = strlen($s); }
printf("%.2f\n", (cpu_ns() - $start) / $runs);
PHP

peers_rounds "$rounds" peers_lua_and_php --benchmark_filter='^Call/.*/threads:1$'

python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
lua = [float(line) for line in open(f"{work}/lua")]
php = [float(line) for line in open(f"{work}/php")]
ours = {}
for round in range(1, rounds + 1):
    for run in json.load(open(f"{work}/ours.{round}.json"))["benchmarks"]:
        ours.setdefault(run["name"].split("/")[1], []).append(run["cpu_time"])
print(f"{rounds} rounds, CPU ns per call (median, min-max)")
for name, times in (("Lua string.len", lua), ("PHP strlen", php)):
    print(f"  {name:<16}{statistics.median(times):8.1f}  ({min(times):.1f}-{max(times):.1f})")
for function, times in ours.items():
    print(f"  {function + '(s)':<16}{statistics.median(times):8.1f}  ({min(times):.1f}-{max(times):.1f})")
    for peer, peer_times in (("Lua", lua), ("PHP", php)):
        ratios = [mine / theirs for mine, theirs in zip(times, peer_times)]
        print(f"    ours/{peer}: {statistics.median(times) / statistics.median(peer_times):5.2f}"
              f"  (rounds {min(ratios):.2f}-{max(ratios):.2f})")
PY
