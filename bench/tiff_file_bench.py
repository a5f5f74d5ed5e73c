"""Whole-file TIFF decoding speed, ours (TTIFFGraphic into its bitmap)
against libtiff (every strip through TIFFReadEncodedStrip) and Pillow, on a
4000 x 3000 photo-like picture written by tiffcp uncompressed, LZW with and
without the horizontal predictor, deflate with it and JPEG, and a Group 4
page of 2480 x 3508 pixels. Run by hand from the repository (needs
libtiff-dev and libtiff-tools):

    cmake -S . -B build -DPERLINDRE_BUILD_BENCH=ON && cmake --build build --target tiff_file_bench
    /usr/bin/python3 bench/tiff_file_bench.py build/bench/tiff_file_bench

Speeds are MB of decoded pixels (our bitmap's bytes: 3 per pixel, one bit
per pixel for the page) per second of processor time for ours and libtiff,
the best of several runs; Pillow runs in a process of its own
(pillow_decode.py) and is timed by the clock.
"""
import os
import subprocess
import sys
import tempfile

from tiff_bench import page, photo

PILLOW_DECODE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pillow_decode.py")


def output(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout.strip()


def main():
    ours = sys.argv[1] if len(sys.argv) > 1 else "build/bench/tiff_file_bench"
    width, height = 4000, 3000
    with tempfile.TemporaryDirectory() as tmp:
        source, bilevel = os.path.join(tmp, "photo.tif"), os.path.join(tmp, "page.tif")
        photo(width, height).save(source)
        page(2480, 3508).save(bilevel)
        files = [(f"photo {width} x {height}, {label}", source, options, width * height * 3)
                 for label, options in (("uncompressed", ["-c", "none"]), ("LZW", ["-c", "lzw"]),
                                        ("LZW with predictor", ["-c", "lzw:2"]),
                                        ("deflate with predictor", ["-c", "zip:2"]),
                                        ("JPEG YCbCr 4:2:0", ["-c", "jpeg:90", "-r", "16"]))]
        files.append(("page 2480 x 3508, Group 4", bilevel, ["-c", "g4"], 2480 * 3508 // 8))
        pillow = output(sys.executable, "-c", "import PIL; print(PIL.__version__)")
        print(f"| File | Size | ZuridurAr | libtiff | Ratio | Pillow {pillow} |")
        print("|---|---|---|---|---|---|")
        for label, picture, options, pixels in files:
            path = os.path.join(tmp, "bench.tif")
            subprocess.run(["tiffcp", *options, picture, path], check=True)
            print(f"| {label} | {os.path.getsize(path) / 1e6:.1f} MB | {output(ours, path, '7')} | "
                  f"{output(sys.executable, PILLOW_DECODE, path, '5', str(pixels)).split(',')[0]} |")


if __name__ == "__main__":
    main()
