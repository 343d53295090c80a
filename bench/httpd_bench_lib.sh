# What the httpd benchmarks (bench/httpd_*.sh, bench/page_peers.sh) share: a work directory, an
# engine instance of their own, Apache httpd configurations (mod_strovane
# under mpm_event with one child, or mod_php under prefork) with a static
# file and a PHP page, and the servers started and stopped. Sourced, not run.

# Makes the work directory ($work, with docs/static.html of 120 bytes and
# docs/hello.php), removed at exit with every server stopped; sets $modules,
# httpd's module directory.
httpd_begin() {
  for tool in apache2 apxs ab curl python3; do
    command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
  done
  modules=$(apxs -q LIBEXECDIR)
  work=$(mktemp -d "${TMPDIR:-/tmp}/kestro-httpd-bench-XXXXXX")
  httpd_pids=()
  trap httpd_end EXIT
  mkdir -p "$work/docs"
  # 120 bytes, a small page as httpd serves it from disk.
  printf '<html><head><title>static</title></head><body>%s</body></html>\n' \
    "$(printf 'x%.0s' {1..55})" > "$work/docs/static.html"
  printf '<?php echo "hello\\n";\n' > "$work/docs/hello.php"
}

httpd_end() {
  local pid
  for pid in "${httpd_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}

# The settings of the engine instance $instance: those of
# KESTRO_REGISTRY_CONFIG and KESTRO_REGISTRY_STATE when set, else an
# instance of the work directory's own (source and log directories there,
# no database), exported for the servers.
httpd_engine_instance() {
  instance=${STROVANE_INSTANCE:-bench}
  [ -n "${KESTRO_REGISTRY_CONFIG:-}" ] && return
  mkdir -p "$work/pages" "$work/logs"
  local key="[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\$instance"
  printf '%s\n' "Windows Registry Editor Version 5.00" "" "$key]" \
    "\"Source Directory\"=\"$work/pages\"" "\"Log Directory\"=\"$work/logs\"" "$key\\Database Contexts]" \
    > "$work/settings.reg"
  export KESTRO_REGISTRY_CONFIG="$work/settings.reg" KESTRO_REGISTRY_STATE="$work/state.reg"
}

# Writes the configuration $work/NAME.conf for mpm MPM ("event": one child of
# 16 threads, as mod_strovane runs; "prefork": 16 children) listening on a
# free port of 127.0.0.1 (set in $port), serving $work/docs, with the further
# configuration lines given.
httpd_config() {
  local name=$1 mpm=$2
  shift 2
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  {
    echo "ServerRoot \"$work\""
    echo "Listen 127.0.0.1:$port"
    echo "ServerName 127.0.0.1"
    echo "PidFile \"$work/$name.pid\""
    echo "DefaultRuntimeDir \"$work\""
    echo "ErrorLog \"$work/$name-error.log\""
    echo "DocumentRoot \"$work/docs\""
    # A small file mapped and unmapped per request costs a flush of every
    # processor's address cache in a threaded server, which on a virtual
    # machine outweighs all the rest of the static request: read it instead,
    # so that the static file stays the cheap baseline it is meant to be.
    echo "EnableMMAP Off"
    echo "LoadModule mpm_${mpm}_module $modules/mod_mpm_$mpm.so"
    echo "LoadModule authz_core_module $modules/mod_authz_core.so"
    echo "<Directory \"$work/docs\">"
    echo "  Require all granted"
    echo "</Directory>"
    if [ "$(id -u)" -eq 0 ]; then
      echo "User www-data"
      echo "Group www-data"
    fi
    if [ "$mpm" = event ]; then
      printf '%s\n' "ServerLimit 1" "StartServers 1" "ThreadsPerChild 16" "MaxRequestWorkers 16" \
        "MinSpareThreads 1" "MaxSpareThreads 16"
    else
      printf '%s\n' "ServerLimit 16" "StartServers 16" "MinSpareServers 16" "MaxSpareServers 16" \
        "MaxRequestWorkers 16"
    fi
    printf '%s\n' "$@"
  } > "$work/$name.conf"
  [ "$(id -u)" -eq 0 ] && chown -R www-data:www-data "$work"
  local check
  check=$(apache2 -t -f "$work/$name.conf" 2>&1) || { echo "$check" >&2; exit 1; }
}

# The lines that hand /app to mod_strovane (the module given) serving $instance.
httpd_strovane_lines() {
  printf '%s\n' "LoadModule strovane_module \"$1\"" "StrovaneInstance $instance" \
    "<Location /app>" "  SetHandler strovane" "  Require all granted" "</Location>"
}

# The lines that load mod_php for the *.php files.
httpd_php_lines() {
  printf '%s\n' "LoadModule php_module $modules/libphp8.2.so" "<FilesMatch \"\\.php\$\">" \
    "  SetHandler application/x-httpd-php" "</FilesMatch>"
}

# Starts the server of $work/NAME.conf in the foreground and waits until it
# answers PATH; sets $httpd_pid. Further words go before apache2 (a
# profiler), which then runs as one process (-X). Exits when it does not
# start.
httpd_start() {
  local name=$1 path=$2
  shift 2
  local one_process=()
  [ $# -gt 0 ] && one_process=(-X)
  local port_of
  port_of=$(awk '/^Listen / { split($2, a, ":"); print a[2] }' "$work/$name.conf")
  # A session of its own: prefork signals its whole process group when it
  # stops, which would otherwise take this script with it.
  setsid "$@" apache2 -f "$work/$name.conf" -DFOREGROUND "${one_process[@]}" > "$work/$name.out" 2>&1 &
  httpd_pid=$!
  httpd_pids+=("$httpd_pid")
  local i status=000
  for (( i = 0; i < 1200; i++ )); do
    status=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port_of$path" || true)
    [ "$status" != 000 ] && break
    kill -0 "$httpd_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$status" = 000 ] || [ "$status" -ge 500 ]; then
    echo "$name: $path answers $status. The server's log:" >&2
    cat "$work/$name-error.log" "$work/$name.out" >&2
    exit 1
  fi
}

# Stops the server $httpd_pid and waits for it.
httpd_stop() {
  kill "$httpd_pid" 2>/dev/null || true
  wait "$httpd_pid" 2>/dev/null || true
}

# One ab run: "requests/s" of METHOD URL at concurrency C; exits when a
# request failed or the answer is not the expected status.
ab_rate() {
  local method=$1 url=$2 concurrency=$3 result failed
  result=$(ab -q -m "$method" -n "$requests" -c "$concurrency" "$url")
  failed=$(awk '/^Failed requests:/ { print $3 }' <<< "$result")
  if [ "${failed:-0}" != 0 ]; then
    echo "$method $url at concurrency $concurrency: $failed requests failed" >&2
    exit 1
  fi
  awk '/^Requests per second:/ { print $4 }' <<< "$result"
}

# The processor time (user and system, in clock ticks) that the server
# $httpd_pid and every process of its session have used so far.
server_cpu_ticks() {
  python3 - "$httpd_pid" <<'PY'
import os, sys
session, ticks = sys.argv[1], 0
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        continue  # ended meanwhile
    if fields[3] == session:
        ticks += int(fields[11]) + int(fields[12])
print(ticks)
PY
}

# "median lowest highest" of the numbers given.
spread() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    print m, v[1], v[NR] }'
}

declare -A rate  # "name concurrency" -> "median lowest highest" requests/s
declare -A cpu   # "name concurrency" -> "median lowest highest" server CPU µs per request

# Measures the pages NAME:METHOD:PATH:STATUS on the server of $port with
# $requests requests, $runs times at each of $concurrencies (default 1 and
# 16) into rate["NAME
# CONCURRENCY"] ("median lowest highest" requests/s), and the server's
# processor time per request into cpu[...] (it does not depend on what else
# runs on the machine the way the time per request does), the runs taken in
# turn so that a change of load meets every page alike.
measure() {
  local page name method path expected status concurrency run before after
  declare -A samples=() cpu_samples=()
  local tick_us=$((1000000 / $(getconf CLK_TCK)))
  for page in "$@"; do
    IFS=: read -r name method path expected <<< "$page"
    status=$(curl -s -o /dev/null -X "$method" -w '%{http_code}' "http://127.0.0.1:$port$path")
    if [ "$status" != "$expected" ]; then
      echo "$name: $method $path answers $status, not $expected" >&2
      exit 1
    fi
  done
  for concurrency in ${concurrencies:-1 16}; do
    for (( run = 0; run < runs; run++ )); do
      for page in "$@"; do
        IFS=: read -r name method path expected <<< "$page"
        before=$(server_cpu_ticks)
        samples["$name $concurrency"]+=" $(ab_rate "$method" "http://127.0.0.1:$port$path" "$concurrency")"
        after=$(server_cpu_ticks)
        cpu_samples["$name $concurrency"]+=" $(awk -v t=$((after - before)) -v u="$tick_us" -v n="$requests" \
          'BEGIN { printf "%.1f", t * u / n }')"
      done
    done
  done
  local key
  for key in "${!samples[@]}"; do
    # shellcheck disable=SC2086  # the samples are words
    rate[$key]=$(spread ${samples[$key]})
    # shellcheck disable=SC2086
    cpu[$key]=$(spread ${cpu_samples[$key]})
  done
}

# One template page through mod_strovane (mpm_event) and its PHP twin through
# mod_php (mpm_prefork) on the same apache2, each measured at $concurrencies
# (default 1 and 16), then a table of requests/s with their range and the
# engine/PHP ratio per concurrency. MODULE is mod_strovane's file; the paths
# are those the two servers answer 200 to.
#   compare_page_requests MODULE ENGINE_PATH PHP_PATH
compare_page_requests() {
  local module=$1 engine_path=$2 php_path=$3 lines name concurrency median low high
  mapfile -t lines < <(httpd_strovane_lines "$module")
  httpd_config engine event "${lines[@]}"
  httpd_start engine "$engine_path"
  measure "engine-page:GET:$engine_path:200"
  httpd_stop

  mapfile -t lines < <(httpd_php_lines)
  httpd_config php prefork "${lines[@]}"
  httpd_start php "$php_path"
  measure "php-page:GET:$php_path:200"
  httpd_stop

  echo "apache2 $(apache2 -v | sed -n 's/^Server version: //p'), $requests requests x $runs runs, load $(cut -d' ' -f1-3 /proc/loadavg)"
  for name in engine-page php-page; do
    printf '%-12s' "$name"
    for concurrency in ${concurrencies:-1 16}; do
      read -r median low high <<< "${rate[$name $concurrency]}"
      printf '  c=%s %10s req/s (%s-%s)' "$concurrency" "$median" "$low" "$high"
    done
    printf '\n'
  done
  for concurrency in ${concurrencies:-1 16}; do
    echo "c=$concurrency: engine/PHP requests/s $(awk -v a="${rate[engine-page $concurrency]%% *}" \
      -v b="${rate[php-page $concurrency]%% *}" 'BEGIN { printf "%.2f", a / b }')"
  done
}

# µs per request at concurrency 1 from requests/s.
micros() { awk -v r="$1" 'BEGIN { printf "%.1f", 1e6 / r }'; }
