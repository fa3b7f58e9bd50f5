# SPDX-License-Identifier: GPL-3.0-or-later
# What the sound benchmarks share, sourced once `root` names the source folder: the program and
# the WAV probe built in build/ (or named by QUELLWYN_BIN and WAV_PROBE), and the end-to-end
# scripts' private servers, display and work folder.
export QUELLWYN_BIN=${QUELLWYN_BIN:-$root/build/src/app/quellwyn}
export WAV_PROBE=${WAV_PROBE:-$root/build/tests/e2e/wav_probe}
for tool in "$QUELLWYN_BIN" "$WAV_PROBE"; do
  [ -x "$tool" ] || { echo "missing $tool: build first (scripts/build.sh)" >&2; exit 2; }
done
source "$root/tests/e2e/faults/fault_lib.sh"
source "$root/tests/e2e/sound_servers.sh"
