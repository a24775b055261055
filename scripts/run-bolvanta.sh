#!/usr/bin/env bash
# Installs what is missing, builds and starts Bolvanta on a demo weighing database (SQLite) with a
# simulated transducer (scripts/transducer_peer.py) on a pseudo-terminal. The demo keeps its own
# settings file, database and generated password (mode 0600) in ~/.local/share/bolvanta-demo.
#   scripts/run-bolvanta.sh [--type N] [--weight T]   (transducer type, settled weight in tonnes)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
type=2
weight=24.5
while [[ $# -gt 0 ]]; do
  case "$1" in
    --type) type=$2; shift 2 ;;
    --weight) weight=$2; shift 2 ;;
    *) echo "usage: $0 [--type N] [--weight T]" >&2; exit 2 ;;
  esac
done
"$root/scripts/install-deps.sh"
build=${BUILD_DIR:-$root/build}
[[ -f "$build/weighing/bolvanta" ]] || echo "Первая сборка программы: несколько минут…"
"$root/scripts/build.sh" bolvanta
demo_dir=${BOLVANTA_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/bolvanta-demo}
mkdir -p "$demo_dir"
chmod 700 "$demo_dir"
pass_file="$demo_dir/demo.password"
if [[ ! -s "$pass_file" ]]; then
  (umask 077 && head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$pass_file")
  chmod 600 "$pass_file"
  rm -f "$demo_dir/demo.sqlite" "$demo_dir/demo.kv.sqlite"
  echo "Демо-база: $demo_dir/demo.sqlite, пользователь: scale, пароль в $pass_file"
fi

peer_out=$(mktemp)
/usr/bin/python3 "$root/scripts/transducer_peer.py" --type "$type" --weight "$weight" > "$peer_out" &
peer=$!
trap 'kill "$peer" 2>/dev/null || true; rm -f "$peer_out"' EXIT
for _ in $(seq 1 50); do
  [[ -s "$peer_out" ]] && break
  sleep 0.1
done
device=$(head -n1 "$peer_out")
[[ -n "$device" ]] || { echo "Имитатор преобразователя не запустился" >&2; exit 1; }
echo "Имитатор преобразователя типа $type на $device"
"$build/weighing/bolvanta" --settings "$demo_dir/Bolvanta.sqlite" --log "$demo_dir/ErrorConnectPribor.log" \
  --password-file "$pass_file" --database "$demo_dir/demo.sqlite" --user scale \
  --port-device "$device" --device-type "$type"
