#!/usr/bin/env bash
# Set up, build and start the piano.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/build.sh"
exec "$root/build/src/app/quellwyn" "$@"
