#!/usr/bin/env python3
"""Extract followed by compile of a 64 MiB type-7 image with eight sections,
against copying the same bytes with cp, in one run. Target: at most 1.2 of
the time of the two copies (both move the bytes inside the kernel)."""
import os
import shutil
import tempfile

from bench_lib import CLI, best, fresh, report, require_cli, section, type7_image

require_cli()
work = tempfile.mkdtemp(prefix="kv-bench-fw-")
try:
    eight = 64 * 1024 * 1024 // 8 - 4096
    image = type7_image({i: section(os.urandom(eight)) for i in range(8)})
    img = os.path.join(work, "fw.bin")
    with open(img, "wb") as f:
        f.write(image)
    sections = os.path.join(work, "Sections")
    common = ["--ini", os.path.join(work, "kv.ini"), "--app-dir", work, "--sections", sections]

    fw_mod = os.path.join(work, "FW.mod")
    def ours_round():
        # New outputs each round, as the copies below: freeing the files of
        # the round before is no part of either side's time.
        fresh(sections)
        fresh(fw_mod)
        return [[CLI, *common, "extract", img], [CLI, *common, "compile"]]
    ours, rss = best(ours_round)
    with open(fw_mod, "rb") as f:
        assert f.read() == image, "compiled image differs from the original"

    copies = os.path.join(work, "copies")
    def reference():
        fresh(copies)
        os.makedirs(copies)
        # The same bytes: the image split into the folder, then the folder into one file.
        return [["cp", img, os.path.join(copies, "a.bin")], ["cp", img, os.path.join(copies, "b.bin")]]
    theirs, _ = best(reference)
    print(f"image size {len(image) / 2**20:.1f} MiB; peak memory of kestrova-cli {rss / 1024:.1f} MiB")
    report("extract + compile vs cp", ours, theirs, 1.2)
finally:
    shutil.rmtree(work, ignore_errors=True)
