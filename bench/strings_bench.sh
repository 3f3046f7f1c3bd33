#!/usr/bin/env bash
# strings.bin of 30 languages x 3000 strings: export to and import from the
# workbook against openpyxl writing and reading the same cells (target: each
# at most 0.3x), and load + save against cp of the file (target: at most 2x),
# in the same run; peak memory of kestrova-cli below 100 MiB.
# Uses build/bin/kestrova-cli, or the one named by KV_CLI, and Debian's
# python3-openpyxl (in the system interpreter).
set -euo pipefail
cd "$(dirname "$0")"
exec /usr/bin/python3 - "$@" <<'PY'
import os
import random
import shutil
import struct
import tempfile

from bench_lib import CLI, best, report, require_cli

LANGUAGES = 30
STRINGS = 3000
ROUNDS = 5

WORDS = {
    "latin": "menu video photo settings resolution quality format card delete all files record mode date time "
             "language volume brightness exposure white balance timer loop parking motion detection".split(),
    "accented": "réglages qualité durée luminosité débit exposição configuración grabación Auflösung "
                "Helligkeit Lautstärke Größe".split(),
    "cyrillic": "настройки видео фото качество формат карта удалить запись режим дата время язык громкость".split(),
    "cjk": ["設定", "ビデオ", "写真", "画質", "フォーマット", "削除", "録画", "日付", "時刻", "言語", "音量", "明るさ"],
}


def text(rnd, script):
    """A menu text: mostly one to four words, some long messages, a few empty."""
    roll = rnd.random()
    if roll < 0.05:
        return ""
    count = rnd.randint(1, 4) if roll < 0.85 else rnd.randint(8, 25)
    sep = "" if script == "cjk" else " "
    words = [rnd.choice(WORDS[script]) for _ in range(count)]
    out = sep.join(words)
    if roll > 0.95:
        out = out[: len(out) // 2] + "\n" + out[len(out) // 2:]
    return out[0].upper() + out[1:] if script != "cjk" else out


def strings_file(languages):
    """strings.bin laid out by the format's rules."""
    count, strings = len(languages), len(languages[0])
    blocks = []
    for texts in languages:
        data = bytearray()
        offsets = []
        running = 0
        empty = all(not t for t in texts)
        for k, t in enumerate(texts):
            if empty:
                offsets.append(0xFFFFFFFF)
            elif k == 0:
                offsets.append(0)
            elif k == 1 or t:
                offsets.append(running)
            else:
                offsets.append(0)
            if t:
                raw = t.encode("utf-16-le") + b"\0\0"
                data += raw
                running += len(raw)
        data += b"\0\0"
        blocks.append((struct.pack(f"<{strings}I", *offsets), bytes(data)))
    header = struct.pack("<IHHH", 0x01003456, 32, count, strings) + bytes(22)
    lengths = [len(d) for _, d in blocks]
    starts = []
    pos = 32 + count * 8
    for length in lengths:
        starts.append(pos)
        pos += strings * 4 + length
    table = struct.pack(f"<{2 * count}I", *lengths, *starts)
    return header + table + b"".join(o + d for o, d in blocks)


OPENPYXL_WRITE = """
import json, sys
from openpyxl import Workbook
languages = json.load(open(sys.argv[1], encoding="utf-8"))
wb = Workbook()
ws = wb.active
ws.title = "strings"
for c, texts in enumerate(languages, start=1):
    for r, t in enumerate(texts, start=1):
        if t:
            ws.cell(row=r, column=c, value=t)
wb.save(sys.argv[2])
"""

OPENPYXL_READ = """
import sys
from openpyxl import load_workbook
ws = load_workbook(sys.argv[1]).worksheets[0]
cells = [["" if v is None else str(v) for v in row] for row in ws.iter_rows(values_only=True)]
"""

require_cli()
work = tempfile.mkdtemp(prefix="kv-bench-strings-")
try:
    import json

    rnd = random.Random(10)
    scripts = ["latin"] * 18 + ["accented"] * 6 + ["cyrillic"] * 3 + ["cjk"] * 3
    languages = [[text(rnd, scripts[j]) for _ in range(STRINGS)] for j in range(LANGUAGES)]
    original = strings_file(languages)
    rom = os.path.join(work, "Rom")
    os.makedirs(rom)
    source = os.path.join(rom, "strings.bin")
    with open(source, "wb") as f:
        f.write(original)
    texts_json = os.path.join(work, "texts.json")
    with open(texts_json, "w", encoding="utf-8") as f:
        json.dump(languages, f, ensure_ascii=False)
    ours_xlsx = os.path.join(work, "strings.xlsx")
    theirs_xlsx = os.path.join(work, "openpyxl.xlsx")
    writer = os.path.join(work, "write.py")
    reader = os.path.join(work, "read.py")
    with open(writer, "w") as f:
        f.write(OPENPYXL_WRITE)
    with open(reader, "w") as f:
        f.write(OPENPYXL_READ)

    common = [CLI, "--ini", os.path.join(work, "kv.ini"), "--app-dir", work, "--rom", rom, "strings"]
    mod = os.path.join(rom, "strings.mod")

    export_time, export_rss = best(lambda: [[*common, "export"]], ROUNDS)
    openpyxl_write, _ = best(lambda: [["/usr/bin/python3", writer, texts_json, theirs_xlsx]], 3)
    import_time, import_rss = best(lambda: [[*common, "import"]], ROUNDS)
    with open(mod, "rb") as f:
        assert f.read() == original, "strings.mod differs from strings.bin after export and import"
    openpyxl_read, _ = best(lambda: [["/usr/bin/python3", reader, ours_xlsx]], 3)

    def save(replace):
        def commands():
            if not replace and os.path.exists(mod):
                os.remove(mod)
            os.sync()
            return [[*common, "save"]]
        return commands

    def cp():
        os.sync()
        return [["cp", source, os.path.join(work, "copy.bin")]]

    save_time, save_rss = best(save(False), ROUNDS * 4)
    # Replacing an existing strings.mod is the usual case; ext4 flushes a file
    # renamed over another one, and the safe output always renames.
    replace_time, _ = best(save(True), ROUNDS * 4)
    cp_time, _ = best(cp, ROUNDS * 4)
    with open(mod, "rb") as f:
        assert f.read() == original, "strings.mod differs from strings.bin after load and save"

    peak = max(export_rss, import_rss, save_rss) / 1024
    print(f"strings.bin {len(original) / 2**20:.2f} MiB, {LANGUAGES} languages x {STRINGS} strings; "
          f"workbook {os.path.getsize(ours_xlsx) / 2**20:.2f} MiB; peak memory of kestrova-cli {peak:.1f} MiB "
          f"(target < 100) {'ok' if peak < 100 else 'ABOVE TARGET'}; strings.mod equals strings.bin")
    report("strings export vs openpyxl writing the same cells", export_time, openpyxl_write, 0.3)
    report("strings import vs openpyxl reading the same cells", import_time, openpyxl_read, 0.3)
    report("strings save (load + save, new strings.mod) vs cp of strings.bin", save_time, cp_time, 2.0)
    report("strings save (load + save, replacing strings.mod) vs cp of strings.bin", replace_time, cp_time, 2.0)
finally:
    shutil.rmtree(work, ignore_errors=True)
PY
