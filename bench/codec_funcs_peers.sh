#!/usr/bin/env bash
# The codecs and the date parser beside PHP 8.2 on the same data:
# base64_encode() and base64_decode() of a 1 MB text (PHP decodes the same
# text with its line feeds, chunk_split at 72) and
# DateTime::createFromFormat("Y-m-d H:i:s") of one date text, against
# bench/codec_funcs_bench's base64_encode, base64_decode and parsedatetime.
# Each runs in turns, several rounds in one run, CPU microseconds per call;
# printed are the medians, the ratio of the medians and the spread of the
# per-round ratios.
#
#   bench/codec_funcs_peers.sh [build directory] [rounds]     (default: build, 5)
set -euo pipefail

source "$(dirname "$0")/peers_lib.sh"
peers_begin codec_funcs_peers codec_funcs_bench "${1:-}"
rounds="${2:-5}"

cat > "$work/peer.php" <<'PHP'
<?php
require __DIR__ . '/cpu_ns.php';
$text = '';
for ($i = 0; $i < 1048576; ++$i) { $text .= chr(32 + ($i * 7919 % 95)); }
$encoded = chunk_split(base64_encode($text), 72, "\n");
measure('base64_encode', 200, function () use ($text) { $e = base64_encode($text); });
measure('base64_decode', 200, function () use ($encoded) { $d = base64_decode($encoded); });
measure('parsedatetime', 200000, function () { $d = DateTime::createFromFormat('Y-m-d H:i:s', '2024-07-01 12:34:56'); });
PHP

peers_rounds "$rounds"
peers_report "$rounds" "CPU us per call (median, min-max); goals: base64 <= 1x PHP, parsedatetime <= 2x"
