# The build folders scripts/test and scripts/fuzz share, configured the same
# way from both (sourced, from the repository's root).
#   build/       GCC, Release, -Werror: everything (library, tests,
#                benchmarks, application), in unity batches; the benchmarks
#                are only compiled (without optimisation), never run
#   build-asan/  clang-14 under AddressSanitizer and UndefinedBehaviorSanitizer,
#                -Werror: the library, the tests and the fuzzers (lv_fuzzers)
# In both, the test suites' own code is compiled at a lower level than the
# libraries they test (-O1 with GCC, -O0 with clang; LV_TEST_OPTIMISATION):
# about half the processor time of their batches, while the code under test
# keeps the folder's flags. The sanitizer folder compiles most libraries at
# -O0 as well (LV_LIBRARY_OPTIMISATION): only the pixel libraries, the codecs,
# the project store, the PSD reader, the importers, the model, the session and
# the painting engine, where the tests and fuzzers spend their time, keep its -O1 (LV_OPTIMISED_LIBRARIES, cmake/LithovantaBuild.cmake).

# LV_JOBS: how many compilers and tests run at once (default: the processors
# this process may use, which taskset narrows).
lv_jobs=${LV_JOBS:-$(nproc)}

# ccache helps the next build on this machine (CI starts without a cache;
# CCACHE_DISABLE=1 turns it off, to time a build).
lv_launcher=()
if command -v ccache >/dev/null; then
  lv_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

lv_configure_release() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLV_WERROR=ON -DLV_UNITY=ON -DLV_UNITY_BATCH_SIZE=32 -DLV_BENCH_BUILD_ONLY=ON -DLV_TEST_OPTIMISATION=-O1 \
    "${lv_launcher[@]}"
}

# The sanitizer build needs neither the benchmarks nor the application. It
# uses clang, so that every run checks that the code builds with both
# compilers; line tables are all the sanitizers' stack traces need
# (configure a folder of your own with -g to debug). The fuzzers are built
# here too, so that the code is compiled once with clang. Both folders
# compile in unity batches (LV_UNITY, cmake/LithovantaBuild.cmake): about half
# the processor time of file by file; scripts/check-includes compiles the
# changed files of the GCC folder alone.
lv_configure_sanitizers() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DLV_WERROR=ON -DLV_SANITIZE=ON -DLV_FUZZ=ON -DLV_BUILD_BENCH=OFF -DLV_BUILD_APP=OFF -DLV_UNITY=ON -DLV_UNITY_BATCH_SIZE=32 \
    -DLV_TEST_OPTIMISATION=-O0 -DLV_LIBRARY_OPTIMISATION=-O0 "${lv_launcher[@]}"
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
  PaintLimits.WholeCanvasEditsOnLargeDocumentsGoThrough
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
# lv_stage_summary. A command that fails ends the script (set -e): lv_stage
# returns its status after printing the times.
lv_stage_lines=()
lv_children_ticks() {
  # Fields 16 and 17 of /proc/<shell>/stat: the processor time of the
  # shell's children that have ended, in clock ticks. The shell is the one
  # lv_stage runs in (BASHPID: a background stage's subshell counts its own).
  awk '{ print $16 + $17 }' "/proc/$1/stat"
}
lv_stage() {
  local name=$1; shift
  local start ticks line self=$BASHPID status=0
  start=$(date +%s.%N)
  ticks=$(lv_children_ticks "$self")
  "$@" || status=$?
  line=$(awk -v name="$name" -v start="$start" -v now="$(date +%s.%N)" \
    -v ticks="$(( $(lv_children_ticks "$self") - ticks ))" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "stage %-18s %7.0f s wall %7.0f s processor", name, now - start, ticks / hz }')
  [ "$status" = 0 ] || line="$line  FAILED ($status)"
  echo "== $line"
  lv_stage_lines+=("$line")
  return "$status"
}
# lv_stage_background <name> <log> <command...>: runs a stage in the
# background, its output into <log>; lv_stage_wait <name> <log> prints the
# log and the stage's times once it has ended and fails when it failed.
# The waiting itself is not inside a stage, so no time is counted twice.
lv_stage_pids=()
lv_stage_background() {
  local name=$1 log=$2; shift 2
  mkdir -p "$(dirname "$log")"
  ( set +e; lv_stage_lines=(); lv_stage "$name" "$@" >"$log" 2>&1
    status=$?; echo "${lv_stage_lines[0]}" >"$log.stage"; exit $status ) &
  lv_stage_pids+=("$name=$!")
  trap lv_stage_stop_background EXIT
}
lv_stage_wait() {
  local name=$1 log=$2 entry pid="" status=0
  for entry in "${lv_stage_pids[@]}"; do [ "${entry%%=*}" = "$name" ] && pid=${entry#*=}; done
  wait "$pid" || status=$?
  cat "$log"
  lv_stage_lines+=("$(cat "$log.stage")  (in the background)")
  return $status
}
# Ends the background stages still running (a stage after them failed), with
# all the processes they started.
lv_kill_tree() {
  local child
  for child in $(pgrep -P "$1"); do lv_kill_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
lv_stage_stop_background() {
  local entry
  for entry in "${lv_stage_pids[@]}"; do
    kill -0 "${entry#*=}" 2>/dev/null && lv_kill_tree "${entry#*=}"
  done
  return 0
}
lv_stage_summary() {
  local line
  echo "Stage times:"
  for line in "${lv_stage_lines[@]}"; do echo "  $line"; done
}
