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

source "$(dirname "$0")/delivery_bench_lib.sh"
bench_begin http "$@"
start_server http_test_server.py
url="http://127.0.0.1:$port/bench/"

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

# Level 6 for the "sending request to" line that begins each delivery.
start_kestro 6 "$url"
for (( run = 1; run <= runs; run++ )); do
  deliver_payload "kestro_$run.bin"
  check_request $(( runs + run )) kestro
done
peak_kb=$(rss_kb "$kestro_pid" VmHWM)

best_kestro=$(best_log_interval "$work/kestro.log" "In bench: sending request to" "returned 200")

report "HTTP delivery" "curl --data-binary" "$megabytes" "$best_curl" "$best_kestro" "$rest_kb" "$peak_kb"
