"""Targa decode and encode speed and peak memory, ours against Pillow, on
large 24- and 32-bit pictures, plain and run-length encoded. Run by hand
from the repository:

    cmake -S . -B build -DPERLINDRE_BUILD_BENCH=ON && cmake --build build --target tga_bench
    /usr/bin/python3 bench/tga_bench.py build/bench/tga_bench

Each decoder and encoder runs in its own process started from a small one
(the files are made by another), so the peak memory is its own. Decoding is
measured in MB of file per second, encoding in MB of pixels per second; an
encoder first loads the file it then saves again and again.
"""
import json
import os
import subprocess
import sys
import tempfile

PILLOW_DECODE = r"""
import resource, sys, time
from PIL import Image
best = 1e300
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    with open(sys.argv[1], "rb") as f, Image.open(f) as im:
        im.load()
    best = min(best, time.perf_counter() - start)
size = __import__("os").path.getsize(sys.argv[1])
print("%.1f MB/s, peak %.1f MB" % (size / best / 1e6, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
"""

PILLOW_ENCODE = r"""
import resource, sys, time
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
best = 1e300
for _ in range(int(sys.argv[4])):
    start = time.perf_counter()
    im.save(sys.argv[2], compression="tga_rle" if sys.argv[3] == "rle" else None)
    best = min(best, time.perf_counter() - start)
pixels = im.width * im.height * len(im.getbands())
print("%.1f MB/s, peak %.1f MB" % (pixels / best / 1e6, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
"""


def make_files(folder, width=6000, height=4000):  # runs in a child process
    """(name, path): a picture with flat stretches, gradients and a band of
    noise, so that run-length packets of both kinds occur, in 24 and 32
    bits, plain and run-length encoded."""
    from PIL import Image, ImageDraw
    gradient = Image.linear_gradient("L").resize((width, height))
    noise = Image.effect_noise((width // 3, height), 64)
    red = gradient.copy()
    red.paste(noise, (width // 3, 0))
    colour = Image.merge("RGB", (red, gradient.transpose(Image.Transpose.ROTATE_180), Image.new("L", (width, height), 90)))
    ImageDraw.Draw(colour).ellipse((width // 10, height // 10, width // 2, height // 2), fill=(200, 30, 60))
    alpha = Image.radial_gradient("L").resize((width, height))
    files = []
    for bits, image in ((24, colour), (32, Image.merge("RGBA", (*colour.split(), alpha)))):
        for compression in (None, "tga_rle"):
            name = "%d-bit %s.tga" % (bits, "run-length" if compression else "plain")
            path = os.path.join(folder, name)
            image.save(path, compression=compression)
            files.append((name, path))
    return files


def main():
    ours = sys.argv[1] if len(sys.argv) > 1 else "build/bench/tga_bench"
    with tempfile.TemporaryDirectory() as folder:
        made = subprocess.run([sys.executable, "-c", "import json, sys; sys.path.insert(0, sys.argv[1]); import tga_bench; "
                               "print(json.dumps(tga_bench.make_files(sys.argv[2])))", os.path.dirname(__file__), folder],
                              capture_output=True, text=True, check=True).stdout
        version = subprocess.run([sys.executable, "-c", "import PIL; print(PIL.__version__)"], capture_output=True,
                                 text=True, check=True).stdout.strip()
        out = os.path.join(folder, "out.tga")

        def run(*command):
            return subprocess.run(command, capture_output=True, text=True, check=True).stdout.strip()

        print("| file | size | decode: zuridurar | Pillow %s | encode: zuridurar | Pillow %s |" % (version, version))
        print("|---|---|---|---|---|---|")
        for name, path in json.loads(made):
            kind = "rle" if "run-length" in name else "raw"
            print("| %s | %.0f MB | %s | %s | %s | %s |" % (
                name, os.path.getsize(path) / 1e6,
                run(ours, "decode", path, "5"), run(sys.executable, "-c", PILLOW_DECODE, path, "5"),
                run(ours, "encode", path, out, kind, "3"), run(sys.executable, "-c", PILLOW_ENCODE, path, out, kind, "3")))


if __name__ == "__main__":
    main()
