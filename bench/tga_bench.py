"""Targa decode and encode speed and peak memory, ours against Pillow, on
large 24- and 32-bit pictures, plain and run-length encoded. Run by hand
from the repository:

    cmake -S . -B build -DPERLINDRE_BUILD_BENCH=ON && cmake --build build --target tga_bench
    /usr/bin/python3 bench/tga_bench.py build/bench/tga_bench

Each decoder and encoder runs in its own process (the files are made by
another), so the peak memory is its own; pillow_decode.py is Pillow's
decoding side. Decoding is measured in MB of file per second, encoding in MB
of pixels per second; an encoder first loads the file it then saves again
and again.
"""
import os
import subprocess
import sys
import tempfile

PILLOW_DECODE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pillow_decode.py")
PICTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench_picture.py")

# The picture in 24 and 32 bits, plain and run-length encoded.
TO_TARGA = r"""
import sys
from PIL import Image
folder = sys.argv[1]
for bits, name in ((24, "rgb"), (32, "rgba")):
    image = Image.open(folder + "/" + name + ".png")
    image.save(folder + "/%d-plain.tga" % bits)
    image.save(folder + "/%d-rle.tga" % bits, compression="tga_rle")
"""


# Loads argv[1], saves it argv[4] times to argv[2] (run-length when argv[3]
# is "rle") and prints the best speed in MB of pixels per second and the
# peak resident memory.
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


def output(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout.strip()


def main():
    ours = sys.argv[1] if len(sys.argv) > 1 else "build/bench/tga_bench"
    width, height = 6000, 4000
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.executable, PICTURE, str(width), str(height), folder], check=True)
        subprocess.run([sys.executable, "-c", TO_TARGA, folder], check=True)
        version = output(sys.executable, "-c", "import PIL; print(PIL.__version__)")
        out = os.path.join(folder, "out.tga")
        print("| file, %d x %d | size | decode: ZuridurAr | Pillow %s | encode: ZuridurAr | Pillow %s |"
              % (width, height, version, version))
        print("|---|---|---|---|---|---|")
        for bits in (24, 32):
            for kind in ("plain", "rle"):
                path = os.path.join(folder, "%d-%s.tga" % (bits, kind))
                print("| %d bits, %s | %.0f MB | %s | %s | %s | %s |" % (
                    bits, kind, os.path.getsize(path) / 1e6,
                    output(ours, "decode", path, "5"), output(sys.executable, PILLOW_DECODE, path, "5"),
                    output(ours, "encode", path, out, kind, "3"),
                    output(sys.executable, "-c", PILLOW_ENCODE, path, out, kind, "3")))


if __name__ == "__main__":
    main()
