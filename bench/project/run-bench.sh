#!/usr/bin/env bash
# Saving and opening a project of 20 layers of 4096 × 4096 with masks: ours,
# with GIMP 2.10 saving and loading the same layers as XCF in the same run
# (Debian's gimp package; `scripts/install-deps --bench-peers` installs it,
# without it its rows are skipped), and the serial floor of the same PNGs
# encoded and decoded one after another with libpng. Runs the benchmark of a
# Release build folder whose benchmarks are optimised; builds nothing.
#   bash bench/project/run-bench.sh BUILD-FOLDER [benchmark arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/run-bench-common.sh"
[ $# -ge 1 ] || { echo "usage: $0 BUILD-FOLDER [benchmark arguments...]" >&2; exit 2; }
binary=$(lv_bench_binary "$1" bench/project/lv_project_bench)
command -v gimp >/dev/null || echo "run-bench: gimp is missing, the XCF rows are skipped"
lv_bench_instruction_sets
exec "$binary" "${@:2}"
