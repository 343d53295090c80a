#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests.
#
#   pg_cluster.sh start STATE_DIR   prints the port; leaves "port" and "cluster" in STATE_DIR
#   pg_cluster.sh stop STATE_DIR    stops that cluster and removes it and STATE_DIR
#
# The cluster lives in a fresh directory under /tmp, listens on 127.0.0.1 at a
# free port (and on a socket in its directory), lets "postgres" in without a
# password, and runs with fsync off: its data is worth nothing. initdb refuses
# to run as root, so as root the server runs as the system user postgres.
# A cluster an earlier run left in STATE_DIR is stopped first.
set -euo pipefail

command=${1:?usage: pg_cluster.sh start|stop STATE_DIR}
state=${2:?usage: pg_cluster.sh start|stop STATE_DIR}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bin" ] || { echo "pg_cluster: no PostgreSQL server installed (scripts/install-deps.sh)" >&2; exit 1; }

as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  if [ -f "$state/cluster" ]; then
    cluster=$(cat "$state/cluster")
    if [ -d "$cluster/data" ]; then
      as_server "$bin/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    case "$cluster" in /tmp/kestro-pg-*) rm -rf "$cluster" ;; esac
  fi
  rm -rf "$state"
}

port_is_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start() {
  stop
  mkdir -p "$state"
  cluster=$(mktemp -d /tmp/kestro-pg-XXXXXX)
  echo "$cluster" > "$state/cluster"
  chmod 0755 "$cluster"
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$cluster"; fi
  as_server "$bin/initdb" -D "$cluster/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 -N \
    >"$cluster/initdb.log" 2>&1 || { cat "$cluster/initdb.log" >&2; exit 1; }
  settings="-c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  settings+=" -c deadlock_timeout=200ms"
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    port_is_free "$port" || continue
    if as_server "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 30 \
         -o "-p $port -k $cluster $settings" \
         start >/dev/null 2>&1; then
      echo "$port" > "$state/port"
      echo "$port"
      return 0
    fi
  done
  echo "pg_cluster: the server did not start:" >&2
  cat "$cluster/server.log" >&2 || true
  exit 1
}

case "$command" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: pg_cluster.sh start|stop STATE_DIR" >&2; exit 2 ;;
esac
