"""PNG decode speed and peak memory, ours against libpng and Pillow, on large
8-bit RGB and RGBA pictures and a 16-bit RGB one, each plain and Adam7
interlaced. Run by hand from the repository:

    cmake -S . -B build -DPERLINDRE_BUILD_BENCH=ON && cmake --build build --target png_bench
    /usr/bin/python3 bench/png_bench.py build/bench/png_bench

The libpng column needs libpng-dev when png_bench is built. Pillow writes the
plain files and ImageMagick the interlaced ones (Pillow writes none) and the
16-bit ones. Each decoder runs in its own process, so the peak memory is its
own. Speeds are in MB of decoded samples (width x height x bytes per pixel as
stored) per second, the best of several runs.
"""
import os
import subprocess
import sys
import tempfile

PILLOW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pillow_decode.py")

PHOTO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "photo_picture.py")

# (name, ImageMagick arguments or None for Pillow's own file, bytes per pixel, repeats)
FILES = (
    ("photo.png", None, 3, 5),
    ("rgb8-interlaced.png", ["photo.png", "-interlace", "PNG", "PNG24:"], 3, 5),
    ("photo-alpha.png", None, 4, 5),
    ("rgba8-interlaced.png", ["photo-alpha.png", "-interlace", "PNG", "PNG32:"], 4, 5),
    ("rgb16.png", ["photo.png", "-depth", "16", "-blur", "0x1", "PNG48:"], 6, 3),
    ("rgb16-interlaced.png", ["rgb16.png", "-interlace", "PNG", "PNG48:"], 6, 3),
)


def main():
    ours = sys.argv[1] if len(sys.argv) > 1 else "build/bench/png_bench"
    width, height = 4000, 3000
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.executable, PHOTO, str(width), str(height), folder], check=True)
        for name, magick, _, _ in FILES:
            if magick:
                source, *options, kind = magick
                subprocess.run(["convert", os.path.join(folder, source), *options, kind + os.path.join(folder, name)],
                               check=True)
        version = subprocess.run([sys.executable, "-c", "import PIL; print(PIL.__version__)"], capture_output=True,
                                 text=True, check=True).stdout.strip()
        libpng = subprocess.run([ours, os.path.join(folder, "photo.png"), "1", "--libpng"], capture_output=True,
                                text=True).returncode == 0
        print("| file, %d x %d | size | ZuridurAr | libpng | Pillow %s |" % (width, height, version))
        print("|---|---|---|---|---|")
        for name, _, pixel_bytes, repeat in FILES:
            path = os.path.join(folder, name)
            mine = subprocess.run([ours, path, str(repeat)], capture_output=True, text=True, check=True).stdout.strip()
            peer = subprocess.run([ours, path, str(repeat), "--libpng"], capture_output=True, text=True,
                                  check=True).stdout.strip() if libpng else "not built"
            pil = subprocess.run([sys.executable, PILLOW, path, str(repeat), str(width * height * pixel_bytes)],
                                 capture_output=True, text=True, check=True).stdout.strip()
            print("| %s | %.0f MB | %s | %s | %s |" % (name, os.path.getsize(path) / 1e6, mine, peer, pil))


if __name__ == "__main__":
    main()
