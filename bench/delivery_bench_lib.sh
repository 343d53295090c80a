# What the delivery benchmarks (bench/*_delivery_bench.sh) share: waiting for
# a condition, kestro's memory, the best delivery time found in its log, and
# the report. Sourced, not run.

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
