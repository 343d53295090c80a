#!/usr/bin/env bash
# A page beside PHP 8.2: bench/pages/rows.zml and its twin bench/pages/rows.php
# build a list of 100 rows (an id, a name holding <, >, & and ", a price)
# and write it as a <table>, quoted for HTML.
#
#   bench/page_peers.sh [build directory] [requests] [runs]
#
# Defaults: build, 5000 requests, 3 runs.
# 1. Both pages give the same table (the engine writes '"' as "&#34;", PHP
#    as "&quot;"; nothing else may differ).
# 2. Render time: page_render_bench (the cached page run on a test request)
#    beside php8.2 including the page in one process with its output
#    buffered (opcache on for the CLI), in turns, CPU µs per render.
# 3. Requests per second with ab (HTTP/1.0, a connection per request) at
#    concurrency 1 and 16: mod_strovane (mpm_event, one child of 16
#    threads) and mod_php (prefork, 16 children) under the same apache2,
#    each with a configuration and a port of its own.
# Medians with the spread (lowest and highest) and the ratios.
# Exits 2 (nothing measured) when apache2, mod_php or php8.2 is missing.
set -euo pipefail

build=${1:-build}
requests=${2:-5000}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
module=$(realpath "$build/engine/httpd/served/mod_strovane.so")
cli=$(realpath "$build/engine/cli/strovane-cli")
pages="$here/pages"

if ! command -v apache2 > /dev/null || ! command -v php8.2 > /dev/null ||
  ! [ -f "$(apxs -q LIBEXECDIR 2>/dev/null)/libphp8.2.so" ]; then
  echo "apache2, php8.2 or libapache2-mod-php8.2 is missing: nothing to compare (scripts/install-deps.sh)" >&2
  exit 2
fi

# Render time, in a subshell: its work directory goes when it ends.
(
  . "$here/peers_lib.sh"
  peers_begin page_peers page_render_bench "$build"
  cat > "$work/peer.php" <<PHP
<?php
require '$work/cpu_ns.php';
measure('page_render', 2000, function () { ob_start(); include '$pages/rows.php'; ob_end_clean(); });
PHP
  php_render() { "${pinned[@]}" php8.2 -d opcache.enable_cli=1 "$work/peer.php" >> "$work/php"; }
  peers_rounds "$runs" php_render
  peers_report "$runs" "CPU µs per render of the 100-row table" 1
)

. "$here/httpd_bench_lib.sh"
httpd_begin
httpd_engine_instance
mkdir -p "$work/pages/public"
cp "$pages/rows.zml" "$work/pages/public/rows.zml"
cp "$pages/rows.php" "$work/docs/rows.php"

ours=$("$cli" --instance "$instance" request --http 1.0 /public/rows.zml | sed '1,/^\r$/d')
theirs=$(php8.2 "$pages/rows.php" | sed 's/&quot;/\&#34;/g')
if [ "$ours" != "$theirs" ]; then
  echo "the two tables differ:" >&2
  diff <(echo "$ours") <(echo "$theirs") >&2 || true
  exit 1
fi
echo "both pages give the same table ($(wc -c <<< "$ours") bytes)"

compare_page_requests "$module" /app/public/rows.zml /rows.php
