#!/usr/bin/env bash
# Static files through mod_strovane beside the same files served by httpd
# itself, in one apache2 (mpm_event, one child of 16 threads) on loopback.
#
#   bench/static_file_bench.sh [build directory] [requests] [runs]
#
# Defaults: build, 5000 requests, 5 runs. Files: a 100 KB PNG (incompressible)
# and a 100 KB style sheet. Measured with ab, keep-alive on (-k), at
# concurrency 1 and 16, the runs taken in turn; medians with the spread
# (lowest and highest):
# - the PNG from the engine's object cache and from httpd's document root;
# - the style sheet asked with "Accept-Encoding: gzip": the engine sends the
#   gzip copy made when the file was loaded, httpd compresses it with
#   mod_deflate per request (reported, no goal).
# Goal: the engine's PNG within 1.5x of httpd's own requests/s.
# Before measuring, every body of both PNGs fetched 2000 times over kept-alive
# connections from 16 threads (bench/static_body_check.py) is compared with
# the file: a short or different body ends the script.
set -euo pipefail

build=${1:-build}
requests=${2:-5000}
runs=${3:-5}
module=$(realpath "$build/engine/httpd/served/mod_strovane.so")
here=$(dirname "$0")
. "$here/httpd_bench_lib.sh"

httpd_begin
httpd_engine_instance
if [ "$(realpath -m "${KESTRO_REGISTRY_CONFIG}")" != "$(realpath -m "$work/settings.reg")" ]; then
  echo "static_file_bench.sh writes an instance of its own: unset KESTRO_REGISTRY_CONFIG" >&2
  exit 1
fi

# The same bytes below the engine's source directory and httpd's document root.
mkdir -p "$work/pages/public/static"
python3 - "$work/docs" "$work/pages/public/static" <<'PY'
import os, random, sys
random.seed(7)
png = b"\x89PNG\r\n\x1a\n" + bytes(random.getrandbits(8) for _ in range(100 * 1024 - 8))
css = "".join(".item%d { color: #%06x; margin: %dpx %dpx; }\n" % (i, random.getrandbits(24), i % 9, i % 7)
              for i in range(3000)).encode()[:100 * 1024]
for directory in sys.argv[1:]:
    open(os.path.join(directory, "logo.png"), "wb").write(png)
    open(os.path.join(directory, "style.css"), "wb").write(css)
PY

mapfile -t lines < <(
  httpd_strovane_lines "$module"
  # Keep-alive connections live for the whole run: ab miscounts the lengths
  # of answers around a connection the server ends.
  printf '%s\n' "MaxKeepAliveRequests 0"
  printf '%s\n' "LoadModule mime_module $modules/mod_mime.so" "TypesConfig /etc/mime.types" \
    "LoadModule filter_module $modules/mod_filter.so" "LoadModule deflate_module $modules/mod_deflate.so" \
    "<Directory \"$work/docs\">" "  AddOutputFilterByType DEFLATE text/css" "</Directory>"
)
httpd_config static event "${lines[@]}"
httpd_start static /logo.png

gzip_header="Accept-Encoding: gzip"
pages=(
  "engine-png|/app/public/static/logo.png|"
  "httpd-png|/logo.png|"
  "engine-css-gzip|/app/public/static/style.css|$gzip_header"
  "httpd-css-deflate|/style.css|$gzip_header"
)

# One ab run with keep-alive: "requests/s failed". Failures are counted,
# not fatal: when every worker is busy, mpm_event ends kept-alive connections
# that wait for their next request (httpd's own files alike), and ab counts
# each such end as an answer of 0 bytes, "of another length", without asking
# again. The bodies themselves are whole (checked above).
ab_keepalive() {
  local path=$1 header=$2 concurrency=$3 result
  local headers=()
  [ -n "$header" ] && headers=(-H "$header")
  result=$(ab -q -k "${headers[@]}" -n "$requests" -c "$concurrency" "http://127.0.0.1:$port$path")
  awk '/^Requests per second:/ { rate = $4 } /^Failed requests:/ { failed = $3 }
    END { print rate, failed + 0 }' <<< "$result"
}

for page in "${pages[@]}"; do
  IFS='|' read -r name path header <<< "$page"
  encoding=$(curl -s -o /dev/null -D - ${header:+-H "$header"} "http://127.0.0.1:$port$path" |
    awk -F': ' 'tolower($1) == "content-encoding" { sub(/\r$/, "", $2); print $2 }')
  status=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port$path")
  [ "$status" = 200 ] || { echo "$name: $path answers $status" >&2; cat "$work/static-error.log" >&2; exit 1; }
  echo "$name: $path answers 200${encoding:+, Content-Encoding $encoding}"
done

for page in engine-png httpd-png; do
  path=$(printf '%s\n' "${pages[@]}" | awk -F'|' -v name="$page" '$1 == name { print $2 }')
  checked=$(python3 "$here/static_body_check.py" "http://127.0.0.1:$port$path" "$work/docs/logo.png" 2000 16) ||
    { echo "$page: $checked" >&2; exit 1; }
  echo "$page bodies: $checked"
done

declare -A samples=() failures=()
for concurrency in 1 16; do
  for (( run = 0; run < runs; run++ )); do
    for page in "${pages[@]}"; do
      IFS='|' read -r name path header <<< "$page"
      read -r rate failed <<< "$(ab_keepalive "$path" "$header" "$concurrency")"
      samples["$name $concurrency"]+=" $rate"
      failures["$name"]=$(( ${failures[$name]:-0} + failed ))
    done
  done
done
httpd_stop

echo "apache2 $(apache2 -v | sed -n 's/^Server version: //p'), $requests requests x $runs runs, keep-alive," \
  "load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-18s %30s %30s %8s\n' file "c=1 requests/s (lo-hi)" "c=16 requests/s (lo-hi)" "ab fails"
declare -A median=()
for page in "${pages[@]}"; do
  IFS='|' read -r name path header <<< "$page"
  # shellcheck disable=SC2086  # the samples are words
  read -r m1 lo1 hi1 <<< "$(spread ${samples[$name 1]})"
  # shellcheck disable=SC2086
  read -r m16 lo16 hi16 <<< "$(spread ${samples[$name 16]})"
  median["$name 1"]=$m1
  median["$name 16"]=$m16
  printf '%-18s %14s (%s-%s) %14s (%s-%s) %8s\n' "$name" "$m1" "$lo1" "$hi1" "$m16" "$lo16" "$hi16" "${failures[$name]}"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
for concurrency in 1 16; do
  echo "c=$concurrency: httpd's PNG / the engine's = $(ratio "${median[httpd-png $concurrency]}" \
    "${median[engine-png $concurrency]}") (goal: at most 1.5);" \
    "mod_deflate's CSS / the engine's gzip copy = $(ratio "${median[httpd-css-deflate $concurrency]}" \
    "${median[engine-css-gzip $concurrency]}")"
done
