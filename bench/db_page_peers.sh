#!/usr/bin/env bash
# A database page beside PHP 8.2: bench/pages/items.zml (zsql) and its twin
# bench/pages/items.php (PDO SQLite, htmlspecialchars) list 100 rows of the
# 1000-row table bench/pages/make_items_db.py makes, names holding "<" and
# "&", as a <table> quoted for HTML.
#
#   bench/db_page_peers.sh [build directory] [requests] [runs]
#
# Defaults: build, 3000 requests, 5 runs.
# 1. Both pages give the same table.
# 2. Per render: db_page_render_bench (a whole GET of the page, handed to a
#    started engine in-process by the test host) beside php8.2 including the
#    page in a loop in one process (opcache on for the CLI), in turns, CPU
#    µs per render, each timed inside its own process.
# 3. Per request: ab (HTTP/1.0) at concurrency 1 and 8 against apache2 with
#    mod_strovane (mpm_event, ServerLimit 1) and against a second apache2
#    with mod_php (prefork), each on a free port of 127.0.0.1.
# Medians with the spread (lowest and highest) and the ratios.
# Exits 2 (nothing measured) when apache2, mod_php, php8.2 or PDO SQLite is
# missing.
set -euo pipefail

build=${1:-build}
requests=${2:-3000}
runs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
module=$(realpath "$build/engine/httpd/served/mod_strovane.so")
cli=$(realpath "$build/engine/cli/strovane-cli")
pages="$here/pages"

if ! command -v apache2 > /dev/null || ! command -v php8.2 > /dev/null ||
  ! [ -f "$(apxs -q LIBEXECDIR 2>/dev/null)/libphp8.2.so" ] || ! php8.2 -m | grep -qx pdo_sqlite; then
  echo "apache2, php8.2, php8.2-sqlite3 or libapache2-mod-php8.2 is missing: nothing to compare" \
    "(scripts/install-deps.sh)" >&2
  exit 2
fi

# Per render, in a subshell: its work directory goes when it ends.
(
  . "$here/peers_lib.sh"
  peers_begin db_page_peers db_page_render_bench "$build"
  python3 "$pages/make_items_db.py" "$work/items.db"
  sed "s|ITEMS_DB|$work/items.db|" "$pages/items.php" > "$work/items.php"
  cat > "$work/peer.php" <<PHP
<?php
require '$work/cpu_ns.php';
measure('db_page_render', 2000, function () { ob_start(); include '$work/items.php'; ob_end_clean(); });
PHP
  for round in $(seq "$runs"); do
    peers_pin "$round"
    "${pinned[@]}" php8.2 -d opcache.enable_cli=1 "$work/peer.php" >> "$work/php"
    "${pinned[@]}" "$bench" --benchmark_format=json --benchmark_out="$work/ours.$round.json" --benchmark_out_format=json > /dev/null
  done
  peers_report "$runs" "CPU µs per render of the 100-row database page" 1
)

. "$here/httpd_bench_lib.sh"
httpd_begin
# The instance: its pages, and its default context on the site's database
# through an ODBC configuration of its own, all readable by httpd's account.
mkdir -p "$work/pages/public" "$work/logs" "$work/odbc"
cp "$pages/items.zml" "$work/pages/public/items.zml"
python3 "$pages/make_items_db.py" "$work/items.db"
sed "s|ITEMS_DB|$work/items.db|" "$pages/items.php" > "$work/docs/items.php"
odbc_dir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/odbc
printf '[SQLite3]\nDriver=%s/libsqlite3odbc.so\n' "$odbc_dir" > "$work/odbc/odbcinst.ini"
printf '[items]\nDriver=SQLite3\nDatabase=%s\nTimeout=5000\n' "$work/items.db" > "$work/odbc/odbc.ini"
instance=dbpagebench$$
key="[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\$instance"
printf '%s\n' "Windows Registry Editor Version 5.00" "" "$key]" \
  "\"Source Directory\"=\"$work/pages\"" "\"Log Directory\"=\"$work/logs\"" \
  "$key\\Database Contexts]" "\"Default Context\"=\"main\"" \
  "$key\\Database Contexts\\main]" "\"database source\"=\"items\"" > "$work/settings.reg"
export KESTRO_REGISTRY_CONFIG="$work/settings.reg" KESTRO_REGISTRY_STATE="$work/state.reg"
export ODBCSYSINI="$work/odbc" ODBCINI="$work/odbc/odbc.ini"

ours=$("$cli" --instance "$instance" request --http 1.0 /public/items.zml | sed '1,/^\r$/d')
theirs=$(php8.2 "$work/docs/items.php")
if [ "$ours" != "$theirs" ]; then
  echo "the two tables differ:" >&2
  diff <(echo "$ours") <(echo "$theirs") >&2 || true
  exit 1
fi
echo "both pages give the same table ($(wc -c <<< "$ours") bytes)"

concurrencies="1 8"
compare_page_requests "$module" /app/public/items.zml /items.php
