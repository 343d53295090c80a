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

peers_rounds "$rounds"
peers_report "$rounds" "CPU us per call (median, min-max); goals: gzip, gunzip <= 1.1x PHP, rfs_read <= 2x"
