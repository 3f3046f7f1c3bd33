#!/usr/bin/env bash
# Installs what is missing, builds the two programs, and starts the desktop
# application (the tests are built by ./test.sh).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)" --target kestrova kestrova-cli
if [ -x build/bin/kestrova ]; then
  exec build/bin/kestrova
fi
build/bin/kestrova-cli --help
