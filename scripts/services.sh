#!/usr/bin/env bash
# Starts and stops the services the tests need.
#   scripts/services.sh start   -> prints the environment lines to export (KV_TEST_...)
#   scripts/services.sh stop    (reads KV_TEST_PG_DIR from the environment start printed)
# The PostgreSQL cluster is a throw-away one: a data folder under /tmp, 127.0.0.1 only, a random
# free port, a superuser with a random password. Everything but the KEY=VALUE lines goes to stderr.
set -euo pipefail

pg_bin() {
  local d
  for d in /usr/lib/postgresql/15/bin $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -r); do
    [ -x "$d/initdb" ] && { echo "$d"; return; }
  done
  command -v initdb >/dev/null && { dirname "$(command -v initdb)"; return; }
  echo "services.sh: PostgreSQL server binaries (initdb) not found" >&2
  exit 1
}

# initdb and the server refuse to run as root: run them as the postgres user then.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

start_pg() {
  local bin dir user pass db port ok=0
  bin=$(pg_bin)
  dir=$(mktemp -d /tmp/kv-test-pg.XXXXXX)
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  chmod 700 "$dir"
  user=kvtest
  db=kvtest
  pass=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  printf '%s\n' "$pass" > "$dir/pwfile"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/pwfile"
  as_owner "$bin/initdb" -D "$dir/data" -U "$user" --pwfile="$dir/pwfile" --auth=scram-sha-256 \
    -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 </dev/null \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  rm -f "$dir/pwfile"
  for _ in $(seq 1 20); do
    port=$(( 20000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 40000 ))
    if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
         -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c max_connections=200 -c fsync=off" \
         start >/dev/null 2>&1 </dev/null; then
      ok=1; break
    fi
  done
  [ "$ok" -eq 1 ] || { echo "services.sh: PostgreSQL did not start" >&2; cat "$dir/server.log" >&2; exit 1; }
  PGPASSWORD="$pass" "$bin/psql" -h 127.0.0.1 -p "$port" -U "$user" -d postgres -v ON_ERROR_STOP=1 -q \
    -c "create database $db" >&2 </dev/null
  echo "KV_TEST_PG_DIR=$dir"
  echo "KV_TEST_PG_HOST=127.0.0.1"
  echo "KV_TEST_PG_PORT=$port"
  echo "KV_TEST_PG_USER=$user"
  echo "KV_TEST_PG_PASSWORD=$pass"
  echo "KV_TEST_PG_DB=$db"
}

stop_pg() {
  local dir=${KV_TEST_PG_DIR:-}
  case "$dir" in /tmp/kv-test-pg.*) ;; *) return 0 ;; esac
  [ -d "$dir" ] || return 0
  if [ -d "$dir/data" ]; then
    as_owner "$(pg_bin)/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 </dev/null || true
  fi
  rm -rf "$dir"
}

case "${1:-}" in
  start) start_pg ;;
  stop) stop_pg ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
