#!/usr/bin/env bash
# Procedure calls beside PHP 8.2: a page calling a two-argument procedure
# 1,000 times (bench/procedures_bench) against PHP rendering the same 1,000
# fragments through a function with htmlspecialchars, in CPU microseconds
# per page of 1,000 calls. They run in turns, several rounds in one run;
# printed are the median of each, the ratio of the medians and the spread
# of the per-round ratios (goal: within 3x of PHP).
#
#   bench/procedures_peers.sh [build directory] [rounds]     (default: build, 5)
set -euo pipefail

source "$(dirname "$0")/peers_lib.sh"
peers_begin procedures_peers procedures_bench "${1:-}"
rounds="${2:-5}"

cat > "$work/peer.php" <<'PHP'
<?php
require __DIR__ . '/cpu_ns.php';
function item($label, $n = '0') {
  return '<li class="item">' . htmlspecialchars($label) . ' #' . htmlspecialchars((string)$n) . "</li>\n";
}
measure('proc_call_1000', 2000, function () {
  ob_start();
  for ($iter = 1; $iter <= 1000; ++$iter) { echo item('Fish & <chips>', $iter); }
  ob_end_clean();
});
PHP

peers_rounds "$rounds"
peers_report "$rounds" "CPU microseconds per page of 1,000 calls (median, min-max); goal: <= 3x PHP" 1
