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

# The Targa benchmark's picture: flat stretches, gradients and a band of
# noise, so that PackBits meets runs and literals.
MAKE = r"""
import sys
from PIL import Image, ImageDraw
width, height, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
gradient = Image.linear_gradient("L").resize((width, height))
red = gradient.copy()
red.paste(Image.effect_noise((width // 3, height), 64), (width // 3, 0))
flat = Image.new("L", (width, height), 90)
rgb = Image.merge("RGB", (red, gradient.transpose(Image.Transpose.ROTATE_180), flat))
ImageDraw.Draw(rgb).ellipse((width // 10, height // 10, width // 2, height // 2), fill=(200, 30, 60))
rgb.save(path)
"""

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
        png = os.path.join(folder, "source.png")
        subprocess.run([sys.executable, "-c", MAKE, str(width), str(height), png], check=True)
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
