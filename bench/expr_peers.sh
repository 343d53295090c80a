#!/usr/bin/env bash
# The expression benchmark beside the scripting languages users compare the
# engine with: the same seven expressions in Lua 5.4 and PHP, each "warm" (a
# chunk or closure compiled once and called in a loop) and "cold" (Lua load
# and call, PHP eval, each iteration), the values in a table or an array.
# Then bench/expr_bench (one thread). The three run in turns, each round on
# one CPU (peers_lib.sh), several rounds in one run; per expression the
# median CPU nanoseconds of each with their range, the ratios ours/Lua and
# ours/PHP of the medians and the spread of the per-round ratios.
#
#   bench/expr_peers.sh [build directory] [rounds]     (default: build, 3)
set -euo pipefail

source "$(dirname "$0")/peers_lib.sh"
peers_begin expr_peers expr_bench "${1:-}"
rounds="${2:-3}"

# name, Lua expression, PHP expression ($v the array, passed by reference).
cat > "$work/expressions" <<'EOF'
lookup	v.a	$v['a']
member	v.h.name	$v['h']['name']
arithmetic	v.a*2+v.b/3	$v['a']*2+$v['b']/3
concatenation	v.s .. 'x'	$v['s'] . 'x'
comparison	v.a < v.b and v.s == 'abc'	$v['a'] < $v['b'] && $v['s'] == 'abc'
call	length(v.s)	strlen($v['s'])
assignment	v.x = v.a + 1	$v['x'] = $v['a'] + 1
EOF

cat > "$work/peer.lua" <<'EOF'
-- CPU ns per evaluation, warm and cold, for each line of the file given.
local warm_runs, cold_runs = 2000000, 100000
local v = {a = 5, b = 7, s = 'abc', h = {name = 'x'}, x = 0}
local length = string.len
local function source(expression)
  -- An assignment is a statement; the rest are returned.
  if expression:find('^v%.x =') then return 'local v, length = ...; ' .. expression end
  return 'local v, length = ...; return ' .. expression
end
for line in io.lines(arg[1]) do
  local name, expression = line:match('^([^\t]+)\t([^\t]+)\t')
  local text = source(expression)
  local chunk = assert(load(text))
  local start = os.clock()
  for _ = 1, warm_runs do chunk(v, length) end
  local warm = (os.clock() - start) * 1e9 / warm_runs
  start = os.clock()
  for _ = 1, cold_runs do assert(load(text))(v, length) end
  local cold = (os.clock() - start) * 1e9 / cold_runs
  print(string.format('%s\t%.1f\t%.1f', name, warm, cold))
end
EOF

cat > "$work/peer.php" <<'EOF'
<?php
// CPU ns per evaluation, warm and cold, for each line of the file given.
require __DIR__ . '/cpu_ns.php';
$warm_runs = 2000000;
$cold_runs = 100000;
$v = ['a' => 5, 'b' => 7, 's' => 'abc', 'h' => ['name' => 'x'], 'x' => 0];
foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $line) {
  [$name, , $expression] = explode("\t", $line);
  $closure = eval("return function(&\$v) { return $expression; };");
  $start = cpu_ns();
  for ($i = 0; $i < $warm_runs; ++$i) $closure($v);
  $warm = (cpu_ns() - $start) / $warm_runs;
  $start = cpu_ns();
  for ($i = 0; $i < $cold_runs; ++$i) eval("return $expression;");
  $cold = (cpu_ns() - $start) / $cold_runs;
  printf("%s\t%.1f\t%.1f\n", $name, $warm, $cold);
}
EOF

lua_and_php() {
  "${pinned[@]}" lua5.4 "$work/peer.lua" "$work/expressions" >> "$work/lua"
  "${pinned[@]}" php -d opcache.enable_cli=0 "$work/peer.php" "$work/expressions" >> "$work/php"
}
peers_rounds "$rounds" lua_and_php --benchmark_filter='/threads:1$'

python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
def peer(name):
    # (expression, mode) -> one time per round, in the order of the rounds
    times = {}
    for line in open(f"{work}/{name}"):
        expression, warm, cold = line.split("\t")
        times.setdefault((expression, "warm"), []).append(float(warm))
        times.setdefault((expression, "cold"), []).append(float(cold))
    return times
lua, php = peer("lua"), peer("php")
ours = {}
for round in range(1, rounds + 1):
    for run in json.load(open(f"{work}/ours.{round}.json"))["benchmarks"]:
        mode, expression = run["name"].split("/")[:2]
        ours.setdefault((expression, mode), []).append(run["cpu_time"])  # ns
def spread(times):
    return f"{statistics.median(times):.1f} ({min(times):.1f}-{max(times):.1f})"
def ratio(mine, theirs):
    ratios = [m / t for m, t in zip(mine, theirs)]
    return f"{statistics.median(mine) / statistics.median(theirs):.2f} ({min(ratios):.2f}-{max(ratios):.2f})"
print(f"{rounds} rounds, CPU ns per evaluation (median, min-max); ratios of the medians (rounds min-max)")
print(f"{'expression':<14}{'mode':<6}{'ours ns':>26}{'Lua ns':>26}{'PHP ns':>26}{'ours/Lua':>18}{'ours/PHP':>18}")
for expression in dict.fromkeys(key[0] for key in lua):
    for mode in ("warm", "cold"):
        key = (expression, mode)
        mine, l, p = ours[key], lua[key], php[key]
        print(f"{expression:<14}{mode:<6}{spread(mine):>26}{spread(l):>26}{spread(p):>26}"
              f"{ratio(mine, l):>18}{ratio(mine, p):>18}")
PY
