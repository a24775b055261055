#!/usr/bin/env bash
# Installs what is missing, builds and starts Kolvaren logged on to the demo database: a SQLite
# file with the kv schema, the user "demo", the demo tables and the demo domains, made on the first
# run by scripts/demo-db.sh from the files of demo/ and brought up to them when they change. The demo
# password is generated then, printed once and kept (mode 0600) beside the database for the next runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=${BUILD_DIR:-$root/build}
if [[ ! -f "$build/app/kolvaren" ]]; then
  echo "Первая сборка программ: 10–25 минут на 4 ядрах (здесь ядер: $(nproc)); следующие запуски — секунды."
  echo "Ход сборки — в строке «Сборка: N% (готово из всего)»."
fi
# the build's progress in words a newcomer reads, instead of Ninja's bare counters
export NINJA_STATUS=${NINJA_STATUS:-"Сборка: %p (%f из %t) "}
# only the programs: tests and benchmarks are built by scripts/test.sh
"$root/scripts/build.sh" kolvaren kolvaren-updater
demo_dir=${KV_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/kolvaren-demo}
# made on the first run, brought up to the files of demo/ when they changed
"$root/scripts/demo-db.sh" "$build/app/kolvaren"
pass=$(cat "$demo_dir/demo.password")
cd "$demo_dir"
# the password goes by the environment, never into the process list
KV_PASSWORD="$pass" exec "$build/app/kolvaren" "USER:demo" "PASS:" "HOST:$demo_dir/demo.sqlite" "$@"
