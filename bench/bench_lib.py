"""Shared pieces of the benchmark scripts: timing commands, building images."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLI = os.environ.get("KV_CLI", os.path.join(ROOT, "build", "bin", "kestrova-cli"))


def run(cmd):
    """Runs a command; returns (seconds, peak memory of that process in KiB).
    GNU time reports the peak of the command alone: a child forked from this
    script would count the script's own memory too."""
    with tempfile.NamedTemporaryFile("r") as report:
        t0 = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *cmd], check=True,
                       stdout=subprocess.DEVNULL)
        seconds = time.perf_counter() - t0
        return seconds, int(report.read().strip() or 0)


def best(cmds_factory, rounds=3):
    """Best time of several rounds of a list of commands run in sequence."""
    times = []
    rss = 0
    for _ in range(rounds):
        total = 0.0
        for cmd in cmds_factory():
            s, r = run(cmd)
            total += s
            rss = max(rss, r)
        times.append(total)
    return min(times), rss


def fresh(path):
    """Removes a file or folder left by the round before, and lets the system
    write back what is pending, so that no round pays for the one before."""
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.exists(path):
        os.remove(path)
    os.sync()


def section(payload, version=0x00010000):
    header = struct.pack("<8I", zlib.crc32(payload), version, 0x07DF0C1F, len(payload), 0xA0000000, 0, 0, 0)
    return header + bytes(224) + payload


def type7_image(sections):
    """Short-table image laid out as compilation lays it out."""
    tail = bytes(32)
    header_len = 4 * 17 + len(tail)
    table = [0] * 16
    body = bytearray()
    pos = header_len
    for slot, data in sorted(sections.items()):
        table[2 * slot] = pos
        body += data
        pos += len(data)
        table[2 * slot + 1] = pos
        fill = 2048 - len(data) % 2048
        body += bytes(fill)
        pos += fill
    return struct.pack("<16I", *table) + struct.pack("<I", 0x33219FBD) + tail + bytes(body)


def mixed_payload(size, seed=1):
    """Compressible but not trivial data: text-like runs mixed with noise."""
    import random
    rnd = random.Random(seed)
    words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9))) for _ in range(500)]
    out = bytearray()
    while len(out) < size:
        if rnd.random() < 0.1:
            out += rnd.randbytes(rnd.randint(8, 64))
        else:
            out += rnd.choice(words) + b" "
    return bytes(out[:size])


def report(name, ours, theirs, limit):
    ratio = ours / theirs if theirs > 0 else float("inf")
    verdict = "ok" if ratio <= limit else "SLOWER THAN TARGET"
    print(f"{name}: kestrova {ours:.3f} s, reference {theirs:.3f} s, ratio {ratio:.2f} (target <= {limit}) {verdict}")
    return ratio


def require_cli():
    if not os.access(CLI, os.X_OK):
        sys.exit(f"build kestrova-cli first ({CLI} not found)")
