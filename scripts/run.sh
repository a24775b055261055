#!/usr/bin/env bash
# Installs what is missing, builds and starts Kolvaren logged on to the demo database: a SQLite
# file with the kv schema and the user "demo", made on the first run. The demo password is
# generated then, printed once and kept (mode 0600) beside the database for the next runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
demo_dir=${KV_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/kolvaren-demo}
db="$demo_dir/demo.sqlite"
pass_file="$demo_dir/demo.password"
mkdir -p "$demo_dir"
chmod 700 "$demo_dir"
if [[ ! -s "$pass_file" ]]; then
  (umask 077 && head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$pass_file")
  chmod 600 "$pass_file"
  rm -f "$db" "$demo_dir/demo.kv.sqlite"
  echo "Демо-база: $db"
  echo "Пользователь: demo"
  echo "Пароль: $(cat "$pass_file") (хранится в $pass_file)"
fi
pass=$(cat "$pass_file")
# the first log-on to a new file creates the kv schema with the user as its administrator
cd "$demo_dir"
exec "$build/app/kolvaren" "USER:demo" "PASS:$pass" "HOST:$db" "$@"
