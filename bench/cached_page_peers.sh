#!/usr/bin/env bash
# A kept 200-row table beside PHP 8.2 rendering it: bench/pages/cached_rows.zml
# keeps its table in a zcache block, bench/pages/cached_rows.php builds and
# writes the same table on every run. The goal: a hit at least as fast as
# PHP's rendering.
#
#   bench/cached_page_peers.sh [build directory] [runs]
#
# Defaults: build, 5 runs. cached_page_render_bench on 1 and 8 threads,
# beside php8.2 (opcache on for the CLI) including the page with its output
# buffered, in 1 process and in 8 processes at once, in turns; CPU µs per
# render, medians with the spread and the ratios.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
pages="$here/pages"
command -v php8.2 > /dev/null || { echo "php8.2 is missing (scripts/install-deps.sh)" >&2; exit 2; }

. "$here/peers_lib.sh"
peers_begin cached_page_peers cached_page_render_bench "$build"
php_run() {
  cat > "$work/peer.php" <<PHP
<?php
require '$work/cpu_ns.php';
measure('$1', 2000, function () { ob_start(); include '$pages/cached_rows.php'; ob_end_clean(); });
PHP
  php8.2 -d opcache.enable_cli=1 "$work/peer.php"
}
for round in $(seq "$runs"); do
  php_run cached_page_render/threads:1 >> "$work/php"
  for process in $(seq 8); do php_run cached_page_render/threads:8 > "$work/php8.$process" & done
  wait
  cat "$work"/php8.* | awk '{ sum += $2; name = $1 } END { printf("%s %.3f\n", name, sum / NR) }' >> "$work/php"
  "$bench" --benchmark_format=json --benchmark_out="$work/ours.$round.json" --benchmark_out_format=json > /dev/null
done
peers_report "$runs" "CPU µs per render of the 200-row table (ours: a zcache hit)" 2
