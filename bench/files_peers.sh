#!/usr/bin/env bash
# The compression and file-store functions beside PHP 8.2 on the same data:
# gzencode() and gzdecode() of 16 MB of log-like text at the default level,
# and file_get_contents() of a 1 KB file, against bench/files_bench's gzip,
# gunzip and rfs_read. Each runs in turns, several rounds in one run, CPU
# microseconds per call; printed are the medians, the ratio of the medians
# and the spread of the per-round ratios.
#
#   bench/files_peers.sh [build directory] [rounds]     (default: build, 5)
set -euo pipefail

source "$(dirname "$0")/peers_lib.sh"
peers_begin files_peers files_bench "${1:-}"
rounds="${2:-5}"

cat > "$work/peer.php" <<'PHP'
<?php
require __DIR__ . '/cpu_ns.php';
function measure($name, $runs, $work) {
  $start = cpu_ns();
  for ($i = 0; $i < $runs; ++$i) { $work(); }
  printf("%s %.3f\n", $name, (cpu_ns() - $start) / $runs / 1e3);
}
$text = '';
for ($i = 0; strlen($text) < 16 << 20; ++$i) {
  $text .= "2024-07-01 12:34:56 request " . ($i * 7919 % 100003) . " took " . ($i % 977) . " ms\n";
}
$text = substr($text, 0, 16 << 20);
$packed = gzencode($text);
file_put_contents(__DIR__ . '/k.bin', str_repeat('k', 1024));
measure('gzip', 5, function () use ($text) { $p = gzencode($text); });
measure('gunzip', 20, function () use ($packed) { $t = gzdecode($packed); });
measure('rfs_read', 200000, function () { $d = file_get_contents(__DIR__ . '/k.bin'); });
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
print(f"{rounds} rounds, CPU us per call (median, min-max); goals: gzip, gunzip <= 1.1x PHP, rfs_read <= 2x")
for name, times in ours.items():
    theirs = php[name]
    ratios = [mine / peer for mine, peer in zip(times, theirs)]
    print(f"  {name:<9} ours {statistics.median(times):11.3f} ({min(times):.3f}-{max(times):.3f})"
          f"  PHP {statistics.median(theirs):11.3f} ({min(theirs):.3f}-{max(theirs):.3f})"
          f"  ours/PHP {statistics.median(times) / statistics.median(theirs):5.2f}"
          f" (rounds {min(ratios):.2f}-{max(ratios):.2f})")
PY
