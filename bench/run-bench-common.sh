# Shared by the benchmarks' run-bench.sh scripts (sourced). A script runs the
# benchmark of a build folder made for measuring and nothing else: it builds
# nothing and installs nothing (`scripts/install-deps --bench-peers` installs
# the peers that are programs of their own; without them their rows are
# skipped).

# lv_bench_binary <build folder> <path of the benchmark in it>: prints the
# benchmark's path, or says why it cannot run and fails.
lv_bench_binary() {
  local build=$1 binary=$1/$2 cache=$1/CMakeCache.txt
  if [ ! -f "$cache" ]; then
    echo "run-bench: $build is not a build folder" >&2
    return 1
  fi
  # CI's folder compiles the benchmarks without optimisation, only to see
  # that they build: its figures would mislead.
  if grep -q '^LV_BENCH_BUILD_ONLY:BOOL=ON' "$cache"; then
    echo "run-bench: $build compiles the benchmarks without optimisation (LV_BENCH_BUILD_ONLY);" \
      "configure a Release folder of your own to measure" >&2
    return 1
  fi
  if ! grep -q '^CMAKE_BUILD_TYPE:STRING=Release' "$cache"; then
    echo "run-bench: $build is not a Release build" >&2
    return 1
  fi
  if [ ! -x "$binary" ]; then
    echo "run-bench: $binary is not built (cmake --build $build --target $(basename "$binary"))" >&2
    return 1
  fi
  echo "$binary"
}

lv_bench_instruction_sets() {
  grep -o -m1 'avx512[a-z_]*\|avx2' /proc/cpuinfo | sort -u | tr '\n' ' '
  echo "(instruction sets of this machine)"
}
