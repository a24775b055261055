#!/usr/bin/env bash
# Prepares a PostgreSQL database for Kolvaren: the database (when missing), the kv schema with its
# roles and password key from db/postgresql/kv_schema.sql, and the first administrator. Running it
# again changes nothing that is there (the administrator's password is set anew).
#
#   scripts/pg-prepare.sh postgresql://HOST[:PORT]/DATABASE ADMIN_NAME
#
# It connects as a server role that may create databases and roles (PGUSER, PGPASSWORD or
# ~/.pgpass, as psql does). The administrator's password comes from KV_PG_ADMIN_PASSWORD, or is
# asked when that is not set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { echo "usage: $0 postgresql://HOST[:PORT]/DATABASE ADMIN_NAME" >&2; exit 2; }
[ $# -eq 2 ] || usage
url=$1
admin=$2
re='^postgresql://([^/:]+)(:([0-9]+))?/([A-Za-z_][A-Za-z0-9_]*)$'
[[ $url =~ $re ]] || { echo "pg-prepare: not a database address: $url" >&2; usage; }
host=${BASH_REMATCH[1]}
port=${BASH_REMATCH[3]:-5432}
db=${BASH_REMATCH[4]}
[[ $admin =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || { echo "pg-prepare: the administrator's name must be a plain identifier" >&2; exit 2; }
command -v psql >/dev/null || { echo "pg-prepare: psql not found (Debian package postgresql-client)" >&2; exit 1; }

if [ -n "${KV_PG_ADMIN_PASSWORD:-}" ]; then
  pass=$KV_PG_ADMIN_PASSWORD
else
  read -r -s -p "Пароль администратора $admin: " pass </dev/tty; echo >&2
  read -r -s -p "Повторите пароль: " again </dev/tty; echo >&2
  [ "$pass" = "$again" ] || { echo "pg-prepare: the passwords differ" >&2; exit 1; }
fi
[ -n "$pass" ] || { echo "pg-prepare: the administrator needs a password" >&2; exit 1; }

run_psql() { psql -h "$host" -p "$port" -X -q -v ON_ERROR_STOP=1 "$@"; }

# 1. the database
exists=$(run_psql -d postgres -At -v db="$db" <<'SQL'
select count(*) from pg_database where datname = :'db';
SQL
)
if [ "$exists" = "0" ]; then
  run_psql -d postgres -v db="$db" <<'SQL'
select format('create database %I encoding %L template template0', :'db', 'UTF8') \gexec
SQL
  echo "pg-prepare: database $db created" >&2
fi

# 2. the kv schema, its roles and its password key
run_psql -d "$db" -f "$root/db/postgresql/kv_schema.sql"

# 3. the first administrator: a log-on role in the three kv roles; every value goes as a quoted
# literal, and the password through the environment of psql only (never on a command line)
KV_PREPARE_PASS=$pass run_psql -d "$db" -v admin="$admin" <<'SQL'
\getenv pass KV_PREPARE_PASS
select format('create role %I login', :'admin') where not exists (select from pg_roles where rolname = :'admin') \gexec
select format('alter role %I login password %L', :'admin', :'pass') \gexec
select format('grant kv_admin_role, kv_modify_role, kv_user_role to %I', :'admin') \gexec
SQL
echo "pg-prepare: $url is ready; log on as $admin" >&2
