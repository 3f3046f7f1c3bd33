#!/usr/bin/env python3
"""fonts.bin of 4 fonts of 2,000 glyphs each: UnPack, Read Dirs (fonts scan)
and Compile against standard tools doing the same file work, in one run.
Targets: unpack within 2x of cp -r of the unpacked tree; scan within 2x of
find -exec head -c 1078 over the same folders; compile within 2x of cat of
every picture plus cp of fonts.bin; peak memory below 64 MiB."""
import os
import random
import shutil
import struct
import tempfile

from bench_lib import CLI, best, fresh, report, require_cli

FONTS = 4
GLYPHS = 2000
CODES_PER_PAGE = 256
ROUNDS = 5


def fonts_bin(rnd):
    """A font file laid out as Compile writes it: pages in directory order."""
    dirs, pages = [], []
    for f in range(FONTS):
        height = (12, 16, 20, 24)[f]
        first_page = len(pages)
        for start in range(0x20, 0x20 + GLYPHS, CODES_PER_PAGE):
            last = min(start + CODES_PER_PAGE, 0x20 + GLYPHS) - 1
            glyphs = {}
            for code in range(start, last + 1):
                width = rnd.randint(5, 14)
                glyphs[code] = [[rnd.randint(0, 3) for _ in range(width)] for _ in range(height)]
            pages.append((height, start, last, glyphs))
        dirs.append((f"Font {height}", height, first_page, len(pages) - 1, 0x20, 0x20 + GLYPHS - 1))

    head = struct.pack("<IHH5s115x", 0x01001234, 146, 0x18, b"fonts")
    counts = struct.pack("<HHH12x", len(pages), 0x30, len(dirs))
    records = b"".join(struct.pack("<5H38s", h, sp, ep, sc, ec, n.encode()) for n, h, sp, ep, sc, ec in dirs)
    base = 146 + 48 * len(dirs) + 24 * len(pages)
    body, table = bytearray(), []
    for rows, first, last, glyphs in pages:
        positions, x = [0], 0
        matrix_rows = [[] for _ in range(rows)]
        for code in range(first, last + 1):
            g = glyphs[code]
            x += len(g[0])
            for y in range(rows):
                matrix_rows[y] += g[y]
            positions.append(x)
        xb = (x + 3) // 4
        matrix = bytearray()
        for row in matrix_rows:
            row = row + [0] * (4 * xb - len(row))
            for k in range(xb):
                a, b, c, d = row[4 * k:4 * k + 4]
                matrix.append(a << 6 | b << 4 | c << 2 | d)
        data = struct.pack(f"<{len(positions)}H", *positions) + bytes(matrix)
        table.append(struct.pack("<HBBHHHHIII", 2, 0, rows, xb, first, last, 0, base + len(body), 0, len(data)))
        body += data
    return head + counts + records + b"".join(table) + bytes(body)


require_cli()
work = tempfile.mkdtemp(prefix="kv-bench-fonts-")
try:
    original = fonts_bin(random.Random(11))
    rom = os.path.join(work, "Rom")
    fonts = os.path.join(work, "Fonts")
    os.makedirs(rom)
    with open(os.path.join(rom, "Fonts.bin"), "wb") as f:
        f.write(original)
    common = [CLI, "--ini", os.path.join(work, "kv.ini"), "--app-dir", work, "--rom", rom, "--fonts", fonts, "fonts"]
    copies = os.path.join(work, "copies")

    def unpack():
        fresh(fonts)
        return [[*common, "unpack"]]

    def cp_tree():
        fresh(copies)
        return [["cp", "-r", fonts, copies]]

    unpack_time, unpack_rss = best(unpack, ROUNDS)
    pictures = sorted(os.path.join(d, n) for d, _, names in os.walk(fonts) for n in names)
    assert len(pictures) == FONTS * GLYPHS, len(pictures)
    cp_tree_time, _ = best(cp_tree, ROUNDS)

    scan_time, scan_rss = best(lambda: [[*common, "scan"]], ROUNDS)
    head_time, _ = best(lambda: [["find", fonts, "-type", "f", "-exec", "head", "-c", "1078", "{}", "+"]], ROUNDS)

    def compile_fonts():
        fresh(os.path.join(rom, "fonts.mod"))
        return [[*common, "compile"]]

    def cat_and_cp():
        fresh(os.path.join(work, "copy.bin"))
        return [["cat", *pictures], ["cp", os.path.join(rom, "Fonts.bin"), os.path.join(work, "copy.bin")]]

    compile_time, compile_rss = best(compile_fonts, ROUNDS)
    with open(os.path.join(rom, "fonts.mod"), "rb") as f:
        assert f.read() == original, "fonts.mod differs from fonts.bin after unpack and compile"
    cat_time, _ = best(cat_and_cp, ROUNDS)

    peak = max(unpack_rss, scan_rss, compile_rss) / 1024
    print(f"fonts.bin {len(original) / 1024:.0f} KiB, {FONTS} fonts of {GLYPHS} glyphs; fonts.mod equals fonts.bin; "
          f"peak memory of kestrova-cli {peak:.1f} MiB (target < 64) {'ok' if peak < 64 else 'OVER TARGET'}")
    report("fonts unpack vs cp -r of the unpacked tree", unpack_time, cp_tree_time, 2.0)
    report("fonts scan (Read Dirs) vs find -exec head -c 1078", scan_time, head_time, 2.0)
    report("fonts compile vs cat of every picture + cp of fonts.bin", compile_time, cat_time, 2.0)
finally:
    shutil.rmtree(work, ignore_errors=True)
