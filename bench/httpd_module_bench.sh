#!/usr/bin/env bash
# Requests per second through mod_strovane in a real Apache httpd, measured
# with ab (apache2-utils) at concurrency 1 and 16.
#
#   bench/httpd_module_bench.sh [build directory] [requests] [path] [module]
#
# Defaults: build, 5000 requests, /app/sysinfo/threads, the build's
# mod_strovane.so serving the engine instance $STROVANE_INSTANCE ("bench").
# Its settings come from KESTRO_REGISTRY_CONFIG and KESTRO_REGISTRY_STATE
# when they are set; otherwise the script writes an instance of its own
# (source and log directories in its temporary directory, no database).
# The path is measured whatever it answers; its status is shown. To measure
# the module alone, serve the tests' echo extension:
#
#   bench/httpd_module_bench.sh build 5000 '/app/page?size=2000' \
#       build/tests/engine/httpd/module/mod_strovane_echo.so
#
# The server is one child process (mpm_event, ServerLimit 1, ThreadsPerChild
# 16) on 127.0.0.1 and a free port, configured in a temporary directory and
# stopped at the end. ab asks with HTTP/1.0, a new connection per request.
set -euo pipefail

build=${1:-build}
requests=${2:-5000}
path=${3:-/app/sysinfo/threads}
module=$(realpath "${4:-$build/engine/httpd/served/mod_strovane.so}")
instance=${STROVANE_INSTANCE:-bench}

work=$(mktemp -d)
pid=""
stop() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap stop EXIT

if [ -z "${KESTRO_REGISTRY_CONFIG:-}" ]; then
  mkdir -p "$work/pages" "$work/logs"
  key="[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\$instance"
  printf '%s\n' "Windows Registry Editor Version 5.00" "" "$key]" \
    "\"Source Directory\"=\"$work/pages\"" "\"Log Directory\"=\"$work/logs\"" "$key\\Database Contexts]" \
    > "$work/settings.reg"
  export KESTRO_REGISTRY_CONFIG="$work/settings.reg" KESTRO_REGISTRY_STATE="$work/state.reg"
fi

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
modules=$(apxs -q LIBEXECDIR)
{
  echo "ServerRoot \"$work\""
  echo "Listen 127.0.0.1:$port"
  echo "ServerName 127.0.0.1"
  echo "PidFile \"$work/httpd.pid\""
  echo "DefaultRuntimeDir \"$work\""
  echo "ErrorLog \"$work/error.log\""
  echo "LoadModule mpm_event_module $modules/mod_mpm_event.so"
  echo "LoadModule authz_core_module $modules/mod_authz_core.so"
  echo "LoadModule strovane_module \"$module\""
  if [ "$(id -u)" -eq 0 ]; then
    echo "User www-data"
    echo "Group www-data"
    chown -R www-data:www-data "$work"
  fi
  echo "ServerLimit 1"
  echo "StartServers 1"
  echo "ThreadsPerChild 16"
  echo "MaxRequestWorkers 16"
  echo "MinSpareThreads 1"
  echo "MaxSpareThreads 16"
  echo "StrovaneInstance $instance"
  echo "<Location /app>"
  echo "  SetHandler strovane"
  echo "  Require all granted"
  echo "</Location>"
} > "$work/httpd.conf"

check=$(apache2 -t -f "$work/httpd.conf" 2>&1) || { echo "$check" >&2; exit 1; }
apache2 -f "$work/httpd.conf" -DFOREGROUND &
pid=$!
for (( i = 0; i < 200; i++ )); do
  [ -s "$work/httpd.pid" ] && break
  sleep 0.05
done
[ -s "$work/httpd.pid" ] || { echo "apache2 did not start:" >&2; cat "$work/error.log" >&2; exit 1; }

url="http://127.0.0.1:$port$path"
status=$(curl -s -o /dev/null -w '%{http_code}' "$url")
if [ "$status" = 000 ] || [ "$status" -ge 500 ]; then
  echo "$url answers $status; nothing to measure. The server's log:" >&2
  cat "$work/error.log" >&2
  exit 1
fi

echo "mod_strovane ($(basename "$module")), $path (answers $status), $requests requests"
for concurrency in 1 16; do
  result=$(ab -q -n "$requests" -c "$concurrency" "$url")
  rate=$(awk '/^Requests per second:/ { print $4 }' <<< "$result")
  # ab counts an answer of another length than the first as failed; a page
  # that shows changing facts (the threads page) varies in length.
  counts=$(awk -F'[:,)]' '/^ *\(Connect:/ { print $2 + $4 + $8, $6 }' <<< "$result")
  read -r failed varied <<< "${counts:-0 0}"
  echo "concurrency $concurrency: $rate requests/s ($failed failed, $varied of another length)"
done
