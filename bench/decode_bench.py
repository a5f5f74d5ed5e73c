"""Decode speed and peak memory of PNG and the raw and run-length formats,
ours against the peers, side by side in one run. Run by hand from the
repository:

    cmake -S . -B build -DPERLINDRE_BUILD_BENCH=ON && cmake --build build --target decode_bench
    /usr/bin/python3 bench/decode_bench.py build/bench/decode_bench [WIDTH HEIGHT [FILE...]]

PNG goes against libpng (into blue-green-red rows, as ours), libspng (into
red-green-blue) and Pillow; PPM, PGM, Targa and BMP against Pillow and the
two floors of a raw format: a copy of the file's pixel bytes (read
beforehand) into pages fresh from the kernel the size of the picture, 4 KB
pages, and huge pages taken as our bitmaps take them (the like-for-like
floor); PCX and Targa run-length files against Pillow. Every decoder runs
in a process of its own, the best of several runs. Speeds are in MB of
decoded picture (width x height x bytes per pixel) per second of processor
time (all decode on one thread; on a shared machine wall time says more
about the neighbours than about the decoders); ratios are
ours over the peer's speed. Memory is what the decode adds to the process:
the peak resident memory less the resident memory just before the first
run (libraries loaded, the file not yet opened), over the decoded picture;
the raw peaks are shown beside it in MB.

Against the peers every case runs twice, as the pages column says. Fresh:
every run decodes into pages fresh from the kernel, as a program that
converts one picture does (the peers' large blocks are mapped and unmapped
each time: glibc's MALLOC_MMAP_THRESHOLD_ set). Reused: every run decodes
into the pages the last one gave back, as a viewer going from picture to
picture does (the peers as they are, their freed blocks kept by glibc for
the next; ours with --reuse-pages). The floors are fresh pages.
"""
import os
import subprocess
import sys
import tempfile

PILLOW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pillow_decode.py")
PHOTO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "photo_picture.py")

# The raw and run-length files, made from the photo-like picture.
MAKE = r"""
import sys
from PIL import Image, ImageDraw
width, height, folder = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
photo = Image.open(folder + "/photo.png")
photo.save(folder + "/photo.ppm")
photo.convert("L").save(folder + "/photo.pgm")
photo.save(folder + "/photo.tga")
photo.save(folder + "/photo.bmp")
# Flat stretches, gradients, a band of noise and an ellipse for the
# run-length codings: runs and literals of both kinds.
gradient = Image.linear_gradient("L").resize((width, height))
band = gradient.copy()
band.paste(Image.effect_noise((width // 3, height), 64), (width // 3, 0))
flat = Image.new("L", (width, height), 90)
drawing = Image.merge("RGB", (band, gradient.transpose(Image.Transpose.ROTATE_180), flat))
ImageDraw.Draw(drawing).ellipse((width // 10, height // 10, width // 2, height // 2), fill=(200, 30, 60))
drawing.save(folder + "/drawing-rle.tga", compression="tga_rle")
drawing.save(folder + "/drawing.pcx")
drawing.quantize(256).save(folder + "/drawing-8bit.pcx")
"""

RAW_PEERS = ("pillow", "memcpy", "memcpy-huge", "read-huge")
# Peers that allocate the picture themselves, run with fresh and reused pages.
ALLOCATING = ("libpng", "spng", "pillow")
# Blocks from 1 MB up mapped fresh and unmapped when freed.
FRESH_PAGES = {"MALLOC_MMAP_THRESHOLD_": str(1 << 20)}
# (file, bytes per pixel, peers, repeats)
CASES = (
    ("photo.png", 3, ("libpng", "spng", "pillow"), 3),
    ("photo-alpha.png", 4, ("libpng", "spng", "pillow"), 3),
    ("photo.ppm", 3, RAW_PEERS, 5),
    ("photo.pgm", 1, RAW_PEERS, 5),
    ("photo.tga", 3, RAW_PEERS, 5),
    ("photo.bmp", 3, RAW_PEERS, 5),
    ("drawing-rle.tga", 3, ("pillow",), 5),
    ("drawing.pcx", 3, ("pillow",), 5),
    ("drawing-8bit.pcx", 1, ("pillow",), 5),
)
NAMES = {"libpng": "libpng", "spng": "libspng", "pillow": "Pillow", "memcpy": "memcpy, fresh 4 KB pages",
         "memcpy-huge": "memcpy, fresh 2 MB pages",
         "read-huge": "read, fresh 2 MB pages"}


def run(command, environment=None):
    """(speed in MB/s, MB the decode added, peak in MB), or None."""
    done = subprocess.run(command, capture_output=True, text=True, env={**os.environ, **(environment or {})})
    if done.returncode != 0:
        return None
    speed, peak, before = (float(field.split()[-2]) for field in done.stdout.strip().split(", "))
    return speed, peak - before, peak


def best(kept, new):
    """The best of two runs: the faster speed, the lower memory."""
    if kept is None or new is None:
        return new or kept
    return tuple(max(a, b) if i == 0 else min(a, b) for i, (a, b) in enumerate(zip(kept, new)))


ROUNDS = 2


def main():
    ours = sys.argv[1] if len(sys.argv) > 1 else "build/bench/decode_bench"
    width, height = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) > 3 else (6000, 4000)
    only = sys.argv[4:]  # file names of the cases to run; all when none
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.executable, PHOTO, str(width), str(height), folder], check=True)
        subprocess.run([sys.executable, "-c", MAKE, str(width), str(height), folder], check=True)
        print("%d x %d pictures; speed in MB of picture per second of processor time, ratio = ours / peer,"
              " memory = (peak - resident before the first run) / picture, peak in MB" % (width, height))
        print()
        print("| file | size | pages | ZuridurAr | peer | peer's speed | ratio | memory, ours | memory, peer"
              " | peak, ours | peak, peer |")
        print("|---|---|---|---|---|---|---|---|---|---|---|")
        for name, pixel_bytes, peers, repeat in CASES:
            if only and name not in only:
                continue
            path = os.path.join(folder, name)
            picture = width * height * pixel_bytes
            for peer in peers:
                if peer == "pillow":
                    theirs_command = [sys.executable, PILLOW, path, str(repeat), str(picture), "--before",
                                      "--processor-time"]
                else:
                    theirs_command = [ours, path, str(repeat), str(picture), "--" + peer]
                for pages in ("fresh", "reused") if peer in ALLOCATING else ("fresh",):
                    mine_command = [ours, path, str(repeat), str(picture)]
                    if pages == "reused":
                        mine_command.append("--reuse-pages")
                    environment = FRESH_PAGES if pages == "fresh" else None
                    # Ours and the peer take turns, the best of each kept: on a
                    # shared machine the load then weighs on both alike.
                    mine, theirs = None, None
                    for _ in range(ROUNDS):
                        mine = best(mine, run(mine_command))
                        theirs = best(theirs, run(theirs_command, environment))
                    if theirs is None:
                        print("| %s | | %s | | %s | not built | | | | | |" % (name, pages, NAMES[peer]))
                        continue
                    print("| %s | %.0f MB | %s | %.0f MB/s | %s | %.0f MB/s | %.2f | %.2f | %.2f | %.0f MB | %.0f MB |"
                          % (name, os.path.getsize(path) / 1e6, pages, mine[0], NAMES[peer], theirs[0],
                             mine[0] / theirs[0], mine[1] * 2**20 / picture, theirs[1] * 2**20 / picture, mine[2],
                             theirs[2]), flush=True)


if __name__ == "__main__":
    main()
