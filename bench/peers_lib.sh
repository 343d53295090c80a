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
  # The PHP peers measure CPU time as the engine's benchmarks do.
  cat > "$work/cpu_ns.php" <<'PHP'
<?php
function cpu_ns() {
  $usage = getrusage();
  return ($usage['ru_utime.tv_sec'] + $usage['ru_stime.tv_sec']) * 1e9
       + ($usage['ru_utime.tv_usec'] + $usage['ru_stime.tv_usec']) * 1e3;
}
PHP
}
