"""Resampling speed, Stretch against Pillow's resize, on a 24-megapixel
picture reduced to 1920 x 1080 (the viewer's full-screen case) and enlarged
from 1920 x 1080 to 3840 x 2160. Run by hand from the repository:

    cmake -S . -B build -DPERLINDRE_BUILD_BENCH=ON && cmake --build build --target resample_bench
    /usr/bin/python3 bench/resample_bench.py build/bench/resample_bench

Each side runs in its own process, best of five runs. Pillow's resize is
single-threaded; ours is shown with one thread and with one per processor.
"""
import os
import subprocess
import sys

# Pillow's side: argv as for resample_bench; prints the best time.
PILLOW = r"""
import resource, sys, time
from PIL import Image
w, h, nw, nh, name, repeat = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], int(sys.argv[6])
mode = "RGBA" if len(sys.argv) > 7 else "RGB"
im = Image.effect_noise((w, h), 40).convert(mode)
im.load()
best = 1e300
for _ in range(repeat):
    start = time.perf_counter()
    im.resize((nw, nh), getattr(Image.Resampling, name))
    best = min(best, time.perf_counter() - start)
print("%.0f ms, peak %.1f MB" % (best * 1e3, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
"""

# Our filter numbers and Pillow's names where Pillow has the filter.
CASES = [
    ("Lanczos 3", 5, "LANCZOS", (6000, 4000, 1920, 1080)),
    ("Triangle", 1, "BILINEAR", (6000, 4000, 1920, 1080)),
    ("Box", 0, "BOX", (6000, 4000, 1920, 1080)),
    ("Mitchell (Pillow: bicubic)", 6, "BICUBIC", (1920, 1080, 3840, 2160)),
]


def output(*command):
    return subprocess.run([str(c) for c in command], capture_output=True, text=True, check=True).stdout.strip()


def main():
    ours = sys.argv[1] if len(sys.argv) > 1 else "build/bench/resample_bench"
    version = output(sys.executable, "-c", "import PIL; print(PIL.__version__)")
    print("| filter, size | ZuridurAr, 1 thread | ZuridurAr, %d threads | Pillow %s |" % (os.cpu_count(), version))
    print("|---|---|---|---|")
    for label, number, pillow, (w, h, nw, nh) in CASES:
        for alpha in ([], ["alpha"]) if number == 5 else ([],):
            print("| %s, %d x %d to %d x %d%s | %s | %s | %s |" % (
                label, w, h, nw, nh, ", RGBA" if alpha else "",
                output(ours, w, h, nw, nh, number, 1, 5, *alpha),
                output(ours, w, h, nw, nh, number, 0, 5, *alpha),
                output(sys.executable, "-c", PILLOW, w, h, nw, nh, pillow, 5, *alpha)))


if __name__ == "__main__":
    main()
