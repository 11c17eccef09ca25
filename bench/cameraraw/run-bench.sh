#!/usr/bin/env bash
# The Camera Raw Filter's render on 24 megapixels beside RawTherapee's
# command-line renderer (Debian's rawtherapee package, installed here and
# nowhere else), and the pass chain with each pass alone.
#   bash bench/cameraraw/run-bench.sh [build folder] [benchmark arguments...]
# LV_INSTRUCTION_SET=avx2 measures the AVX2 kernels on an AVX-512 machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
if ! command -v rawtherapee-cli >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "run-bench: installing rawtherapee for the peer"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends rawtherapee >/dev/null
fi
cmake --build "$build" --target lv_cameraraw_bench
grep -o -m1 'avx512[a-z_]*\|avx2' /proc/cpuinfo | sort -u | tr '\n' ' '
echo "(instruction sets of this machine)"
exec "$build/bench/cameraraw/lv_cameraraw_bench" "${@:2}"
