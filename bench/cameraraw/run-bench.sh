#!/usr/bin/env bash
# The Camera Raw Filter's render on 24 megapixels beside RawTherapee's
# command-line renderer (Debian's rawtherapee package; `scripts/install-deps
# --bench-peers` installs it, without it its rows are skipped), and the pass
# chain with each pass alone. Runs the benchmark of a Release build folder
# whose benchmarks are optimised; builds nothing.
#   bash bench/cameraraw/run-bench.sh BUILD-FOLDER [benchmark arguments...]
# LV_INSTRUCTION_SET=avx2 measures the AVX2 kernels on an AVX-512 machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/run-bench-common.sh"
[ $# -ge 1 ] || { echo "usage: $0 BUILD-FOLDER [benchmark arguments...]" >&2; exit 2; }
binary=$(lv_bench_binary "$1" bench/cameraraw/lv_cameraraw_bench)
command -v rawtherapee-cli >/dev/null || echo "run-bench: rawtherapee-cli is missing, its rows are skipped"
lv_bench_instruction_sets
exec "$binary" "${@:2}"
