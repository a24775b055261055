#!/usr/bin/env bash
# A user of a PostgreSQL database prepared by scripts/pg-prepare.sh: makes the log-on role (when
# missing), sets its password and gives it exactly the program's roles of its kind:
#   user    opens the tasks of the domains he has a right on (kv_user_role)
#   modify  also designs tasks (kv_modify_role)
#   admin   also gives rights, stores builds and creates the company's tables in the schema app,
#           which the program's users read and write at once (kv_admin_role)
# Running it again with another kind changes the user's roles to that kind.
#
#   scripts/pg-user.sh postgresql://HOST[:PORT]/DATABASE NAME user|modify|admin
#
# It connects as pg-prepare.sh does (PGUSER, PGPASSWORD or ~/.pgpass). The user's password comes from
# KV_PG_USER_PASSWORD, or is asked when that is not set.
set -euo pipefail
. "$(dirname "$(readlink -f "$0")")/pg-lib.sh"

usage() { echo "usage: $0 postgresql://HOST[:PORT]/DATABASE NAME user|modify|admin" >&2; exit 2; }
[ $# -eq 3 ] || usage
name=${2,,} # the program logs on with the name in lower case, as the server folds plain names
pg_address "$1"
pg_name "$name"
case $3 in user | modify | admin) ;; *) usage ;; esac
pg_need_psql
pg_password "$name" KV_PG_USER_PASSWORD
pg_user "$name" "$3"
echo "pg-user: $name logs on to $1 as $3" >&2
