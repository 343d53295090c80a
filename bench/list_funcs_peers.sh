#!/usr/bin/env bash
# The list functions beside PHP 8.2 on the same data: sort() of 10,000
# shuffled numbers, explode() and implode() of a 1 MB text at ",", and
# array_map() with an arrow function doubling 10,000 numbers, against
# bench/list_funcs_bench's sort, split, join and map. Each runs in turns,
# several rounds in one run, CPU microseconds per call; printed are the
# medians, the ratio of the medians and the spread of the per-round ratios.
#
#   bench/list_funcs_peers.sh [build directory] [rounds]     (default: build, 5)
set -euo pipefail

source "$(dirname "$0")/peers_lib.sh"
peers_begin list_funcs_peers list_funcs_bench "${1:-}"
rounds="${2:-5}"

cat > "$work/peer.php" <<'PHP'
<?php
require __DIR__ . '/cpu_ns.php';
function measure($name, $runs, $work) {
  $start = cpu_ns();
  for ($i = 0; $i < $runs; ++$i) { $work(); }
  printf("%s %.2f\n", $name, (cpu_ns() - $start) / $runs / 1e3);
}
mt_srand(42);
$numbers = [];
for ($i = 0; $i < 10000; ++$i) { $numbers[] = mt_rand(0, 999999); }
$text = '';
for ($i = 0; strlen($text) < 1048576; ++$i) { $text .= ($i * 7919 % 100000) . ','; }
$text = substr($text, 0, -1);
$pieces = explode(',', $text);
$counting = range(0, 9999);
measure('sort', 200, function () use ($numbers) { $copy = $numbers; sort($copy); });
measure('split', 50, function () use ($text) { $p = explode(',', $text); });
measure('join', 50, function () use ($pieces) { $t = implode(',', $pieces); });
measure('map', 200, function () use ($counting) { $m = array_map(fn($x) => $x * 2, $counting); });
PHP

for round in $(seq "$rounds"); do
  php -d opcache.enable_cli=0 "$work/peer.php" >> "$work/php"
  "$bench" --benchmark_format=json --benchmark_out="$work/ours.$round.json" --benchmark_out_format=json > /dev/null
done

python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
php = {}
for line in open(f"{work}/php"):
    name, value = line.split()
    php.setdefault(name, []).append(float(value))
ours = {}
for round in range(1, rounds + 1):
    for run in json.load(open(f"{work}/ours.{round}.json"))["benchmarks"]:
        ours.setdefault(run["name"], []).append(run["cpu_time"])
print(f"{rounds} rounds, CPU us per call (median, min-max); goals: sort, split, join <= 1x PHP, map <= 2x")
for name, times in ours.items():
    theirs = php[name]
    ratios = [mine / peer for mine, peer in zip(times, theirs)]
    print(f"  {name:<6} ours {statistics.median(times):9.1f} ({min(times):.1f}-{max(times):.1f})"
          f"  PHP {statistics.median(theirs):9.1f} ({min(theirs):.1f}-{max(theirs):.1f})"
          f"  ours/PHP {statistics.median(times) / statistics.median(theirs):5.2f}"
          f" (rounds {min(ratios):.2f}-{max(ratios):.2f})")
PY
