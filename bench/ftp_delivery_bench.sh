#!/usr/bin/env bash
# Delivery of one large file by FTP to a local server: the time kestro takes,
# side by side with `curl -T` to the same server in the same run, and the
# peak resident memory of kestro while it sends (the file is streamed, so it
# should stay near what kestro needs at rest).
#
#   bench/ftp_delivery_bench.sh [build directory] [megabytes] [runs]
#
# Defaults: build, 100 MB, best of 3. The server is the tests' pyftpdlib
# server (tests/fakes/ftp_test_server.py) on 127.0.0.1 and a free port,
# passive mode for both clients. kestro's time runs from its "Connecting to"
# line to its "returned 200" line (login, upload, the server's confirmation);
# curl's is its time_total (the same steps). The figure is curl's time over
# kestro's: 1.0 is as fast as curl, the goal is at least 0.9.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
megabytes=${2:-100}
runs=${3:-3}
kestro="$build/service/kestro"
[ -x "$kestro" ] || { echo "no kestro program in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kestro-ftp-bench-XXXXXX")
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
/usr/bin/python3 "$root/tests/fakes/ftp_test_server.py" "$work/srv" secret > "$work/port" 2> "$work/server.log" &
server_pid=$!
wait_until 20 '[ -s "$work/port" ]'
port=$(awk '{print $2}' "$work/port")
url="ftp://kestro:secret@127.0.0.1:$port/"

head -c $(( megabytes * 1024 * 1024 )) /dev/urandom > "$work/payload.bin"

best_curl=""
for (( run = 1; run <= runs; run++ )); do
  t=$(curl -sS -o /dev/null -w '%{time_total}' -T "$work/payload.bin" "${url}curl_$run.bin")
  best_curl=$(min_time "$best_curl" "$t")
  cmp -s "$work/payload.bin" "$work/srv/curl_$run.bin" || { echo "curl's copy differs" >&2; exit 1; }
  rm -f "$work/srv/curl_$run.bin"
done

cat > "$work/config.reg" <<EOF
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\KestroBench]
"Logfile"="$work/kestro.log"
"Loglevel"=dword:00000005

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\KestroBench\\bench]
"directory"="$work/in"
"url"="$url"
"transfermode"="binary"
"passiveftp"=dword:00000001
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
  cmp -s "$work/payload.bin" "$work/srv/kestro_$run.bin" || { echo "kestro's copy differs" >&2; exit 1; }
  rm -f "$work/srv/kestro_$run.bin"
done
peak_kb=$(rss_kb "$kestro_pid" VmHWM)

# The best delivery time from the log: "Connecting to" up to "returned 200".
best_kestro=$(best_log_interval "$work/kestro.log" "Connecting to ftp://" "returned 200")

report "FTP delivery" "curl -T" "$megabytes" "$best_curl" "$best_kestro" "$rest_kb" "$peak_kb"
