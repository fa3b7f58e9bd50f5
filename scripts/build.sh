#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing and builds everything into build/.
#   scripts/build.sh           for running: the tests are built only if GoogleTest is installed
#   scripts/build.sh --tests   for testing: installs the test tools too and builds the tests
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  "") "$root/scripts/install-deps.sh" ;;
  --tests) "$root/scripts/install-deps.sh" --tests ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac
# CMake insists on GoogleTest when the tests are on, and a machine set up only for playing has
# none; a developer's tree keeps its tests whichever script built it last.
tests=ON
for pkg in libgtest-dev libgmock-dev; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || tests=OFF
done
# QUELLWYN_WERROR=ON (CI sets it) makes every warning an error.
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELLWYN_TESTS="$tests" -DQUELLWYN_WERROR="${QUELLWYN_WERROR:-OFF}" >/dev/null
cmake --build "$root/build" -j "$(nproc)"
