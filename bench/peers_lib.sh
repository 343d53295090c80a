# What the benchmarks beside Lua and PHP (bench/*_peers.sh) share: the
# tools they need, their benchmark program, a work directory removed at
# exit, and cpu_ns() for the PHP peers ($work/cpu_ns.php). Sourced, not run.

# peers_begin <script name> <benchmark program> [build directory]: sets
# $bench (the program's path) and $work, or ends the script with what is
# missing.
peers_begin() {
  local name=$1 program=$2 here
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
  bench="${3:-$here/../build}/bench/$program"
  for tool in lua5.4 php python3; do
    command -v "$tool" > /dev/null || { echo "$name: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
  done
  [ -x "$bench" ] || { echo "$name: $bench is missing (make bench)" >&2; exit 1; }
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  # The PHP peers measure CPU time as the engine's benchmarks do;
  # measure() prints "name microseconds-per-run", the line peers_report reads.
  cat > "$work/cpu_ns.php" <<'PHP'
<?php
function cpu_ns() {
  $usage = getrusage();
  return ($usage['ru_utime.tv_sec'] + $usage['ru_stime.tv_sec']) * 1e9
       + ($usage['ru_utime.tv_usec'] + $usage['ru_stime.tv_usec']) * 1e3;
}
function measure($name, $runs, $work) {
  $start = cpu_ns();
  for ($i = 0; $i < $runs; ++$i) { $work(); }
  printf("%s %.3f\n", $name, (cpu_ns() - $start) / $runs / 1e3);
}
PHP
}

# peers_pin <round>: sets $pinned to the command prefix that runs both sides
# of a round on one CPU. The CPUs of a virtual machine need not be alike (a
# neighbour busy on a shared core makes one up to half again slower), so each
# round compares its sides on the same CPU; rounds rotate over the CPUs this
# script may use.
peers_pin() {
  local cpus
  read -r -a cpus < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)))')
  pinned=(taskset -c "${cpus[$(( ($1 - 1) % ${#cpus[@]} ))]}")
}

# peers_rounds <rounds> [peers [benchmark options...]]: runs the command
# `peers` (by default peers_php) and the benchmark program with the options
# given (JSON in $work/ours.<round>.json) in turns, each round on one CPU
# (`peers` runs its own under "${pinned[@]}"), so that a loaded machine
# weighs on both alike.
peers_rounds() {
  local rounds=$1 peers=${2:-peers_php} round
  shift $(($# < 2 ? $# : 2))
  for round in $(seq "$rounds"); do
    peers_pin "$round"
    "$peers"
    "${pinned[@]}" "$bench" "$@" --benchmark_format=json --benchmark_out="$work/ours.$round.json" \
      --benchmark_out_format=json > /dev/null
  done
}

# peers_php: the PHP peer of most scripts, $work/peer.php, pinned (lines
# "name value", appended to $work/php).
peers_php() {
  "${pinned[@]}" php -d opcache.enable_cli=0 "$work/peer.php" >> "$work/php"
}

# peers_lua_and_php: $work/peer.lua (its lines appended to $work/lua), then
# peers_php, both pinned.
peers_lua_and_php() {
  "${pinned[@]}" lua5.4 "$work/peer.lua" >> "$work/lua"
  peers_php
}

# peers_report <rounds> <heading> [decimals]: for each benchmark of ours, the
# median and range of ours and of each PHP peer named alike (the same name,
# or the name, "/" and the peer's variant), the ratio of the medians and the
# spread of the per-round ratios.
peers_report() {
  python3 - "$work" "$1" "$2" "${3:-3}" <<'PY'
import json, statistics, sys
work, rounds, heading, decimals = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
php = {}
for line in open(f"{work}/php"):
    name, value = line.split()
    php.setdefault(name, []).append(float(value))
ours = {}
for round in range(1, rounds + 1):
    for run in json.load(open(f"{work}/ours.{round}.json"))["benchmarks"]:
        ours.setdefault(run["name"], []).append(run["cpu_time"])
width = max(len(name) for name in ours)
f = lambda value: f"{value:.{decimals}f}"
print(f"{rounds} rounds, {heading}")
for name, times in ours.items():
    for peer in (peer for peer in php if peer == name or peer.startswith(name + "/")):
        theirs = php[peer]
        variant = peer[len(name) + 1:]
        label = f"PHP {variant}" if variant else "PHP"
        ratios = [mine / other for mine, other in zip(times, theirs)]
        print(f"  {name:<{width}}  ours {f(statistics.median(times)):>10} ({f(min(times))}-{f(max(times))})"
              f"  {label} {f(statistics.median(theirs)):>10} ({f(min(theirs))}-{f(max(theirs))})"
              f"  ours/{label} {statistics.median(times) / statistics.median(theirs):5.2f}"
              f" (rounds {min(ratios):.2f}-{max(ratios):.2f})")
PY
}
