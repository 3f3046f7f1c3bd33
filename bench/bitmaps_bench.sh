#!/usr/bin/env bash
# bitmaps.bin of 6 groups x 200 pictures (8-bit and 16-bit, 32 x 32 to
# 320 x 240): unpack to PNG against ImageMagick's mogrify converting the same
# pictures from BMP to PNG; unpack to BMP and compile from either tree against
# cp -r of the tree; peak memory of every kestrova-cli run.
# Targets: PNG unpack <= 1.0 x mogrify, the others <= 2 x cp -r, memory < 128 MiB.
# Uses build/bin/kestrova-cli and build/bin/bitmaps_bench_make.
set -euo pipefail
cd "$(dirname "$0")"
exec python3 - "$@" <<'PY'
import os
import re
import shutil
import subprocess
import tempfile

from bench_lib import CLI, ROOT, best, report, require_cli

ROUNDS = 5
MAKE = os.path.join(ROOT, "build", "bin", "bitmaps_bench_make")

require_cli()
if shutil.which("mogrify") is None:
    raise SystemExit("ImageMagick's mogrify is needed (apt-get install imagemagick)")
work = tempfile.mkdtemp(prefix="kv-bench-bitmaps-")
try:
    rom = os.path.join(work, "Rom")
    bitmaps = os.path.join(work, "Bitmaps")
    os.makedirs(rom)
    subprocess.run([MAKE, os.path.join(rom, "bitmaps.bin")], check=True)
    size = os.path.getsize(os.path.join(rom, "bitmaps.bin"))
    ini = os.path.join(work, "kv.ini")
    common = [CLI, "--ini", ini, "--app-dir", work, "--rom", rom, "--bitmaps", bitmaps]

    trash = os.path.join(work, "trash")
    os.makedirs(trash)

    def fresh(path):
        # Moved aside, removed at the end: a tree deleted just before the
        # next one is written makes ext4 skip its inodes one by one, which
        # would measure the file system's inode search rather than the writer.
        if os.path.exists(path):
            os.rename(path, os.path.join(trash, str(len(os.listdir(trash)))))
        os.sync()

    def unpack(fmt):
        def commands():
            fresh(os.path.join(bitmaps, fmt.upper()))
            return [[*common, "--format", fmt, "bitmaps", "unpack"]]
        return commands

    def compile_from(fmt):
        def commands():
            fresh(os.path.join(rom, "bitmaps.mod"))
            return [[*common, "--format", fmt, "bitmaps", "compile"]]
        return commands

    def copy_tree(fmt):
        def commands():
            fresh(os.path.join(work, "copy"))
            return [["cp", "-r", os.path.join(bitmaps, fmt.upper()), os.path.join(work, "copy")]]
        return commands

    def pictures(folder, ext):
        return sorted(os.path.join(d, f) for d, _, files in os.walk(folder) for f in files if f.endswith(ext))

    def mogrify():
        fresh(os.path.join(work, "mogrify"))
        shutil.copytree(os.path.join(bitmaps, "BMP"), os.path.join(work, "mogrify"))
        os.sync()
        return [["mogrify", "-format", "png", *pictures(os.path.join(work, "mogrify"), ".bmp")]]

    def same_as_bin():
        with open(os.path.join(rom, "bitmaps.mod"), "rb") as a, open(os.path.join(rom, "bitmaps.bin"), "rb") as b:
            return a.read() == b.read()

    def without_origin():
        # The digests gone: every picture is encoded afresh from its file.
        with open(ini) as f:
            text = f.read()
        with open(ini, "w") as f:
            f.write(re.sub(r"\[BITMAPS_ORIGIN\][^\[]*", "", text))

    def pair(ours, theirs):
        """Best times of two commands run in turns, round by round, so that
        both meet the same state of a disk shared with other work."""
        times = [[], []]
        peak = 0
        for _ in range(ROUNDS):
            t, r = best(ours, 1)
            times[0].append(t)
            peak = max(peak, r)
            times[1].append(best(theirs, 1)[0])
        return min(times[0]), min(times[1]), peak

    rss = {}
    subprocess.run([*common, "--format", "bmp", "bitmaps", "unpack"], check=True, stdout=subprocess.DEVNULL)
    count = len(pictures(os.path.join(bitmaps, "BMP"), ".bmp"))
    bmp_unpack, cp_bmp, rss["unpack BMP"] = pair(unpack("bmp"), copy_tree("bmp"))
    bmp_compile, cp_bmp2, rss["compile BMP"] = pair(compile_from("bmp"), copy_tree("bmp"))
    assert same_as_bin(), "bitmaps.mod differs from bitmaps.bin after unpack and compile (BMP)"
    png_unpack, mogrify_time, rss["unpack PNG"] = pair(unpack("png"), mogrify)
    png_compile, cp_png, rss["compile PNG"] = pair(compile_from("png"), copy_tree("png"))
    assert same_as_bin(), "bitmaps.mod differs from bitmaps.bin after unpack and compile (PNG)"
    without_origin()
    png_encode, cp_png2, rss["compile PNG, every picture encoded"] = pair(compile_from("png"), copy_tree("png"))
    subprocess.run([*common, "--format", "bmp", "bitmaps", "unpack"], check=True, stdout=subprocess.DEVNULL)
    without_origin()
    bmp_encode, cp_bmp3, rss["compile BMP, every picture encoded"] = pair(compile_from("bmp"), copy_tree("bmp"))

    print(f"bitmaps.bin {size / 2**20:.1f} MiB, {count} picture and frame files per tree")
    for name, kib in rss.items():
        verdict = "ok" if kib < 128 * 1024 else "OVER TARGET"
        print(f"peak memory of kestrova-cli, {name}: {kib / 1024:.1f} MiB (target < 128) {verdict}")
    report("bitmaps unpack to PNG vs mogrify -format png of the BMP tree", png_unpack, mogrify_time, 1.0)
    report("bitmaps unpack to BMP vs cp -r of the BMP tree", bmp_unpack, cp_bmp, 2.0)
    report("bitmaps compile from BMP vs cp -r of the BMP tree", bmp_compile, cp_bmp2, 2.0)
    report("bitmaps compile from PNG vs cp -r of the PNG tree", png_compile, cp_png, 2.0)
    print("Every picture encoded from its file (no digests of the unpack), for information:")
    report("  bitmaps compile from BMP vs cp -r of the BMP tree", bmp_encode, cp_bmp3, 2.0)
    report("  bitmaps compile from PNG vs cp -r of the PNG tree", png_encode, cp_png2, 2.0)
finally:
    shutil.rmtree(work, ignore_errors=True)
PY
