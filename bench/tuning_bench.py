#!/usr/bin/env python3
"""The searches of a 64 MiB main code section (light-meter find, bitrate
recognition, palette address search) against cat of the same file after it
is cached, and Create Bitmaps of 256 x 40 palettes against cp -r of the
folders it writes; every figure from one run. Targets: the searches within
3x cat, Create Bitmaps within 2x cp, peak memory within the file size plus
32 MiB."""
import array
import os
import random
import shutil
import struct
import tempfile

from bench_lib import CLI, best, report, require_cli, section

SIZE = 64 * 1024 * 1024
KNOWN = bytes([0xF2, 0x66, 0x22])  # the colour the palettes hold
PALETTES = 40
ROUNDS = 5


def light_meter_block(peak):
    half = [1, 1, 2, 3, 4, peak]
    row = bytes(half + half[::-1])
    return row * 8 + bytes([2] * 12) * 8 + (bytes(12) * 3 + bytes([0, 0, 0, 0, 3, peak, peak, 3, 0, 0, 0, 0]) * 2 +
                                             bytes(12) * 3) + bytes(672)


def bitrate_table():
    return b"".join(struct.pack("<Ifff", 3, 24.0 - i * 0.5, 20.0, 28.0) for i in range(36))


PLACED = []  # offsets in the section file of the known colour in the palettes


def palette(rnd, offset):
    entries = bytearray(rnd.randbytes(768))
    at = 3 * rnd.randrange(256)
    entries[at:at + 3] = KNOWN
    PLACED.append(256 + offset + at)
    return bytes(entries)


def main_code(rnd):
    """Code-like bytes, words of small numbers (many zero bytes), zero
    padding and runs of small values, with the tables placed in them."""
    out = bytearray()
    while len(out) < SIZE - 256:
        kind = rnd.random()
        n = rnd.randint(4096, 256 * 1024)
        if kind < 0.55:
            out += rnd.randbytes(n)
        elif kind < 0.80:
            words = array.array("I", (rnd.randrange(4096) for _ in range(n // 4)))
            out += words.tobytes()
        elif kind < 0.92:
            out += bytes(n)
        else:
            out += bytes(rnd.randrange(7) for _ in range(n // 16)) * 16
    del out[SIZE - 256:]
    for at, piece in ((SIZE // 3, light_meter_block(6)), (SIZE // 3 * 2, light_meter_block(5)),
                      (SIZE // 5 // 4 * 4, bitrate_table())):
        out[at:at + len(piece)] = piece
    for i in range(PALETTES):
        at = 4096 + i * (SIZE // (PALETTES + 2))
        out[at:at + 768] = palette(rnd, at)
    return section(bytes(out))


def bmp8(width, height, rnd):
    stride = (width + 3) // 4 * 4
    rows = b"".join(rnd.randbytes(width) + bytes(stride - width) for _ in range(height))
    head = struct.pack("<2sIHHI", b"BM", 54 + 1024 + len(rows), 0, 0, 1078)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 0, 0, 256, 0)
    return head + info + bytes(1024) + rows


require_cli()
work = tempfile.mkdtemp(prefix="kv-bench-tuning-")
try:
    rnd = random.Random(13)
    pri = os.path.join(work, "Pri.bin")
    with open(pri, "wb") as f:
        f.write(main_code(rnd))
    picture = os.path.join(work, "menu.bmp")
    with open(picture, "wb") as f:
        f.write(bmp8(64, 48, rnd))
    size = os.path.getsize(pri)
    common = [CLI, "--ini", os.path.join(work, "kv.ini"), "--app-dir", work]
    colour = KNOWN.hex().upper()

    cat_time, _ = best(lambda: [["cat", pri]], ROUNDS)  # the first round caches the file
    peaks = {}
    searches = {
        "lightmeter find": [*common, "lightmeter", "find", pri],
        "bitrate show": [*common, "bitrate", "show", pri],
        "palette search": [*common, "palette", "search", pri, "--color", colour],
    }
    times = {}
    for name, cmd in searches.items():
        times[name], peaks[name] = best(lambda cmd=cmd: [cmd], ROUNDS)

    palette_dir = os.path.join(work, "Palette")
    with open(os.path.join(palette_dir, "address.txt")) as f:
        found = [int(line, 16) for line in f.read().split()]
    assert set(PLACED) <= set(found), "the benchmark palettes were not all found"
    # Random bytes may hold the colour by chance: the render takes the 40 placed.
    with open(os.path.join(palette_dir, "address.txt"), "w", newline="") as f:
        f.write("".join(f"{a:08X}\r\n" for a in PLACED))
    best(lambda: [[*common, "palette", "read", pri]], 1)

    def render():
        # Like cp below, each round writes into no earlier copy, and pays for
        # no write-back of the round before.
        for folder in ("_Pal", "_Bmp"):
            shutil.rmtree(os.path.join(palette_dir, folder), ignore_errors=True)
        os.sync()
        return [[*common, "palette", "render", picture]]

    render_time, peaks["palette render"] = best(render, ROUNDS)
    assert len(os.listdir(os.path.join(palette_dir, "_Bmp"))) == 256 * PALETTES
    copies = os.path.join(work, "copies")

    def copy():
        shutil.rmtree(copies, ignore_errors=True)
        os.makedirs(copies)
        os.sync()
        return [["cp", "-r", os.path.join(palette_dir, "_Pal"), os.path.join(palette_dir, "_Bmp"), copies]]

    cp_time, _ = best(copy, ROUNDS)

    print(f"main code section {size / 2**20:.1f} MiB; peak memory of kestrova-cli: " +
          ", ".join(f"{name} {kib / 1024:.1f} MiB" for name, kib in peaks.items()) +
          f" (limit {size / 2**20 + 32:.1f} MiB)")
    for name in searches:
        report(f"{name} vs cat", times[name], cat_time, 3.0)
    report(f"palette render of 256 x {PALETTES} palettes vs cp -r of _Pal and _Bmp", render_time, cp_time, 2.0)
    worst = max(peaks.values()) / 1024
    limit = size / 2**20 + 32
    print(f"peak memory {worst:.1f} MiB, limit {limit:.1f} MiB: {'ok' if worst <= limit else 'OVER THE LIMIT'}")
finally:
    shutil.rmtree(work, ignore_errors=True)
