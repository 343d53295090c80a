#!/usr/bin/env bash
# The demo of `make run`: Kestro takes every file dropped into its inbox and
# delivers it to the engine instance "demo" that it runs inside itself, whose
# page stores the file in a SQLite database; a private apache2 with
# mod_strovane serves the same application and database to a browser as the
# instance "demo-web", where the files are listed (two processes that serve
# one instance hand it over, and the older one stops serving it). Prints the
# inbox and the address of the list, then runs until Ctrl+C (SIGINT), SIGTERM
# or SIGHUP, which stop Kestro and apache2 before the script ends.
#
#   scripts/run-demo.sh [build directory]
#
# All the demo keeps lies in <build>/demo, or in KESTRO_DEMO_DIR: the
# configuration written from examples/ at every start (registry, ODBC data
# source, httpd), a copy of the application, the database (made at the first
# start and kept), the inbox and its dated folders, and the logs.
# KESTRO_DEMO_INSTANCE names Kestro's engine instance instead of "demo" (and
# apache2's after it, with "-web"): engines of one name on one machine hand
# over to each other, so demos that run side by side (tests) take names of
# their own.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
demo=${KESTRO_DEMO_DIR:-$build/demo}
instance=${KESTRO_DEMO_INSTANCE:-demo}
web_instance=$instance-web
service_key='HKEY_LOCAL_MACHINE\SOFTWARE\Tuvik Software\Kestro'
# Generous: the first request of a fresh engine waits for its start, which a
# loaded machine makes slow.
start_limit_seconds=180

kestro=$build/service/kestro
kestro_reg=$build/service/kestro-reg
cli=$build/engine/cli/strovane-cli
module=$build/engine/httpd/served/mod_strovane.so
for program in "$kestro" "$kestro_reg" "$cli" "$module"; do
  [ -e "$program" ] || { echo "$program is missing: 'make run' builds it" >&2; exit 1; }
done
case $demo in
  /*) ;;
  *) demo=$PWD/$demo ;;
esac
# The directory goes into .reg strings, sed replacements and a "move" pattern.
if [[ $demo == *[\"\\\|\&%]* ]]; then
  echo "the demo's directory may not hold any of \" \\ | & %: $demo" >&2
  exit 1
fi
if ! [[ $instance =~ ^[A-Za-z0-9_-]+$ ]]; then
  echo "an instance name is letters, digits, \"_\" and \"-\": $instance" >&2
  exit 1
fi

# As root, apache2's children run as www-data: it gets the directories the
# engine writes (its logs, the database's), and files made there by Kestro's
# engine, which runs as root, take that group and stay writable to it.
server_account=$(id -un)
umask 002
mkdir -p "$demo"/{in,done,logs/kestro,logs/apache2,db,odbc,httpd}
if [ "$(id -u)" -eq 0 ]; then
  server_account=www-data
  chgrp "$server_account" "$demo/logs/apache2" "$demo/db"
  chmod 2775 "$demo/logs/apache2" "$demo/db"
fi
as_server() {
  if [ "$server_account" = "$(id -un)" ]; then "$@"; else runuser -u "$server_account" -- "$@"; fi
}

# The application, copied beside its database, where the server's account
# reads it wherever the checkout lies.
rm -rf "$demo/app"
cp -r "$root/examples/demo-app" "$demo/app"
sed -e "s|@DEMO_DIR@|$demo|g" -e "s|@APP_DIR@|$demo/app|g" \
  -e "s|\\\\Strovane\\\\demo\\([]\\\\]\\)|\\\\Strovane\\\\$instance\\1|" \
  -e "s|\\\\Strovane\\\\demo-web\\([]\\\\]\\)|\\\\Strovane\\\\$web_instance\\1|" \
  -e "s|internal://demo/|internal://$instance/|" \
  "$root/examples/registry.reg" > "$demo/registry.reg"
export KESTRO_REGISTRY_CONFIG="$demo/registry.reg" KESTRO_REGISTRY_STATE="$demo/state.reg"

# The data source "kestro-demo": the database file, which the SQLite driver
# makes at the first connection; isql then makes the tables that are missing.
drivers=(/usr/lib/*/odbc/libsqlite3odbc.so)
driver=${drivers[0]}
[ -e "$driver" ] || { echo "the SQLite ODBC driver is missing (scripts/install-deps.sh)" >&2; exit 1; }
printf '[SQLite3]\nDriver=%s\n' "$driver" > "$demo/odbc/odbcinst.ini"
# A writer waits up to 10 s for the other process's transaction.
printf '[kestro-demo]\nDriver=SQLite3\nDatabase=%s\nTimeout=10000\n' "$demo/db/demo.db" > "$demo/odbc/odbc.ini"
export ODBCSYSINI="$demo/odbc" ODBCINI="$demo/odbc/odbc.ini"
# isql takes one statement per line and reports failures only in its output.
if ! grep -v -e '^--' -e '^[[:space:]]*$' "$root/examples/demo-tables.sql" | isql -b kestro-demo > "$demo/db/isql.log" 2>&1 ||
  grep -q 'ERROR' "$demo/db/isql.log"; then
  echo "cannot make the demo's tables:" >&2
  cat "$demo/db/isql.log" >&2
  exit 1
fi
# SQLite makes its files without write access for the group, whatever the
# umask; its journals then take the database's mode.
chmod g+w "$demo/db/demo.db"

# Each instance as the account that will start it: Kestro's as this one,
# apache2's as the server's.
if ! "$cli" settings --strict "$instance" > "$demo/settings.txt" 2>&1; then
  echo "the engine instance $instance cannot start:" >&2
  cat "$demo/settings.txt" >&2
  exit 1
fi
if ! as_server "$cli" settings --strict "$web_instance" > "$demo/settings-web.txt" 2>&1; then
  echo "the engine instance $web_instance cannot start as $server_account:" >&2
  cat "$demo/settings-web.txt" >&2
  if [ "$server_account" != "$(id -un)" ]; then
    echo "(apache2's children run as $server_account, which must be able to reach $demo)" >&2
  fi
  exit 1
fi

kestro_pid=
httpd_pid=
stop() {
  trap '' INT TERM HUP  # a second Ctrl+C does not cut the stop short
  if [ -n "$kestro_pid" ]; then
    kill -INT "$kestro_pid" 2>/dev/null || true
    wait "$kestro_pid" 2>/dev/null || true
    kestro_pid=
  fi
  if [ -n "$httpd_pid" ]; then
    kill -TERM "$httpd_pid" 2>/dev/null || true
    wait "$httpd_pid" 2>/dev/null || true
    httpd_pid=
  fi
}
trap stop EXIT
trap 'echo; echo "Stopping Kestro and apache2"; stop; exit 130' INT
trap 'stop; exit 143' TERM
trap 'stop; exit 129' HUP

# Runs a check every 0.2 s until it holds; false once the program of pid $1
# has ended or the start limit has passed.
await() {
  local pid=$1 deadline=$((SECONDS + start_limit_seconds))
  shift
  until "$@"; do
    if ! kill -0 "$pid" 2>/dev/null || (( SECONDS >= deadline )); then return 1; fi
    sleep 0.2
  done
}

# The private httpd: one child (the engine runs once per process), on a free
# port of 127.0.0.1, the whole address space handed to the instance.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
modules=$(apxs -q LIBEXECDIR)
apache2=$(command -v apache2 || echo /usr/sbin/apache2)
# The module of a sanitizer build needs its runtime, and the C++ runtime
# after it, loaded first into httpd, which is not instrumented.
httpd_env=()
runtime=$(ldd "$module" | awk '$1 ~ /^lib(asan|tsan)\.so/ && !found { print $3; found = 1 }')
[ -n "$runtime" ] || runtime=$(ldd "$module" | awk '$1 ~ /^libubsan\.so/ && !found { print $3; found = 1 }')
if [ -n "$runtime" ]; then
  cxx_runtime=$(ldd "$module" | awk '$1 ~ /^libstdc\+\+\.so/ && !found { print $3; found = 1 }')
  httpd_env=(env "LD_PRELOAD=$runtime $cxx_runtime" ASAN_OPTIONS=detect_leaks=0)
fi
{
  echo "ServerRoot \"$demo/httpd\""
  echo "Listen 127.0.0.1:$port"
  echo "ServerName 127.0.0.1"
  echo "PidFile \"$demo/httpd/httpd.pid\""
  echo "DefaultRuntimeDir \"$demo/httpd\""
  echo "ErrorLog \"$demo/httpd/error.log\""
  echo "LogLevel warn"
  echo "LoadModule mpm_event_module $modules/mod_mpm_event.so"
  echo "LoadModule authz_core_module $modules/mod_authz_core.so"
  echo "LoadModule reqtimeout_module $modules/mod_reqtimeout.so"
  echo "LoadModule strovane_module \"$module\""
  if [ "$server_account" != "$(id -un)" ]; then
    echo "User $server_account"
    echo "Group $server_account"
  fi
  printf '%s\n' "ServerLimit 1" "StartServers 1" "ThreadsPerChild 25" "ThreadLimit 25" "MaxRequestWorkers 25" \
    "MinSpareThreads 1" "MaxSpareThreads 25" "RequestReadTimeout header=20-40,MinRate=500 body=20,MinRate=500"
  echo "StrovaneInstance $web_instance"
  printf '%s\n' "<Location />" "  SetHandler strovane" "  Require all granted" "</Location>"
} > "$demo/httpd/httpd.conf"
"${httpd_env[@]}" "$apache2" -t -f "$demo/httpd/httpd.conf" > "$demo/httpd/check.log" 2>&1 || { cat "$demo/httpd/check.log" >&2; exit 1; }
rm -f "$demo/httpd/httpd.pid"
# Sessions of their own: the terminal's Ctrl+C reaches this script alone,
# which then stops Kestro before apache2 (and apache2 signals no group of ours).
setsid "${httpd_env[@]}" "$apache2" -f "$demo/httpd/httpd.conf" -DFOREGROUND > "$demo/httpd/stderr.log" 2>&1 &
httpd_pid=$!
list_url=http://127.0.0.1:$port/public/
status=000
answered() {
  status=$(curl -s -o "$demo/httpd/first-answer.html" -w '%{http_code}' --max-time 60 "$list_url" || true)
  [ "$status" != 000 ]
}
if ! await "$httpd_pid" answered || [ "$status" != 200 ]; then
  echo "apache2 does not serve the list ($list_url answers $status):" >&2
  cat "$demo/httpd/error.log" "$demo/httpd/stderr.log" "$demo/httpd/first-answer.html" >&2 2>/dev/null || true
  exit 1
fi

# Kestro, in the console: its log lines follow on this terminal.
log_start=$(stat -c %s "$demo/kestro.log" 2>/dev/null || echo 0)
setsid "$kestro" interactive Kestro &
kestro_pid=$!
started="Strovane engine of application '$instance' started"
kestro_started() { [[ $(tail -c +$((log_start + 1)) "$demo/kestro.log" 2>/dev/null) == *"$started"* ]]; }
if ! await "$kestro_pid" kestro_started; then
  echo "Kestro did not start its engine (log: $demo/kestro.log)" >&2
  exit 1
fi

inbox=$("$kestro_reg" get "$service_key\\Inbox" directory)
echo
echo "Kestro collects the files dropped into its inbox and apache2 shows them."
echo "Inbox: $inbox"
echo "List:  $list_url"
echo "Each file goes to the demo's database and then into $demo/done/<year>/<month>."
echo "Ctrl+C stops Kestro and apache2."
echo

# Until Ctrl+C, or until one of the two ends by itself.
set +e
wait -n "$kestro_pid" "$httpd_pid"
ended=$?
set -e
echo "Kestro or apache2 ended by itself (status $ended); see $demo/kestro.log and $demo/httpd/error.log" >&2
exit 1
