#!/usr/bin/env bash
# Makes the demo database of scripts/run.sh, or brings one made earlier up to the files of demo/:
# a SQLite file with the kv schema, the user "demo", the demo tables and the two demo domains, filled
# by the program's batch mode. The demo password is generated on the first run, printed once and kept
# (mode 0600) beside the database. When the files of demo/ change (a newer checkout), the next run loads
# them again: tables the file lacks are added, rows already there stay, and the demo tasks are replaced by
# their new versions; the database as it was is kept in a dated folder "before-…" beside it.
# "demo.filled" keeps the fingerprint of the files last loaded.
# Usage: scripts/demo-db.sh PATH_TO_KOLVAREN   (KV_DEMO_DIR: the folder, ~/.local/share/kolvaren-demo)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kolvaren=${1:?"usage: $0 PATH_TO_KOLVAREN"}
demo_dir=${KV_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/kolvaren-demo}
db="$demo_dir/demo.sqlite"
pass_file="$demo_dir/demo.password"
filled="$demo_dir/demo.filled"
mkdir -p "$demo_dir"
chmod 700 "$demo_dir"
if [[ ! -s "$pass_file" ]]; then
  (umask 077 && head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$pass_file")
  chmod 600 "$pass_file"
  rm -f "$db" "$demo_dir/demo.kv.sqlite" "$filled"
  echo "Демо-база: $db"
  echo "Пользователь: demo"
  echo "Пароль: $(cat "$pass_file") (хранится в $pass_file)"
fi
files=("$root/demo/demo_tables.sqlite.sql" "$root/demo/demo.dkvn" "$root/demo/features.dkvn")
stamp=$(cat "${files[@]}" | sha256sum | cut -d' ' -f1)
[[ -f "$filled" && "$(cat "$filled")" == "$stamp" ]] && exit 0
new_db=0
[[ -s "$db" ]] || new_db=1
cd "$demo_dir"
# the reload replaces the demo tasks: whatever the user changed in them stays in a copy of the database as
# it was, made through SQLite's online backup so a program still using the file cannot tear it
if (( ! new_db )); then
  kept="$demo_dir/before-$(date +%Y%m%d-%H%M%S)"
  (umask 077 && mkdir -p "$kept")
  python3 - "$kept" "$db" "$demo_dir/demo.kv.sqlite" <<'PY'
import os, sqlite3, sys
for src in sys.argv[2:]:
    if os.path.exists(src):
        s, d = sqlite3.connect(src), sqlite3.connect(os.path.join(sys.argv[1], os.path.basename(src)))
        s.backup(d)
        d.close()
        s.close()
PY
fi
# the first log-on to a new file creates the kv schema with the user as its administrator; the same
# batch run adds the demo tables and loads the demo domains (a domain already there gets the file's
# tasks). The script is copied so that its error log lands here, not in the source tree.
cp "$root/demo/demo_tables.sqlite.sql" "$demo_dir/demo_tables.sql"
if ! KV_PASSWORD="$(cat "$pass_file")" "$kolvaren" "USER:demo" "PASS:" "HOST:$db" \
    "RUN_SCRIPT:$demo_dir/demo_tables.sql" "LOAD_FILE:$root/demo/demo.dkvn;$root/demo/features.dkvn"; then
  if (( new_db )); then
    echo "Демо-база не заполнена: см. сообщения выше" >&2
    rm -f "$db" "$demo_dir/demo.kv.sqlite" "$db-wal" "$db-shm" \
      "$demo_dir/demo.kv.sqlite-wal" "$demo_dir/demo.kv.sqlite-shm"
  else
    echo "Демо-база не обновлена: см. сообщения выше" >&2
  fi
  exit 1
fi
echo "$stamp" > "$filled"
if (( new_db )); then
  echo "Демо-база заполнена: таблицы demo_* и области «Демонстрация» и «Возможности»"
else
  echo "Демо-база обновлена: задачи областей «Демонстрация» и «Возможности» заменены новыми из demo/"
  echo "Прежняя демо-база сохранена в $kept"
fi
