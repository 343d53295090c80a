#!/usr/bin/env bash
# The text functions beside PHP 8.2: replace on a 1 MB text
# (bench/text_funcs_bench) against str_replace on the same text, and
# format(x, 10, 2) against sprintf("%10.2f", $x), each a warm loop in CPU
# nanoseconds per call. They run in turns, several rounds in one run, so
# that a loaded machine weighs on both alike; printed are the median of
# each, the ratio of the medians and the spread of the per-round ratios,
# beside the goals (replace no slower than PHP, format within 2x).
#
#   bench/text_funcs_peers.sh [build directory] [rounds]     (default: build, 5)
set -euo pipefail

source "$(dirname "$0")/peers_lib.sh"
peers_begin text_funcs_peers text_funcs_bench "${1:-}"
rounds="${2:-5}"

cat > "$work/peer.php" <<'PHP'
<?php
require __DIR__ . '/cpu_ns.php';
$words = ['lorem ', 'ipsum ', 'dolor ', 'sit ', 'amet, ', 'consectetur ', 'adipiscing '];
$text = '';
for ($i = 0; strlen($text) < 1024 * 1024; ++$i) { $text .= $words[$i % 7]; }
$runs = 400;
$start = cpu_ns();
for ($i = 0; $i < $runs; ++$i) { $r = str_replace('ipsum', 'IPSUM!', $text); }
printf("%.2f ", (cpu_ns() - $start) / $runs);
$x = 3.14159;
$runs = 5000000;
$start = cpu_ns();
for ($i = 0; $i < $runs; ++$i) { $r = sprintf('%10.2f', $x); }
printf("%.2f\n", (cpu_ns() - $start) / $runs);
PHP

for round in $(seq "$rounds"); do
  php -d opcache.enable_cli=0 "$work/peer.php" >> "$work/php"
  "$bench" --benchmark_format=json --benchmark_out="$work/ours.$round.json" --benchmark_out_format=json > /dev/null
done

python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
php = {"replace": [], "format": []}
for line in open(f"{work}/php"):
    replace, format_ = line.split()
    php["replace"].append(float(replace))
    php["format"].append(float(format_))
ours = {"replace": [], "format": []}
for round in range(1, rounds + 1):
    for run in json.load(open(f"{work}/ours.{round}.json"))["benchmarks"]:
        ours[run["name"]].append(run["cpu_time"])
goals = {"replace": 1.0, "format": 2.0}
peers = {"replace": "PHP str_replace", "format": "PHP sprintf"}
print(f"{rounds} rounds, CPU ns per call (median, min-max)")
for name in ("replace", "format"):
    mine, theirs = ours[name], php[name]
    ratios = [m / t for m, t in zip(mine, theirs)]
    ratio = statistics.median(mine) / statistics.median(theirs)
    print(f"  {name:<18}{statistics.median(mine):12.1f}  ({min(mine):.1f}-{max(mine):.1f})")
    print(f"  {peers[name]:<18}{statistics.median(theirs):12.1f}  ({min(theirs):.1f}-{max(theirs):.1f})")
    verdict = "met" if ratio <= goals[name] else "missed"
    print(f"    ours/PHP: {ratio:5.2f}  (rounds {min(ratios):.2f}-{max(ratios):.2f}), goal {goals[name]:.0f}x {verdict}")
PY
