#!/usr/bin/env bash
# Saving and opening a project of 20 layers of 4096 × 4096 with masks: ours,
# with GIMP 2.10 saving and loading the same layers as XCF in the same run
# (Debian's gimp package, installed here and nowhere else), and the serial
# floor of the same PNGs encoded and decoded one after another with libpng.
#   bash bench/project/run-bench.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
if ! command -v gimp >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "run-bench: installing gimp for the XCF peer"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends gimp >/dev/null
fi
cmake --build "$build" --target lv_project_bench
grep -o -m1 'avx512[a-z_]*\|avx2' /proc/cpuinfo | sort -u | tr '\n' ' '
echo "(instruction sets of this machine)"
exec "$build/bench/project/lv_project_bench" "${@:2}"
