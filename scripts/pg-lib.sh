# Shared by scripts/pg-prepare.sh and scripts/pg-user.sh (sourced, not run): the database address,
# psql, passwords and the program's users.

# pg_address URL: sets host, port and db, or ends the script with the usage text
pg_address() {
  local re='^postgresql://([^/:]+)(:([0-9]+))?/([A-Za-z_][A-Za-z0-9_]*)$'
  [[ $1 =~ $re ]] || { echo "$(basename "$0"): not a database address: $1" >&2; usage; }
  host=${BASH_REMATCH[1]}
  port=${BASH_REMATCH[3]:-5432}
  db=${BASH_REMATCH[4]}
}

# pg_name NAME: a role name goes to SQL only as a plain identifier
pg_name() {
  [[ $1 =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || { echo "$(basename "$0"): a user's name must be a plain identifier: $1" >&2; exit 2; }
}

pg_need_psql() {
  command -v psql >/dev/null || { echo "$(basename "$0"): psql not found (Debian package postgresql-client)" >&2; exit 1; }
}

run_psql() { PGOPTIONS="${PGOPTIONS:-} -c client_min_messages=warning" psql -h "$host" -p "$port" -X -q -v ON_ERROR_STOP=1 "$@"; }

# pg_password NAME VARIABLE: sets pass from the environment variable VARIABLE, or asks twice on the terminal
pg_password() {
  if [ -n "${!2:-}" ]; then
    pass=${!2}
  else
    local again
    read -r -s -p "Пароль $1: " pass </dev/tty; echo >&2
    read -r -s -p "Повторите пароль: " again </dev/tty; echo >&2
    [ "$pass" = "$again" ] || { echo "$(basename "$0"): the passwords differ" >&2; exit 1; }
  fi
  [ -n "$pass" ] || { echo "$(basename "$0"): $1 needs a password" >&2; exit 1; }
}

# pg_user NAME KIND: a log-on role with the password in pass and exactly the program's roles of its kind
# (user: kv_user_role; modify: also kv_modify_role; admin: all three). An administrator's tables in
# the schema app are granted to the program's users as he creates them (default privileges of his
# role). Every value goes as a quoted literal, the password through the environment of psql only
# (never on a command line).
pg_user() {
  local kind=$2 roles
  case $kind in
    user) roles='kv_user_role' ;;
    modify) roles='kv_user_role,kv_modify_role' ;;
    admin) roles='kv_user_role,kv_modify_role,kv_admin_role' ;;
    *) echo "$(basename "$0"): the kind is user, modify or admin, not $kind" >&2; exit 2 ;;
  esac
  KV_PREPARE_PASS=$pass run_psql -d "$db" -v name="$1" -v roles="$roles" <<'SQL'
\getenv pass KV_PREPARE_PASS
select format('create role %I login', :'name') where not exists (select from pg_roles where rolname = :'name') \gexec
select format('alter role %I login password %L', :'name', :'pass') \gexec
select format('grant %I to %I', r, :'name') from unnest(string_to_array(:'roles', ',')) r \gexec
select format('revoke %I from %I', r, :'name')
  from unnest(array['kv_user_role', 'kv_modify_role', 'kv_admin_role']) r
 where r <> all (string_to_array(:'roles', ','))
   and exists (select from pg_auth_members m where m.roleid = r::regrole and m.member = :'name'::regrole) \gexec
select format('alter default privileges for role %I in schema app grant select, insert, update, delete on tables to kv_user_role, kv_modify_role, kv_admin_role', :'name'),
       format('alter default privileges for role %I in schema app grant usage, select on sequences to kv_user_role, kv_modify_role, kv_admin_role', :'name')
 where 'kv_admin_role' = any (string_to_array(:'roles', ',')) \gexec
SQL
}
