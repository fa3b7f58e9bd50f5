#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Set up, build and run every test: unit and widget tests offscreen, then the end-to-end
# scripts that drive the real program under Xvfb and listen to its sound.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/build.sh" --tests
cd "$root/build"
ctest --output-on-failure --timeout 300 "$@"
