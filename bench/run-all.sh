#!/usr/bin/env bash
# Runs every benchmark against its reference tool and prints the ratios.
# Needs a release build in build/ (./test.sh makes one).
set -euo pipefail
cd "$(dirname "$0")"
../build/bin/crc_bench
../build/bin/colour_bench
python3 firmware_bench.py
python3 gzip_bench.py
if [ -x rom_bench.sh ]; then ./rom_bench.sh; fi
python3 fonts_bench.py
if [ -x strings_bench.sh ]; then ./strings_bench.sh; fi
python3 tuning_bench.py
./bitmaps_bench.sh
