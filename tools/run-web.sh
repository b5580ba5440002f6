#!/usr/bin/env bash
# Builds the page (tools/build-web.sh) and serves it on 127.0.0.1.
#   tools/run-web.sh [--port N]    (default 8080)
set -euo pipefail
cd "$(dirname "$0")/.."
port=8080
while [ $# -gt 0 ]; do
  case $1 in
    --port) [ $# -ge 2 ] || { echo "run-web.sh: --port needs a number" >&2; exit 2; }; port=$2; shift 2 ;;
    *) echo "usage: tools/run-web.sh [--port N]" >&2; exit 2 ;;
  esac
done
case $port in ''|*[!0-9]*) echo "run-web.sh: --port takes a number, not '$port'" >&2; exit 2 ;; esac
tools/build-web.sh build-web/site
echo "mapwalk: http://127.0.0.1:$port/  the examples: http://127.0.0.1:$port/examples/"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
