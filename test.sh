#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests through ctest.
#   ./test.sh             everything, release build in build/
#   ./test.sh --quick     the unit and command-line tests only (ctest labels
#                         unit and cli), building only what they need
#   ./test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

mode=${1:-}
case "$mode" in
  --sanitize)
    dir=build-asan
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BUILD_GUI=OFF
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ;;
  "" | --quick)
    dir=build
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
    ;;
  *)
    echo "usage: $0 [--quick | --sanitize]" >&2
    exit 2
    ;;
esac
if [ "$mode" = --quick ]; then
  cmake --build "$dir" --parallel "$(nproc)" --target kv_quick_tests
  ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" -L '^(unit|cli)$'
else
  cmake --build "$dir" --parallel "$(nproc)"
  ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)"
fi
