#!/usr/bin/env python3
"""Times zorp on its largest input beside cp and reports its peak resident memory.

The input is a Windows layout file of 4370 64x64 glyphs (the whole host user-defined area).
Each conversion (-e3 and -e6) is timed against copying the same file with cp in the same run;
the ratio of the median wall times should stay within 5 (CPU times are shown beside them, as
the machine may be shared). Peak resident memory is measured for the full file and for a file
of 10 glyphs: zorp holds one glyph at a time, so the two must match. Exits 1 when a target is
missed. Use a Release build.

    benchmarks/zorp/zorp_benchmark.py [path/to/zorp] [--runs N]
"""
import argparse
import os
import statistics
import subprocess
import struct
import sys
import tempfile
import time

GLYPHS = 4370
RATIO_TARGET = 5.0
MEMORY_SLACK_KB = 256


def windows_font(count):
    """A Windows layout font of `count` 64x64 glyphs with varied bitmaps."""
    base, directory = 128, 16
    head = bytearray(b"Windows")
    head += bytes(base + directory + 4 * count - len(head))
    struct.pack_into("<H", head, 78, count)
    struct.pack_into("<I", head, 98, base)
    struct.pack_into("<I", head, base + 4, directory)
    glyphs = bytearray()
    first = len(head)
    for i in range(count):
        struct.pack_into("<I", head, base + directory + 4 * i, first + len(glyphs) - base)
        glyphs += struct.pack("<HHHH", 520, 0, 64, 64)
        glyphs += bytes(((i * 131 + j * 17) ^ (j >> 3)) & 0xFF for j in range(512))
    return bytes(head + glyphs)


def run_timed(argv, cwd, answers_file=None):
    """Runs a program; returns (wall seconds, CPU seconds)."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    if answers_file:
        actions.append((os.POSIX_SPAWN_OPEN, 0, answers_file, os.O_RDONLY, 0))
    here = os.getcwd()
    os.chdir(cwd)
    try:
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        os.chdir(here)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed with status {os.waitstatus_to_exitcode(status)}")
    return elapsed, usage.ru_utime + usage.ru_stime


def peak_memory(zorp, font, option, cwd):
    """Peak resident kilobytes of zorp over a whole conversion.

    zorp is stopped at its table question, after the last glyph, and its high-water mark is
    read from /proc; a child's rusage would also count the interpreter it was forked from."""
    out = os.path.join(cwd, "fnt.fnt")
    if os.path.exists(out):
        os.remove(out)
    child = subprocess.Popen([zorp, font, option], cwd=cwd, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, env={**os.environ, "LC_ALL": "C"})
    seen = b""
    question = "変換テーブル".encode()
    while question not in seen:
        chunk = os.read(child.stdout.fileno(), 4096)
        if not chunk:
            sys.exit("zorp ended before its table question")
        seen += chunk
    with open(f"/proc/{child.pid}/status") as status:
        peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
    child.communicate(b"n\n")
    return peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zorp", nargs="?", default="build/bin/zorp")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    zorp = os.path.abspath(args.zorp)

    with tempfile.TemporaryDirectory(prefix="zorp-bench-") as work:
        big = os.path.join(work, "big.fon")
        small = os.path.join(work, "small.fon")
        with open(big, "wb") as f:
            f.write(windows_font(GLYPHS))
        with open(small, "wb") as f:
            f.write(windows_font(10))
        size_mb = os.path.getsize(big) / 1e6
        print(f"input: {GLYPHS} glyphs of 64x64, {size_mb:.2f} MB; {args.runs} runs each (median)")

        answers = os.path.join(work, "answers")
        with open(answers, "w") as f:
            f.write("n\n")
        ok = True
        for option, out_bytes in (("-e3", 128), ("-e6", 512)):
            zorp_runs, cp_runs = [], []
            for _ in range(args.runs):
                out = os.path.join(work, "fnt.fnt")
                if os.path.exists(out):
                    os.remove(out)
                zorp_runs.append(run_timed([zorp, big, option], work, answers))
                expected = 16 + GLYPHS * (4 + out_bytes)
                if os.path.getsize(out) != expected:
                    sys.exit(f"zorp {option} wrote {os.path.getsize(out)} bytes, not {expected}")
                cp_runs.append(run_timed(["cp", big, os.path.join(work, "copy.fon")], work))
            zw = statistics.median(r[0] for r in zorp_runs)
            zc = statistics.median(r[1] for r in zorp_runs)
            cw = statistics.median(r[0] for r in cp_runs)
            cc = statistics.median(r[1] for r in cp_runs)
            ratio = zw / cw
            ok = ok and ratio <= RATIO_TARGET
            print(f"zorp {option}: wall {zw * 1000:6.2f} ms (cpu {zc * 1000:5.2f})   "
                  f"cp: wall {cw * 1000:6.2f} ms (cpu {cc * 1000:5.2f})   "
                  f"ratio {ratio:4.2f} (target <= {RATIO_TARGET})")

        for option in ("-e3", "-e6"):
            few = peak_memory(zorp, small, option, work)
            many = peak_memory(zorp, big, option, work)
            grows = many - few > MEMORY_SLACK_KB
            ok = ok and not grows
            print(f"peak RSS {option}: 10 glyphs {few} KB, {GLYPHS} glyphs {many} KB "
                  f"({'grows with the input' if grows else 'flat'})")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
