#!/usr/bin/env python3
"""Decompress and compress of a 16 MiB gzip payload against gzip -dc and
gzip -9 on the same data, in one run; compares compressed sizes too."""
import os
import shutil
import subprocess
import tempfile

from bench_lib import CLI, best, mixed_payload, report, require_cli, section

require_cli()
work = tempfile.mkdtemp(prefix="kv-bench-gz-")
try:
    payload = mixed_payload(16 * 1024 * 1024)
    raw = os.path.join(work, "dsp_fw.bin")
    with open(raw, "wb") as f:
        f.write(payload)
    gz = subprocess.run(["gzip", "-9", "-c", raw], check=True, stdout=subprocess.PIPE).stdout
    sec = os.path.join(work, "Dsp.bin")
    with open(sec, "wb") as f:
        f.write(section(gz))
    common = ["--ini", os.path.join(work, "kv.ini"), "--app-dir", work]

    ours_d, _ = best(lambda: [[CLI, *common, "decompress", sec]])
    with open(raw + ".gz", "wb") as f:
        f.write(gz)
    theirs_d, _ = best(lambda: [["sh", "-c", f"gzip -dc '{raw}.gz' > '{work}/out.bin'"]])
    report("decompress vs gzip -dc", ours_d, theirs_d, 1.2)

    ours_c, _ = best(lambda: [[CLI, *common, "compress", raw]])
    theirs_c, _ = best(lambda: [["sh", "-c", f"gzip -9 -c '{raw}' > '{work}/ref.gz'"]])
    report("compress vs gzip -9", ours_c, theirs_c, 1.2)
    ours_size = os.path.getsize(os.path.join(work, "#.mod")) - 256
    ref_size = os.path.getsize(os.path.join(work, "ref.gz"))
    print(f"compressed size: kestrova {ours_size} bytes, gzip -9 {ref_size} bytes, "
          f"{100.0 * (ours_size - ref_size) / ref_size:+.2f}% (target <= +1%)")
finally:
    shutil.rmtree(work, ignore_errors=True)
