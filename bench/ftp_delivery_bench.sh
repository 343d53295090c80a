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

source "$(dirname "$0")/delivery_bench_lib.sh"
bench_begin ftp "$@"
start_server ftp_test_server.py secret
url="ftp://kestro:secret@127.0.0.1:$port/"

best_curl=""
for (( run = 1; run <= runs; run++ )); do
  t=$(curl -sS -o /dev/null -w '%{time_total}' -T "$work/payload.bin" "${url}curl_$run.bin")
  best_curl=$(min_time "$best_curl" "$t")
  cmp -s "$work/payload.bin" "$work/srv/curl_$run.bin" || { echo "curl's copy differs" >&2; exit 1; }
  rm -f "$work/srv/curl_$run.bin"
done

start_kestro 5 "$url" '"transfermode"="binary"
"passiveftp"=dword:00000001'
for (( run = 1; run <= runs; run++ )); do
  deliver_payload "kestro_$run.bin"
  cmp -s "$work/payload.bin" "$work/srv/kestro_$run.bin" || { echo "kestro's copy differs" >&2; exit 1; }
  rm -f "$work/srv/kestro_$run.bin"
done
peak_kb=$(rss_kb "$kestro_pid" VmHWM)

# The best delivery time from the log: "Connecting to" up to "returned 200".
best_kestro=$(best_log_interval "$work/kestro.log" "Connecting to ftp://" "returned 200")

report "FTP delivery" "curl -T" "$megabytes" "$best_curl" "$best_kestro" "$rest_kb" "$peak_kb"
