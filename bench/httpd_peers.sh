#!/usr/bin/env bash
# What one request through mod_strovane adds, beside what mod_php adds, in
# one run under the same apache2 binary on loopback.
#
#   bench/httpd_peers.sh [build directory] [requests] [runs]
#
# Defaults: build, 5000 requests, 3 runs. Two servers:
# - the engine's: mpm_event, one child of 16 threads (as mod_strovane runs),
#   serving a 120-byte static file, the engine's index redirect of /app/
#   (302 to the login page) and its 405 answer (DELETE /app/);
# - PHP's: prefork with 16 children (mod_php is not thread-safe), serving the
#   same static file and a "hello" page.
# Each page is asked with ab (HTTP/1.0, a new connection per request) at
# concurrency 1 and 16, `runs` times in turn; the medians are shown with the
# spread (lowest and highest). The added cost of a page is its time per
# request at concurrency 1 less that of its own server's static file; at
# concurrency 16 its requests/s are set against the static file's.
# Exits 2 (nothing measured) when apache2 or mod_php is missing.
set -euo pipefail

build=${1:-build}
requests=${2:-5000}
runs=${3:-3}
module=$(realpath "$build/engine/httpd/served/mod_strovane.so")
here=$(dirname "$0")
. "$here/httpd_bench_lib.sh"

if ! command -v apache2 > /dev/null || ! [ -f "$(apxs -q LIBEXECDIR 2>/dev/null)/libphp8.2.so" ]; then
  echo "apache2 or libapache2-mod-php8.2 is missing: nothing to compare (scripts/install-deps.sh)" >&2
  exit 2
fi

httpd_begin
httpd_engine_instance

mapfile -t lines < <(httpd_strovane_lines "$module")
httpd_config engine event "${lines[@]}"
httpd_start engine /static.html
measure "engine-static:GET:/static.html:200" "engine-redirect:GET:/app/:302" "engine-405:DELETE:/app/:405"
httpd_stop

mapfile -t lines < <(httpd_php_lines)
httpd_config php prefork "${lines[@]}"
httpd_start php /hello.php
measure "php-static:GET:/static.html:200" "php-hello:GET:/hello.php:200"
httpd_stop

echo "apache2 $(apache2 -v | sed -n 's/^Server version: //p'), $requests requests x $runs runs, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-16s %28s %28s %30s\n' page "c=1 µs/request (lo-hi)" "c=16 requests/s (lo-hi)" "server CPU µs/request c=1, c=16"
for name in engine-static engine-redirect engine-405 php-static php-hello; do
  read -r m1 lo1 hi1 <<< "${rate[$name 1]}"
  read -r m16 lo16 hi16 <<< "${rate[$name 16]}"
  printf '%-16s %12s (%s-%s) %14s (%s-%s) %14s, %s\n' "$name" "$(micros "$m1")" "$(micros "$hi1")" "$(micros "$lo1")" \
    "$m16" "$lo16" "$hi16" "${cpu[$name 1]%% *}" "${cpu[$name 16]%% *}"
done

added() { awk -v p="$1" -v s="$2" 'BEGIN { printf "%.1f", 1e6 / p - 1e6 / s }'; }
share() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
less() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a - b }'; }
php_added=$(added "${rate[php-hello 1]%% *}" "${rate[php-static 1]%% *}")
php_cpu=$(less "${cpu[php-hello 1]%% *}" "${cpu[php-static 1]%% *}")
echo "php-hello adds $php_added µs over its static file (server CPU $php_cpu µs);" \
  "at c=16 $(share "${rate[php-hello 16]%% *}" "${rate[php-static 16]%% *}") of its rate"
for name in engine-redirect engine-405; do
  engine_added=$(added "${rate[$name 1]%% *}" "${rate[engine-static 1]%% *}")
  engine_cpu=$(less "${cpu[$name 1]%% *}" "${cpu[engine-static 1]%% *}")
  ratio="$(share "$engine_added" "$php_added") x PHP's"
  # A page cannot cost less than its static file: the machine's load swamped
  # the difference, and a ratio of such figures means nothing.
  if awk -v a="$engine_added" -v p="$php_added" 'BEGIN { exit !(a <= 0 || p <= 0) }'; then
    ratio="no ratio: below the noise of this machine"
  fi
  echo "$name adds $engine_added µs over its static file ($ratio), server CPU $engine_cpu µs" \
    "($(share "$engine_cpu" "$php_cpu") x PHP's); at c=16 $(share "${rate[$name 16]%% *}" "${rate[engine-static 16]%% *}") of its rate"
done
