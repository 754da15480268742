#!/usr/bin/env bash
# Runs every test executable of a build whole, in one process each, with its tests shuffled
# and repeated twice, several executables at once. CTest runs every case in a process of its
# own, which hides state that one test leaves to the next; this run shows it.
#   run_tests_shuffled.sh BUILD_FOLDER SEED JOBS
# The build lists its executables in test_executables.txt and the tests' environment in
# test_environment.txt; a line marked with '#' is an executable whose cases each need a process
# of their own, which the run names and leaves out. Each executable runs in its own folder, as
# CTest runs it; its output goes to BUILD_FOLDER/shuffled/NAME.log. Prints one line per
# executable, the failed tests of each failure, and ends non-zero when any failed.
set -uo pipefail
build="$(cd "$1" && pwd)" seed="$2" jobs="$3"
logs="$build/shuffled"
rm -rf "$logs"
mkdir -p "$logs"

run_one() {
  local executable="$1" name environment
  name="$(basename "$executable")"
  mapfile -t environment < "$environment_file"
  local started=$SECONDS status=0
  (cd "$(dirname "$executable")" &&
    env "${environment[@]}" "$executable" --gtest_shuffle --gtest_repeat=2 --gtest_random_seed="$seed" \
      >"$logs/$name.log" 2>&1) || status=$?
  echo "$status $((SECONDS - started))" >"$logs/$name.status"
}
export -f run_one
export logs seed
export environment_file="$build/test_environment.txt"
grep -v -e '^$' -e '^#' "$build/test_executables.txt" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}

failed=0
while read -r executable; do
  [ -n "$executable" ] || continue
  name="$(basename "$executable")"
  if [ "${executable:0:1}" = "#" ]; then
    echo "shuffled: left out $name (each case needs a process of its own; see its CMakeLists.txt)"
    continue
  fi
  read -r status seconds < "$logs/$name.status" 2>/dev/null || { status=missing; seconds=0; }
  if [ "$status" = 0 ]; then
    echo "shuffled: ok   $name (${seconds} s)"
  else
    failed=1
    echo "shuffled: FAIL $name (status $status, ${seconds} s; log $logs/$name.log)"
    grep -E '^\[  FAILED  \]|^(==[0-9]+==)?ERROR: |^SUMMARY: |runtime error:' "$logs/$name.log" | sort -u | head -n 40
  fi
done < "$build/test_executables.txt"
exit "$failed"
