#!/usr/bin/env bash
# Each run-bench.sh runs the benchmark of the folder it is given and never
# installs packages or builds: apt-get, sudo, npm and cmake are stand-ins here
# that record a call. A folder whose benchmarks are compiled without
# optimisation is refused.
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

mkdir -p "$work/stubs"
for tool in apt-get sudo npm cmake; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\n' "$tool" "$work" > "$work/stubs/$tool"
  chmod +x "$work/stubs/$tool"
done

# folder <name> <LV_BENCH_BUILD_ONLY value>: a build folder holding stand-ins
# of the two benchmarks, which print their arguments.
folder() {
  local dir=$work/$1
  mkdir -p "$dir/bench/project" "$dir/bench/cameraraw"
  printf 'CMAKE_BUILD_TYPE:STRING=Release\nLV_BENCH_BUILD_ONLY:BOOL=%s\n' "$2" > "$dir/CMakeCache.txt"
  for b in project/lv_project_bench cameraraw/lv_cameraraw_bench; do
    printf '#!/bin/sh\necho "ran %s $*"\n' "$b" > "$dir/bench/$b"
    chmod +x "$dir/bench/$b"
  done
  echo "$dir"
}
measuring=$(folder measuring OFF)
ci=$(folder ci ON)

for area in project cameraraw; do
  script=$root/bench/$area/run-bench.sh
  rm -f "$work/calls"
  out=$(PATH="$work/stubs:$PATH" bash "$script" "$measuring" --benchmark_filter=x 2>&1)
  [ $? -eq 0 ] || fail "$area: the script failed on a measuring folder: $out"
  grep -q "ran $area/lv_${area}_bench --benchmark_filter=x" <<<"$out" || fail "$area: the benchmark did not run with its arguments: $out"
  [ ! -s "$work/calls" ] || fail "$area: the script installed or built: $(cat "$work/calls")"

  out=$(PATH="$work/stubs:$PATH" bash "$script" "$ci" 2>&1)
  [ $? -ne 0 ] || fail "$area: the script ran the unoptimised benchmark of CI's folder"
  grep -q "^ran" <<<"$out" && fail "$area: the unoptimised benchmark ran: $out"
  grep -q "LV_BENCH_BUILD_ONLY" <<<"$out" || fail "$area: the refusal does not say why: $out"
done

if [ $failures -eq 0 ]; then echo "run-bench scripts: all passed"; exit 0; fi
exit 1
