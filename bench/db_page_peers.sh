#!/usr/bin/env bash
# Database pages beside PHP 8.2, each twin writing the same bytes:
# - bench/pages/items.zml (zsql) and bench/pages/items.php (PDO SQLite,
#   htmlspecialchars) list 100 rows of the 1000-row table
#   bench/pages/make_items_db.py makes, names holding "<" and "&", as a
#   <table> quoted for HTML;
# - bench/pages/catalog.zml and catalog.php: the same rows in the shape of a
#   typical page, an included header and footer, and per row a condition
#   and a procedure (a PHP function) writing the row.
#
#   bench/db_page_peers.sh [build directory] [requests] [runs]
#
# Defaults: build, 3000 requests, 5 runs.
# 1. Each pair gives the same page.
# 2. Per render: db_page_render_bench (a whole GET of the page, handed to a
#    started engine in-process by the test host) beside php8.2 including the
#    page in a loop in one process (opcache on for the CLI), in turns, each
#    round both sides on one CPU, CPU µs per render, each timed inside its own
#    process. PHP twice: opening the database in each render, as a PHP page
#    does by default, and with a persistent connection (PDO::ATTR_PERSISTENT),
#    as the engine keeps its connections in a pool.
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

# PHP's twins in `directory`, on the database `database`; `keep` (true or
# false) keeps the connection between renders.
php_pages() {
  local directory=$1 database=$2 keep=$3
  mkdir -p "$directory"
  cp "$pages"/items.php "$pages"/catalog*.php "$directory"
  sed -i "s|ITEMS_DB|$database|" "$directory/items.php" "$directory/catalog.php"
  sed -i "s|KEEP_CONNECTION|$keep|" "$directory/items.php" "$directory/catalog.php"
}

# Per render, in a subshell: its work directory goes when it ends.
(
  . "$here/peers_lib.sh"
  peers_begin db_page_peers db_page_render_bench "$build"
  python3 "$pages/make_items_db.py" "$work/items.db"
  php_pages "$work/connecting" "$work/items.db" false
  php_pages "$work/persistent" "$work/items.db" true
  # One process for each way of connecting: both define the procedure's function.
  for way in connecting persistent; do
    suffix=$([ "$way" = persistent ] && echo /persistent || true)
    cat > "$work/peer.$way.php" <<PHP
<?php
require '$work/cpu_ns.php';
foreach (['db_page_render' => 'items.php', 'catalog_page_render' => 'catalog.php'] as \$name => \$page) {
  measure("\$name$suffix", 2000, function () use (\$page) { ob_start(); include "$work/$way/\$page"; ob_end_clean(); });
}
PHP
  done
  php_renders() {
    for way in connecting persistent; do
      "${pinned[@]}" php8.2 -d opcache.enable_cli=1 "$work/peer.$way.php" >> "$work/php"
    done
  }
  peers_rounds "$runs" php_renders
  peers_report "$runs" "CPU µs per render of the 100-row database pages (PHP: connecting per render, and persistent)" 1
)

. "$here/httpd_bench_lib.sh"
httpd_begin
# The instance: its pages, and its default context on the site's database
# through an ODBC configuration of its own, all readable by httpd's account.
mkdir -p "$work/pages/public" "$work/logs" "$work/odbc"
cp "$pages"/items.zml "$pages"/catalog*.zml "$work/pages/public/"
python3 "$pages/make_items_db.py" "$work/items.db"
php_pages "$work/docs" "$work/items.db" false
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

# Both twins of each page give the same bytes.
for page in items catalog; do
  "$cli" --instance "$instance" request --http 1.0 "/public/$page.zml" | sed '1,/^\r$/d' > "$work/$page.ours"
  php8.2 "$work/docs/$page.php" > "$work/$page.theirs"
  if ! cmp -s "$work/$page.ours" "$work/$page.theirs"; then
    echo "the two $page pages differ:" >&2
    diff "$work/$page.ours" "$work/$page.theirs" >&2 || true
    exit 1
  fi
  echo "both $page pages are the same ($(wc -c < "$work/$page.ours") bytes)"
done

concurrencies="1 8"
for page in items catalog; do
  echo "$page:"
  compare_page_requests "$module" "/app/public/$page.zml" "/$page.php"
done
