"""Pillow's side of the benchmarks, run in a process of its own so that the
peak memory is Pillow's alone:

    pillow_decode.py FILE REPEAT [BYTES]

decodes FILE REPEAT times from a file object (given a name, Pillow maps raw
8-bit grey maps into memory instead of decoding them) and prints the best
speed in MB per second of BYTES (the file's size when not given) and the
peak resident memory.
"""
import os
import resource
import sys
import time

from PIL import Image


def main():
    path, repeat = sys.argv[1], int(sys.argv[2])
    size = int(sys.argv[3]) if len(sys.argv) > 3 else os.path.getsize(path)
    best = 1e300
    for _ in range(repeat):
        start = time.perf_counter()
        with open(path, "rb") as f, Image.open(f) as im:
            im.load()
        best = min(best, time.perf_counter() - start)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print("%.1f MB/s, peak %.1f MB" % (size / best / 1e6, peak))


if __name__ == "__main__":
    main()
