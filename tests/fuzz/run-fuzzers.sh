#!/usr/bin/env bash
# Builds every fuzz target (tests/fuzz/*_fuzz.cpp) with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, runs each for SECONDS,
# then merges what it found into the target's corpus (-merge=1 keeps only
# inputs that add coverage) and copies any failing input into crashers/.
# Prints, per target, the executions, the time and the findings.
#   tests/fuzz/run-fuzzers.sh [SECONDS] [PARALLEL] [TARGET...]
# PARALLEL targets run at once (default 1). TARGETs (e.g. strings_fuzz)
# choose some of the targets; all of them by default. Needs clang and libFuzzer's
# runtime (Debian: clang, libclang-rt-14-dev); asks apt for them when missing.
set -euo pipefail
seconds=${1:-300}
parallel=${2:-1}
shift $(($# < 2 ? $# : 2))
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build-fuzz
out=$build/fuzz-run

"$root/scripts/install-deps.sh"
need=()
command -v clang++ >/dev/null || need+=(clang)
# libFuzzer's runtime lives in the clang runtime package.
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$here"/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
for target in "${targets[@]}"; do
  [ -f "$here/$target.cpp" ] || { echo "no fuzz target $target (tests/fuzz/$target.cpp)" >&2; exit 2; }
done
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKV_BUILD_GUI=OFF -DKV_FUZZ=ON >/dev/null
cmake --build "$build" --target "${targets[@]}"

# The targets write scratch files; memory-backed storage keeps them fast.
scratch=$(mktemp -d "${XDG_RUNTIME_DIR:-/dev/shm}/kv-fuzz-XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
rm -rf "$out"
mkdir -p "$out"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

corpus_of() {
  local stem=${1%_fuzz}
  if [ -d "$here/${stem}_corpus" ]; then echo "$here/${stem}_corpus"; else echo "$here/corpus"; fi
}

fuzz_one() {
  local target=$1 corpus found
  corpus=$(corpus_of "$target")
  found=$out/$target/found
  mkdir -p "$found" "$out/$target/artifacts" "$scratch/$target"
  # New inputs go into `found`; the committed corpus only seeds the run.
  TMPDIR=$scratch/$target "$build/tests/fuzz/$target" "$found" "$corpus" -max_total_time="$seconds" \
    -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$out/$target/artifacts/" \
    >"$out/$target/log" 2>&1 || true
  TMPDIR=$scratch/$target "$build/tests/fuzz/$target" -merge=1 "$corpus" "$found" >"$out/$target/merge.log" 2>&1
}

running=0
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

total=0
status=0
printf '%-18s %14s %10s %8s  %s\n' target executions exec/s seconds findings
for target in "${targets[@]}"; do
  log=$out/$target/log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  findings=()
  for f in "$out/$target/artifacts"/*; do
    [ -e "$f" ] || continue
    cp "$f" "$here/crashers/${target}-$(basename "$f")"
    findings+=("$(basename "$f")")
  done
  total=$((total + ${runs:-0}))
  printf '%-18s %14s %10s %8s  %s\n' "$target" "${runs:-?}" "${speed:-?}" "$seconds" "${findings[*]:-none}"
  if [ ${#findings[@]} -gt 0 ]; then
    status=1
    grep -m1 -E "ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error" "$log" || true
  fi
  added=$(sed -n 's/.*MERGE-OUTER: \([0-9]*\) new files.*/\1/p' "$out/$target/merge.log" | tail -1)
  echo "  corpus $(corpus_of "$target" | sed "s|$root/||"): ${added:-0} inputs added"
done
echo "total executions: $total"
exit $status
