#!/usr/bin/env bash
# A throwaway OpenLDAP server (slapd) for the tests.
#
#   slapd_server.sh start STATE_DIR LDIF   prints the port; the server's files stay in STATE_DIR
#   slapd_server.sh stop STATE_DIR         stops that server and removes STATE_DIR
#
# The server listens on 127.0.0.1 at a free port, holds the suffix
# dc=example,dc=org filled from LDIF (the core, cosine and inetOrgPerson
# schemas), lets everyone read and "cn=admin,dc=example,dc=org" (password
# "secret") write. A server an earlier run left in STATE_DIR is stopped first.
set -euo pipefail

command=${1:?usage: slapd_server.sh start STATE_DIR LDIF | stop STATE_DIR}
state=${2:?usage: slapd_server.sh start STATE_DIR LDIF | stop STATE_DIR}
slapd=/usr/sbin/slapd
[ -x "$slapd" ] || { echo "slapd_server: slapd is not installed (scripts/install-deps.sh)" >&2; exit 1; }

stop() {
  if [ -f "$state/slapd.pid" ]; then
    pid=$(cat "$state/slapd.pid")
    if kill "$pid" 2>/dev/null; then
      for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
  fi
  rm -rf "$state"
}

port_is_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

answers() {
  ldapsearch -x -LLL -H "ldap://127.0.0.1:$1/" -s base -b "" "(objectClass=*)" namingContexts >/dev/null 2>&1
}

start() {
  ldif=${3:?usage: slapd_server.sh start STATE_DIR LDIF}
  stop
  mkdir -p "$state/db"
  cat > "$state/slapd.conf" <<CONF
include /etc/ldap/schema/core.schema
include /etc/ldap/schema/cosine.schema
include /etc/ldap/schema/inetorgperson.schema
modulepath /usr/lib/ldap
moduleload back_mdb
pidfile $state/slapd.pid
argsfile $state/slapd.args
database mdb
suffix "dc=example,dc=org"
rootdn "cn=admin,dc=example,dc=org"
rootpw secret
directory $state/db
maxsize 16777216
CONF
  /usr/sbin/slapadd -q -f "$state/slapd.conf" -l "$ldif" >"$state/slapadd.log" 2>&1 ||
    { cat "$state/slapadd.log" >&2; exit 1; }
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    port_is_free "$port" || continue
    "$slapd" -f "$state/slapd.conf" -h "ldap://127.0.0.1:$port/" -s 0 >"$state/slapd.log" 2>&1 || continue
    for _ in $(seq 1 300); do
      if answers "$port"; then
        echo "$port" > "$state/port"
        echo "$port"
        return 0
      fi
      [ -f "$state/slapd.pid" ] && ! kill -0 "$(cat "$state/slapd.pid")" 2>/dev/null && break
      sleep 0.1
    done
    stop_pid=$(cat "$state/slapd.pid" 2>/dev/null || true)
    [ -n "$stop_pid" ] && kill "$stop_pid" 2>/dev/null || true
  done
  echo "slapd_server: the server did not start:" >&2
  cat "$state/slapd.log" >&2 || true
  exit 1
}

case "$command" in
  start) start "$@" ;;
  stop) stop ;;
  *) echo "usage: slapd_server.sh start STATE_DIR LDIF | stop STATE_DIR" >&2; exit 2 ;;
esac
