"""Photoshop decoding speed and peak memory, ours against Pillow and
ImageMagick, on a 24-megapixel RGB document stored raw and PackBits-packed.
Run by hand from the repository:

    cmake -S . -B build -DPERLINDRE_BUILD_BENCH=ON && cmake --build build --target psd_bench
    /usr/bin/python3 bench/psd_bench.py build/bench/psd_bench

ImageMagick writes the documents (Pillow cannot), with a layer beside the
merged picture. Each decoder runs in its own process, so the peak memory is
its own; pillow_decode.py is Pillow's side, and ImageMagick decodes the
merged picture ([0]) into nothing. Speeds are MB of decoded pixels (width x
height x 3) per second, the best of several runs.
"""
import os
import subprocess
import sys
import tempfile

PILLOW_DECODE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pillow_decode.py")
PICTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench_picture.py")


# Runs argv[3:] argv[2] times and prints the best speed in MB per second of
# argv[1] bytes and the peak resident memory of the runs.
MAGICK_DECODE = r"""
import resource, subprocess, sys, time
best = 1e300
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    subprocess.run(sys.argv[3:], check=True)
    best = min(best, time.perf_counter() - start)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print("%.1f MB/s, peak %.1f MB" % (int(sys.argv[1]) / best / 1e6, peak))
"""


def output(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout.strip()


def main():
    ours = sys.argv[1] if len(sys.argv) > 1 else "build/bench/psd_bench"
    width, height = 6000, 4000
    with tempfile.TemporaryDirectory() as folder:
        png = os.path.join(folder, "rgb.png")
        subprocess.run([sys.executable, PICTURE, str(width), str(height), folder], check=True)
        pillow = output(sys.executable, "-c", "import PIL; print(PIL.__version__)")
        magick = output("convert", "-version").split()[2]
        print("| RGB document, %d x %d | size | ZuridurAr | Pillow %s | ImageMagick %s |" % (width, height, pillow, magick))
        print("|---|---|---|---|---|")
        for label, compression in (("raw", "None"), ("PackBits", "RLE")):
            path = os.path.join(folder, "%s.psd" % compression)
            subprocess.run(["convert", png, "-compress", compression, path], check=True)
            pixels = str(width * height * 3)
            print("| %s | %.0f MB | %s | %s | %s |" % (
                label, os.path.getsize(path) / 1e6, output(ours, path, "5"),
                output(sys.executable, PILLOW_DECODE, path, "5", pixels),
                output(sys.executable, "-c", MAGICK_DECODE, pixels, "3", "convert", path + "[0]", "null:")))


if __name__ == "__main__":
    main()
