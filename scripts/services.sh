#!/usr/bin/env bash
# Starts and stops the services the tests need.
#   scripts/services.sh start   -> prints the environment lines to export (KV_TEST_...)
#   scripts/services.sh stop
set -euo pipefail
case "${1:-}" in
  start) ;;
  stop) ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
