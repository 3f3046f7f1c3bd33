#!/usr/bin/env python3
"""Decompress and compress of a 16 MiB gzip payload of machine code against
gzip -dc and gzip -9 on the same data, in one run; compares compressed sizes
too. Targets: each at most 0.5 of the reference's time, and no larger than
gzip -9's output."""
import os
import shutil
import subprocess
import tempfile

from bench_lib import CLI, best, machine_code, report, require_cli, section

require_cli()
work = tempfile.mkdtemp(prefix="kv-bench-gz-")
try:
    payload = machine_code(16 * 1024 * 1024)
    raw = os.path.join(work, "dsp_fw.bin")
    with open(raw, "wb") as f:
        f.write(payload)
    gz = subprocess.run(["gzip", "-9", "-c", raw], check=True, stdout=subprocess.PIPE).stdout
    sec = os.path.join(work, "Dsp.bin")
    with open(sec, "wb") as f:
        f.write(section(gz))
    common = ["--ini", os.path.join(work, "kv.ini"), "--app-dir", work]

    ours_d, _ = best(lambda: [[CLI, *common, "decompress", sec]])
    with open(raw, "rb") as f:
        assert f.read() == payload, "decompressed payload differs"
    with open(raw + ".gz", "wb") as f:
        f.write(gz)
    theirs_d, _ = best(lambda: [["sh", "-c", f"gzip -dc '{raw}.gz' > '{work}/out.bin'"]])
    report("decompress vs gzip -dc", ours_d, theirs_d, 0.5)

    ours_c, _ = best(lambda: [[CLI, *common, "compress", raw]])
    theirs_c, _ = best(lambda: [["sh", "-c", f"gzip -9 -c '{raw}' > '{work}/ref.gz'"]])
    report("compress vs gzip -9", ours_c, theirs_c, 0.5)
    ours_size = os.path.getsize(os.path.join(work, "#.mod")) - 256
    ref_size = os.path.getsize(os.path.join(work, "ref.gz"))
    verdict = "ok" if ours_size <= ref_size else "LARGER THAN TARGET"
    print(f"compressed size: kestrova {ours_size} bytes, gzip -9 {ref_size} bytes, "
          f"{100.0 * (ours_size - ref_size) / ref_size:+.2f}% (target <= +0%) {verdict}")
finally:
    shutil.rmtree(work, ignore_errors=True)
