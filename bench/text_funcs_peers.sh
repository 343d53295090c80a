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
printf("replace %.2f\n", (cpu_ns() - $start) / $runs);
$x = 3.14159;
$runs = 5000000;
$start = cpu_ns();
for ($i = 0; $i < $runs; ++$i) { $r = sprintf('%10.2f', $x); }
printf("format %.2f\n", (cpu_ns() - $start) / $runs);
PHP

peers_rounds "$rounds"
peers_report "$rounds" "CPU ns per call (median, min-max); goals: replace <= 1x PHP str_replace, format <= 2x PHP sprintf" 1
