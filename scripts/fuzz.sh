#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang (build/fuzz) and runs each for SECONDS
# (default 60), starting from its corpus in fuzz/corpus/<name>/ (with the tokens of
# fuzz/<name>.dict when there is one):
#   scripts/fuzz.sh [SECONDS] [NAME...]      every harness, or the named ones, SECONDS each
#   scripts/fuzz.sh --budget TOTAL [NAME...] TOTAL seconds split evenly over the harnesses
# New inputs that reach new code go to build/fuzz/work/<name>/ (not into git). Any crash,
# sanitizer report, leak, time-out (-timeout=10) or memory blow-up (-rss_limit_mb=2048) stops
# that harness; the script then prints the reproducer's path and exits 1 after the others ran.
# To keep a reproducer, copy it to fuzz/regressions/<name>/: the test suite replays that folder.
set -euo pipefail
cd "$(dirname "$0")/.."

budget=""
seconds=60
if [ "${1:-}" = "--budget" ]; then
  budget=${2:?"--budget needs a number of seconds"}
  shift 2
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for source in fuzz/*.cpp; do names+=("$(basename "$source" .cpp)"); done
fi
if [ -n "$budget" ]; then
  seconds=$((budget / ${#names[@]}))
  [ "$seconds" -ge 5 ] || seconds=5
fi

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRANNOCH_FUZZ=ON \
  -DBRANNOCH_TESTS=OFF >/dev/null
targets=()
for name in "${names[@]}"; do targets+=(--target "fuzz_$name"); done
cmake --build "$build" -j "${BRANNOCH_JOBS:-$(nproc)}" "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for name in "${names[@]}"; do
  work="$build/work/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$work" "$artifacts"
  log="$build/logs/$name.log"
  mkdir -p "$(dirname "$log")"
  echo "== $name: $seconds s"
  status=0
  corpus=()
  [ -d "fuzz/corpus/$name" ] && corpus=("fuzz/corpus/$name")
  dictionary=()
  [ -f "fuzz/$name.dict" ] && dictionary=("-dict=fuzz/$name.dict")
  "$build/fuzz/fuzz_$name" "${dictionary[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "${corpus[@]}" \
    >"$log" 2>&1 || status=$?
  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  if [ "$status" -ne 0 ]; then
    reproducer=$(grep -oE "Test unit written to [^ ]+" "$log" | sed 's/.* written to //' | tail -1 \
      || true)
    tail -40 "$log"
    echo "!! $name failed (exit $status); reproducer: ${reproducer:-none written, see $log}"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no findings in ${#names[@]} harnesses"
