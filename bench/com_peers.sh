#!/usr/bin/env bash
# COM objects as values beside the scripting languages' own dynamic objects:
# a method call o.Add(v.a, 2), a property read o.Size and a constant read
# o.clrRed on the test class (bench/com_bench, warm), against PHP 8.2's
# __call and __get and Lua 5.4's __index, each a warm loop, in CPU
# nanoseconds per expression. The three run in turns, several rounds in one
# run; printed are the medians, the ratios of the medians and the spread of
# the per-round ratios.
#
#   bench/com_peers.sh [build directory] [rounds]     (default: build, 5)
set -euo pipefail

source "$(dirname "$0")/peers_lib.sh"
peers_begin com_peers com_bench "${1:-}"
rounds="${2:-5}"

cat > "$work/peer.lua" <<'LUA'
local function add(a, b) return a + b end
local o = setmetatable({}, {__index = function(_, key)
  if key == 'Add' then return add elseif key == 'Size' then return 3 else return 11 end
end})
local v, runs = {a = 5}, 10000000
local function time(body)
  local start = os.clock()
  body()
  return (os.clock() - start) * 1e9 / runs
end
local call = time(function() for _ = 1, runs do local r = o.Add(v.a, 2) end end)
local property = time(function() for _ = 1, runs do local r = o.Size end end)
local constant = time(function() for _ = 1, runs do local r = o.clrRed end end)
print(string.format('%.2f %.2f %.2f', call, property, constant))
LUA

cat > "$work/peer.php" <<'PHP'
<?php
require __DIR__ . '/cpu_ns.php';
class O {
  public function __call($name, $args) { if ($name === 'Add') return $args[0] + $args[1]; return null; }
  public function __get($name) { return $name === 'Size' ? 3 : 11; }
}
$o = new O();
$v = ['a' => 5];
$runs = 10000000;
$start = cpu_ns();
for ($i = 0; $i < $runs; ++$i) { $r = $o->Add($v['a'], 2); }
$call = (cpu_ns() - $start) / $runs;
$start = cpu_ns();
for ($i = 0; $i < $runs; ++$i) { $r = $o->Size; }
$property = (cpu_ns() - $start) / $runs;
$start = cpu_ns();
for ($i = 0; $i < $runs; ++$i) { $r = $o->clrRed; }
$constant = (cpu_ns() - $start) / $runs;
printf("%.2f %.2f %.2f\n", $call, $property, $constant);
PHP

peers_rounds "$rounds" peers_lua_and_php --benchmark_filter='^com/'

python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
kinds = ["call", "property", "constant"]
def columns(path):
    rows = [[float(x) for x in line.split()] for line in open(path)]
    return {kind: [row[i] for row in rows] for i, kind in enumerate(kinds)}
lua, php = columns(f"{work}/lua"), columns(f"{work}/php")
ours = {kind: [] for kind in kinds}
for round in range(1, rounds + 1):
    for run in json.load(open(f"{work}/ours.{round}.json"))["benchmarks"]:
        ours[run["name"].split("/")[1]].append(run["cpu_time"])
print(f"{rounds} rounds, CPU ns per expression (median, min-max)")
for kind in kinds:
    print(f"  {kind}")
    for name, times in (("Lua __index", lua[kind]), ("PHP __call/__get", php[kind]), ("ours", ours[kind])):
        print(f"    {name:<18}{statistics.median(times):8.1f}  ({min(times):.1f}-{max(times):.1f})")
    for peer, peer_times in (("Lua", lua[kind]), ("PHP", php[kind])):
        ratios = [mine / theirs for mine, theirs in zip(ours[kind], peer_times)]
        print(f"    ours/{peer}: {statistics.median(ours[kind]) / statistics.median(peer_times):5.2f}"
              f"  (rounds {min(ratios):.2f}-{max(ratios):.2f})")
PY
