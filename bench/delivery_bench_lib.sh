# What the delivery benchmarks (bench/*_delivery_bench.sh) share: their
# arguments and work directory, the test server and kestro started and
# stopped, waiting for a condition, kestro's memory, the best delivery time
# found in its log, and the report. Sourced, not run.

# Takes the arguments ([build directory] [megabytes] [runs]) and makes the
# work directory ($work, with srv/, in/ and stage/ and a payload.bin of the
# size asked for), removed at exit with the server and kestro stopped.
bench_begin() {
  local kind=$1
  shift
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=$(cd "${1:-build}" && pwd)
  megabytes=${2:-100}
  runs=${3:-3}
  kestro="$build/service/kestro"
  [ -x "$kestro" ] || { echo "no kestro program in $build" >&2; exit 1; }
  work=$(mktemp -d "${TMPDIR:-/tmp}/kestro-$kind-bench-XXXXXX")
  server_pid=""
  kestro_pid=""
  trap bench_end EXIT
  mkdir -p "$work/srv" "$work/in" "$work/stage"
  head -c $(( megabytes * 1024 * 1024 )) /dev/urandom > "$work/payload.bin"
}

bench_end() {
  [ -n "$kestro_pid" ] && kill -INT "$kestro_pid" 2>/dev/null && wait "$kestro_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}

# Starts the test server tests/fakes/$1 serving $work/srv, with the further
# arguments, and sets $port.
start_server() {
  local script=$1
  shift
  /usr/bin/python3 "$root/tests/fakes/$script" "$work/srv" "$@" > "$work/port" 2> "$work/server.log" &
  server_pid=$!
  wait_until 20 '[ -s "$work/port" ]'
  port=$(awk '{print $2}' "$work/port")
}

# Starts kestro at log level $1 with one section "bench" that watches
# $work/in, delivers to $2 and has the further value lines $3; sets $rest_kb
# (its memory before any delivery).
start_kestro() {
  {
    printf 'Windows Registry Editor Version 5.00\n\n'
    printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\KestroBench]\n'
    printf '"Logfile"="%s"\n"Loglevel"=dword:0000000%s\n\n' "$work/kestro.log" "$1"
    printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\KestroBench\\bench]\n'
    printf '"directory"="%s"\n"url"="%s"\n' "$work/in" "$2"
    printf '"initialdelay"=dword:00000000\n"response200"="delete"\n%s\n' "${3:-}"
  } > "$work/config.reg"
  KESTRO_REGISTRY_CONFIG="$work/config.reg" KESTRO_REGISTRY_STATE="$work/state.reg" \
    "$kestro" interactive KestroBench > /dev/null 2>&1 &
  kestro_pid=$!
  wait_until 20 'grep -q "monitoring directory" "$work/kestro.log" 2>/dev/null'
  rest_kb=$(rss_kb "$kestro_pid" VmHWM)
}

# Moves a copy of the payload into the watched directory as $1 and waits
# until kestro reports it delivered.
deliver_payload() {
  cp "$work/payload.bin" "$work/stage/$1"
  mv "$work/stage/$1" "$work/in/"
  wait_until 300 "grep -q \"sending of '$1' returned 200\" '$work/kestro.log'"
}

# Polls until `$2` holds, for at most `$1` seconds.
wait_until() {
  local limit=$(( $1 * 10 ))
  shift
  for (( i = 0; i < limit; i++ )); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  echo "gave up waiting for: $1" >&2
  return 1
}

# A value in kB of /proc/<pid>/status ("VmHWM": the peak resident memory).
rss_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }

# The shortest time in kestro's log ($1) from a line beginning with $2 to the
# next line holding $3, in seconds.
best_log_interval() {
  /usr/bin/python3 - "$1" "$2" "$3" <<'EOF'
import datetime, re, sys
stamp = re.compile(r"^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})\] (.*)$")
start, best = None, None
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    m = stamp.match(line)
    if not m:
        continue
    t = datetime.datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S.%f")
    if m.group(2).startswith(sys.argv[2]):
        start = t
    elif sys.argv[3] in m.group(2) and start is not None:
        took = (t - start).total_seconds()
        best = took if best is None else min(best, took)
        start = None
print("%.3f" % best)
EOF
}

# The smaller of two times ("" counts as none).
min_time() { /usr/bin/python3 -c "print(min(float(x) for x in '$1 $2'.split()))"; }

# Prints the report: title, curl's command, megabytes, curl's and kestro's
# best times, kestro's memory at rest and at its peak (kB).
report() {
  /usr/bin/python3 - "$@" <<'EOF'
import sys
title, command = sys.argv[1], sys.argv[2]
mb, curl, kestro, rest, peak = int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), int(sys.argv[6]), int(sys.argv[7])
print("%s of %d MB to a local server (best of the runs)" % (title, mb))
print("  %-18s %7.3f s  %7.1f MB/s" % (command, curl, mb / curl))
print("  kestro             %7.3f s  %7.1f MB/s" % (kestro, mb / kestro))
print("  ratio              %7.2fx curl's speed (goal: at least 0.90x)" % (curl / kestro))
print("  kestro peak RSS     %6.1f MB (%.1f MB at rest before the first delivery)" % (peak / 1024, rest / 1024))
EOF
}
