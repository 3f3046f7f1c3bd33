#!/usr/bin/env bash
# ROM unpack and generate of a 32 MiB ROM in 1000 entries, against cp of the
# same files in the same run. Target: each within 2x of cp.
# Uses build/bin/kestrova-cli, or the one named by KV_CLI.
set -euo pipefail
cd "$(dirname "$0")"
exec python3 - "$@" <<'PY'
import os
import random
import shutil
import struct
import tempfile

from bench_lib import CLI, best, fresh, report, require_cli, section

ENTRIES = 1000
TOTAL = 32 * 1024 * 1024
ROUNDS = 5


def fill(n):
    """The 0xFF sector fill after a piece of n bytes."""
    return b"\xff" * (2048 - n % 2048)


def rom_image(files):
    """A ROM file laid out by the format's rules: header block, directory, data."""
    block = struct.pack("<II", len(files), 0x66FC328A) + b"\xff" * 2040
    directory = bytearray()
    data = bytearray()
    offset = len(block) + 128 * len(files) + len(fill(128 * len(files)))
    for name, payload in files:
        directory += name.encode().ljust(116, b"\0") + struct.pack("<III", offset, len(payload), 0x2387AB76)
        data += payload + fill(len(payload))
        offset += len(payload) + len(fill(len(payload)))
    return section(block + bytes(directory) + fill(len(directory)) + bytes(data))


require_cli()
work = tempfile.mkdtemp(prefix="kv-bench-rom-")
try:
    rnd = random.Random(4)
    mean = TOTAL // ENTRIES
    files = []
    for i in range(ENTRIES):
        size = rnd.randint(mean // 2, mean * 3 // 2)
        files.append((f"res{i % 10}/sub{i % 7}/file{i:04d}.bin", rnd.randbytes(size)))
    rom = rom_image(files)
    sections = os.path.join(work, "Sections")
    rom_folder = os.path.join(work, "Rom")
    os.makedirs(sections)
    with open(os.path.join(sections, "Rom.bin"), "wb") as f:
        f.write(rom)
    # The same files as plain files, for cp.
    originals = os.path.join(work, "originals")
    for name, payload in files:
        path = os.path.join(originals, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(payload)

    common = [CLI, "--ini", os.path.join(work, "kv.ini"), "--app-dir", work,
              "--sections", sections, "--rom", rom_folder, "rom"]
    copies = os.path.join(work, "copies")

    def generate(replace):
        def commands():
            if not replace:
                fresh(os.path.join(sections, "Rom.mod"))
            os.sync()
            return [[*common, "generate"]]
        return commands

    def cp_rom():
        os.sync()
        return [["cp", os.path.join(sections, "Rom.bin"), os.path.join(work, "copy.bin")]]

    def unpack():
        fresh(rom_folder)
        return [[*common, "unpack"]]

    def cp_files():
        fresh(copies)
        return [["cp", "-r", originals, copies]]

    unpack_time, unpack_rss = best(unpack, ROUNDS)
    cp_files_time, _ = best(cp_files, ROUNDS)
    generate_time, generate_rss = best(generate(False), ROUNDS)
    # Replacing an existing Rom.mod is the usual case; ext4 flushes a file
    # renamed over another one, and the safe output always renames.
    replace_time, _ = best(generate(True), ROUNDS)
    cp_rom_time, _ = best(cp_rom, ROUNDS)

    with open(os.path.join(sections, "Rom.mod"), "rb") as f:
        assert f.read() == rom, "Rom.mod differs from Rom.bin after unpack and generate"

    # Three ROM files of a thousand entries that all carry one name: every
    # entry after the first is marked apart from all the others.
    crafted = os.path.join(work, "Crafted")
    os.makedirs(crafted)
    same = [("res/same.bin", b"x")] * ENTRIES
    for name in ("Rom.bin", "Rom1.bin", "Rom2.bin"):
        with open(os.path.join(crafted, name), "wb") as f:
            f.write(rom_image(same))
    list_time, _ = best(lambda: [[CLI, "--ini", os.path.join(work, "kv.ini"), "--sections", crafted, "rom", "list"]],
                        ROUNDS)
    cat_time, _ = best(lambda: [["cat", *(os.path.join(crafted, n) for n in ("Rom.bin", "Rom1.bin", "Rom2.bin"))]],
                       ROUNDS)

    print(f"ROM {len(rom) / 2**20:.1f} MiB in {ENTRIES} entries; peak memory of kestrova-cli "
          f"{max(unpack_rss, generate_rss) / 1024:.1f} MiB; Rom.mod equals Rom.bin")
    report("rom unpack vs cp -r of the same files", unpack_time, cp_files_time, 2.0)
    report("rom generate (new Rom.mod) vs cp -r of the same files", generate_time, cp_files_time, 2.0)
    report("rom generate (replacing Rom.mod) vs cp -r of the same files", replace_time, cp_files_time, 2.0)
    report("rom generate (new Rom.mod) vs cp of the ROM's bytes (one file)", generate_time, cp_rom_time, 2.0)
    report("rom list of 3 x 1000 entries of one name vs cat of the files", list_time, cat_time, 20.0)
finally:
    shutil.rmtree(work, ignore_errors=True)
PY
