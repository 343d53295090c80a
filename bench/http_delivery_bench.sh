#!/usr/bin/env bash
# Delivery of one large file by HTTP POST to a local server: the time kestro
# takes, side by side with `curl --data-binary @file` to the same server in
# the same run, and the peak resident memory of kestro while it sends (the
# body is streamed from the file, so it should stay near what kestro needs at
# rest).
#
#   bench/http_delivery_bench.sh [build directory] [megabytes] [runs]
#
# Defaults: build, 100 MB, best of 3. The server is the tests' server
# (tests/fakes/http_test_server.py) on 127.0.0.1 and a free port, which
# stores each body it receives. kestro's time runs from its "sending request
# to" line to its "returned 200" line (the POST and the answer); curl's is its
# time_total (connecting included). The figure is curl's time over kestro's:
# 1.0 is as fast as curl, the goal is at least 0.9.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
megabytes=${2:-100}
runs=${3:-3}
kestro="$build/service/kestro"
[ -x "$kestro" ] || { echo "no kestro program in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kestro-http-bench-XXXXXX")
server_pid=""
kestro_pid=""
cleanup() {
  [ -n "$kestro_pid" ] && kill -INT "$kestro_pid" 2>/dev/null && wait "$kestro_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$root/bench/delivery_bench_lib.sh"

mkdir -p "$work/srv" "$work/in" "$work/stage"
/usr/bin/python3 "$root/tests/fakes/http_test_server.py" "$work/srv" > "$work/port" 2> "$work/server.log" &
server_pid=$!
wait_until 20 '[ -s "$work/port" ]'
port=$(awk '{print $2}' "$work/port")
url="http://127.0.0.1:$port/bench/"

head -c $(( megabytes * 1024 * 1024 )) /dev/urandom > "$work/payload.bin"

# Checks that request $1 carried the payload and drops its copy.
check_request() {
  local record="$work/srv/requests/$1"
  wait_until 60 "[ -e '$record.done' ]"
  cmp -s "$work/payload.bin" "$record/body" || { echo "$2's copy differs" >&2; exit 1; }
  rm -f "$record/body"
}

best_curl=""
for (( run = 1; run <= runs; run++ )); do
  t=$(curl -sS -o /dev/null -w '%{time_total}' -H 'Content-Type: application/octet-stream' \
        --data-binary @"$work/payload.bin" "${url}curl_$run.bin")
  best_curl=$(min_time "$best_curl" "$t")
  check_request "$run" curl
done

cat > "$work/config.reg" <<EOF
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\KestroBench]
"Logfile"="$work/kestro.log"
"Loglevel"=dword:00000006

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\KestroBench\\bench]
"directory"="$work/in"
"url"="$url"
"initialdelay"=dword:00000000
"response200"="delete"
EOF
KESTRO_REGISTRY_CONFIG="$work/config.reg" KESTRO_REGISTRY_STATE="$work/state.reg" \
  "$kestro" interactive KestroBench > /dev/null 2>&1 &
kestro_pid=$!
wait_until 20 'grep -q "monitoring directory" "$work/kestro.log" 2>/dev/null'
rest_kb=$(rss_kb "$kestro_pid" VmHWM)

for (( run = 1; run <= runs; run++ )); do
  cp "$work/payload.bin" "$work/stage/kestro_$run.bin"
  mv "$work/stage/kestro_$run.bin" "$work/in/"
  wait_until 300 'grep -q "sending of '"'kestro_$run.bin'"' returned 200" "$work/kestro.log"'
  check_request $(( runs + run )) kestro
done
peak_kb=$(rss_kb "$kestro_pid" VmHWM)

best_kestro=$(best_log_interval "$work/kestro.log" "In bench: sending request to" "returned 200")

report "HTTP delivery" "curl --data-binary" "$megabytes" "$best_curl" "$best_kestro" "$rest_kb" "$peak_kb"
