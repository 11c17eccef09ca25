# The build folders scripts/test and scripts/fuzz share, configured the same
# way from both (sourced, from the repository's root).
#   build/       GCC, Release, -Werror: everything (library, tests,
#                benchmarks, application)
#   build-asan/  clang-14 under AddressSanitizer and UndefinedBehaviorSanitizer,
#                -Werror: the library, the tests and the fuzzers (lv_fuzzers)

lv_jobs=$(nproc)

# ccache helps the next build on this machine (CI starts without a cache;
# CCACHE_DISABLE=1 turns it off, to time a build).
lv_launcher=()
if command -v ccache >/dev/null; then
  lv_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

lv_configure_release() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLV_WERROR=ON -DLV_UNITY_TESTS=ON "${lv_launcher[@]}"
}

# The sanitizer build needs neither the benchmarks nor the application. It
# uses clang, so that every run checks that the code builds with both
# compilers; line tables are all the sanitizers' stack traces need
# (configure a folder of your own with -g to debug). The fuzzers are built
# here too, so that the code is compiled once with clang. It compiles in
# unity batches (LV_UNITY, cmake/LithovantaBuild.cmake): about half the
# processor time of file by file; the GCC build above stays file by file.
lv_configure_sanitizers() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DLV_WERROR=ON -DLV_SANITIZE=ON -DLV_FUZZ=ON -DLV_BUILD_BENCH=OFF -DLV_BUILD_APP=OFF -DLV_UNITY=ON \
    "${lv_launcher[@]}"
}

# Tests that take minutes under the sanitizers are started first, so that the
# short ones fill the other cores beside them instead of one long test running
# alone at the end. ctest orders tests by the times it kept from its last run
# in the folder; a fresh folder has none, so these are given one. A name that
# no longer exists is ignored.
lv_long_tests=(
  CrashSafety.AKilledSaveLeavesOneWholePackage
  CrashSafety.AKilledSaveLeavesOneWholePackageWithoutNameExchange
  CanvasWindow.UnderXvfb
)
lv_seed_test_costs() {
  local file=$1/Testing/Temporary/CTestCostData.txt test
  [ -f "$file" ] && return 0
  mkdir -p "$(dirname "$file")"
  { for test in "${lv_long_tests[@]}"; do echo "$test 1 1000"; done; echo ---; } >"$file"
}

# lv_stage <name> <command...>: runs the command and prints its wall time and
# the processor time (user + system) it and its children took, so that a
# change that slows CI shows in the log. The figures are kept for
# lv_stage_summary. A command that fails ends the script (set -e).
lv_stage_lines=()
lv_children_ticks() {
  # Fields 16 and 17 of /proc/<shell>/stat: the processor time of the
  # shell's children that have ended, in clock ticks.
  awk '{ print $16 + $17 }' "/proc/$$/stat"
}
lv_stage() {
  local name=$1; shift
  local start ticks line
  start=$(date +%s.%N)
  ticks=$(lv_children_ticks)
  "$@"
  line=$(awk -v name="$name" -v start="$start" -v now="$(date +%s.%N)" \
    -v ticks="$(( $(lv_children_ticks) - ticks ))" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "stage %-18s %7.0f s wall %7.0f s processor", name, now - start, ticks / hz }')
  echo "== $line"
  lv_stage_lines+=("$line")
}
lv_stage_summary() {
  local line
  echo "Stage times:"
  for line in "${lv_stage_lines[@]}"; do echo "  $line"; done
}
