#!/usr/bin/env bash
# Prepares a PostgreSQL database for Kolvaren: the database (when missing), the kv schema with its
# roles and password key from db/postgresql/kv_schema.sql, the schema app for the company's own
# tables from db/postgresql/app_schema.sql, connections for the kv roles alone, and the first
# administrator. Running it again changes
# nothing that is there (the administrator's password is set anew).
#
#   scripts/pg-prepare.sh postgresql://HOST[:PORT]/DATABASE ADMIN_NAME
#
# It connects as a superuser of the server (PGUSER, PGPASSWORD or ~/.pgpass, as psql does): the
# schema app belongs to kv_admin_role and the administrators' default privileges are set for them.
# The administrator's password comes from KV_PG_ADMIN_PASSWORD, or is asked when that is not set.
# Further users: scripts/pg-user.sh.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd) # the repository, also when called through a link
. "$root/scripts/pg-lib.sh"

usage() { echo "usage: $0 postgresql://HOST[:PORT]/DATABASE ADMIN_NAME" >&2; exit 2; }
[ $# -eq 2 ] || usage
url=$1
admin=${2,,} # the program logs on with the name in lower case, as the server folds plain names
pg_address "$url"
pg_name "$admin"
pg_need_psql
pg_password "$admin" KV_PG_ADMIN_PASSWORD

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

# 2. the kv schema, its roles and its password key; the schema of the company's tables
run_psql -d "$db" -f "$root/db/postgresql/kv_schema.sql"
run_psql -d "$db" -f "$root/db/postgresql/app_schema.sql"
# only the program's roles (and superusers) connect: a role outside them can take no lock of the
# program, nor read what the schema shows to every connected role
run_psql -d "$db" -v db="$db" <<'SQL'
select format('revoke connect on database %I from public', :'db') \gexec
select format('grant connect on database %I to kv_user_role, kv_modify_role, kv_admin_role', :'db') \gexec
SQL

# 3. the first administrator
pg_user "$admin" admin
echo "pg-prepare: $url is ready; log on as $admin" >&2
