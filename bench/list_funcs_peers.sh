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

peers_rounds "$rounds"
peers_report "$rounds" "CPU us per call (median, min-max); goals: sort, split, join <= 1x PHP, map <= 2x" 1
