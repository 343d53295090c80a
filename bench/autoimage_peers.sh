#!/usr/bin/env bash
# The autoimage renderer's "button" with "Order" at 12 pt drawn to PNG bytes
# (bench/autoimage_bench.cpp) beside PHP 8.2 with php8.2-gd drawing the same
# button with the same DejaVu file (bench/autoimage_peers.php), in rounds that
# take turns so a passing load falls on both. Figures are CPU microseconds per
# image; the ratio is ours/PHP per round, shown as the median and the spread.
#
#   bench/autoimage_peers.sh [build directory] [rounds]     (defaults: build, 5)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
rounds="${2:-5}"
bench="$build/bench/autoimage_bench"
php -r 'exit(extension_loaded("gd") ? 0 : 1);' || { echo "autoimage_peers: PHP's gd is missing (scripts/install-deps.sh)" >&2; exit 1; }
[ -x "$bench" ] || { echo "autoimage_peers: $bench is missing (make bench)" >&2; exit 1; }

/usr/bin/python3 - "$bench" "$here/autoimage_peers.php" "$rounds" <<'PY'
import json, statistics, subprocess, sys

bench, php_script, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])

def ours():
    out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_min_time=1"], check=True,
                         capture_output=True, text=True).stdout
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    run = json.loads(out)["benchmarks"][0]
    return run["cpu_time"] * scale[run["time_unit"]]

def php():
    out = subprocess.run(["php", php_script, "3000"], check=True, capture_output=True, text=True).stdout
    return float(out.strip())

ours_us, php_us = [], []
for round_number in range(rounds):
    ours_us.append(ours())
    php_us.append(php())
    print(f"round {round_number + 1} of {rounds} done", file=sys.stderr)

ratios = [a / b for a, b in zip(ours_us, php_us)]
median = statistics.median(ratios)
print(f"{rounds} rounds, CPU time per image; other work on this machine makes the figures noisy, so read the spread too.")
print(f"{'what':<10}{'ours us':>10}{'php us':>10}{'ratio':>8}  {'spread':<14}goal")
print(f"{'button':<10}{statistics.median(ours_us):>10.1f}{statistics.median(php_us):>10.1f}{median:>8.2f}  "
      f"{min(ratios):.2f}..{max(ratios):.2f}    <= 1.5 " + ("met" if median <= 1.5 else "MISSED"))
PY
