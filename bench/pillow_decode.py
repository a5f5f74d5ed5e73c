"""Pillow's side of the benchmarks, run in a process of its own so that the
peak memory is Pillow's alone:

    pillow_decode.py FILE REPEAT [BYTES] [--before] [--processor-time]

decodes FILE REPEAT times from a file object (given a name, Pillow maps raw
8-bit grey maps into memory instead of decoding them) and prints the best
speed in MB per second of BYTES (the file's size when not given) and the
peak resident memory; with --before, also the resident memory just before
the first run (every file format plugin of Pillow's loaded, as ours has
every reader linked in; the file not yet opened). With --processor-time,
runs are timed by the process's processor time instead of the clock.
"""
import os
import resource
import sys
import time

from PIL import Image


def resident_mb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def main():
    args = sys.argv[1:]
    flags = {arg for arg in args if arg.startswith("--")}
    args = [arg for arg in args if arg not in flags]
    show_before = "--before" in flags
    clock = time.process_time if "--processor-time" in flags else time.perf_counter
    path, repeat = args[0], int(args[1])
    size = int(args[2]) if len(args) > 2 else os.path.getsize(path)
    Image.init()
    before = resident_mb()
    best = 1e300
    for _ in range(repeat):
        start = clock()
        with open(path, "rb") as f, Image.open(f) as im:
            im.load()
        best = min(best, clock() - start)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print("%.1f MB/s, peak %.1f MB" % (size / best / 1e6, peak) + (", before %.1f MB" % before if show_before else ""))


if __name__ == "__main__":
    main()
