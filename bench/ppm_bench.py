"""PPM decode speed and peak memory, ours against Pillow, on a large P6 and
P5 (and their 16-bit forms). Run by hand from the repository:

    cmake -S . -B build -DPERLINDRE_BUILD_BENCH=ON && cmake --build build --target ppm_bench
    /usr/bin/python3 bench/ppm_bench.py build/bench/ppm_bench

Each decoder runs in its own process started from a small one (the files are
made by another), so the peak memory is its own; pillow_decode.py is
Pillow's side.
"""
import json
import os
import subprocess
import sys
import tempfile

PILLOW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pillow_decode.py")


def make_files(folder, width=6000, height=4000):  # runs in a child process
    """(name, path, repeats): large 8-bit maps, and smaller 16-bit ones,
    which Pillow decodes sample by sample in Python."""
    from PIL import Image
    noise = Image.effect_noise((width, height), 64)
    gradient = Image.linear_gradient("L").resize((width, height))
    colour = Image.merge("RGB", (noise, gradient, gradient.transpose(Image.Transpose.FLIP_LEFT_RIGHT)))
    files = []
    for name, image in (("large.ppm", colour), ("large.pgm", noise)):
        path = os.path.join(folder, name)
        image.save(path)
        files.append((name, path, 5))
    for name, image, magic in (("medium16.ppm", colour, b"P6"), ("medium16.pgm", noise, b"P5")):
        image = image.crop((0, 0, 1200, 800))
        data = image.tobytes()
        wide = bytearray(2 * len(data))
        wide[0::2] = data  # x 257: both bytes the same
        wide[1::2] = data
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(magic + b"\n%d %d\n65535\n" % image.size + bytes(wide))
        files.append((name, path, 2))
    return files


def main():
    ours = sys.argv[1] if len(sys.argv) > 1 else "build/bench/ppm_bench"
    with tempfile.TemporaryDirectory() as folder:
        made = subprocess.run([sys.executable, "-c", "import json, sys; sys.path.insert(0, sys.argv[1]); import ppm_bench; "
                               "print(json.dumps(ppm_bench.make_files(sys.argv[2])))", os.path.dirname(__file__), folder],
                              capture_output=True, text=True, check=True).stdout
        version = subprocess.run([sys.executable, "-c", "import PIL; print(PIL.__version__)"], capture_output=True,
                                 text=True, check=True).stdout.strip()
        print("| file | size | zuridurar | Pillow %s |" % version)
        print("|---|---|---|---|")
        for name, path, repeat in json.loads(made):
            mine = subprocess.run([ours, path, str(repeat)], capture_output=True, text=True, check=True).stdout.strip()
            pil = subprocess.run([sys.executable, PILLOW, path, str(repeat)], capture_output=True, text=True,
                                 check=True).stdout.strip()
            print("| %s | %.0f MB | %s | %s |" % (name, os.path.getsize(path) / 1e6, mine, pil))


if __name__ == "__main__":
    main()
