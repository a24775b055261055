#!/usr/bin/env bash
# Installs what is missing, builds and starts Kolvaren logged on to the demo database: a SQLite
# file with the kv schema, the user "demo", the demo tables and the demo domain, made on the first
# run by the program's batch mode from the files of demo/. The demo password is generated then,
# printed once and kept (mode 0600) beside the database for the next runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=${BUILD_DIR:-$root/build}
[[ -f "$build/app/kolvaren" ]] || echo "Первая сборка программ: несколько минут…"
# only the programs: tests and benchmarks are built by scripts/test.sh
"$root/scripts/build.sh" kolvaren kolvaren-updater
demo_dir=${KV_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/kolvaren-demo}
db="$demo_dir/demo.sqlite"
pass_file="$demo_dir/demo.password"
mkdir -p "$demo_dir"
chmod 700 "$demo_dir"
if [[ ! -s "$pass_file" ]]; then
  (umask 077 && head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$pass_file")
  chmod 600 "$pass_file"
  rm -f "$db" "$demo_dir/demo.kv.sqlite" "$demo_dir/demo.filled"
  echo "Демо-база: $db"
  echo "Пользователь: demo"
  echo "Пароль: $(cat "$pass_file") (хранится в $pass_file)"
fi
pass=$(cat "$pass_file")
cd "$demo_dir"
if [[ ! -f "$demo_dir/demo.filled" ]]; then
  # the first log-on to a new file creates the kv schema with the user as its administrator; the
  # same batch run adds the demo tables and imports the demo domain (both leave a filled database
  # as it is). The script is copied so that its error log lands here, not in the source tree.
  new_db=0
  [[ -s "$db" ]] || new_db=1
  cp "$root/demo/demo_tables.sqlite.sql" "$demo_dir/demo_tables.sql"
  if ! KV_PASSWORD="$pass" "$build/app/kolvaren" "USER:demo" "PASS:" "HOST:$db" \
      "RUN_SCRIPT:$demo_dir/demo_tables.sql" "LOAD_FILE:$root/demo/demo.dkvn;$root/demo/features.dkvn"; then
    echo "Демо-база не заполнена: см. сообщения выше" >&2
    (( new_db )) && rm -f "$db" "$demo_dir/demo.kv.sqlite" "$db-wal" "$db-shm" \
      "$demo_dir/demo.kv.sqlite-wal" "$demo_dir/demo.kv.sqlite-shm"
    exit 1
  fi
  touch "$demo_dir/demo.filled"
  echo "Демо-база заполнена: таблицы demo_* и область «Демонстрация»"
fi
# the password goes by the environment, never into the process list
KV_PASSWORD="$pass" exec "$build/app/kolvaren" "USER:demo" "PASS:" "HOST:$db" "$@"
