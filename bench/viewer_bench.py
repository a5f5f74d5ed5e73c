"""The viewer's responsiveness and memory on 24-megapixel pictures, in full
screen on a 1920 x 1080 virtual X server (Xvfb). Run by hand from the
repository, the viewer built with the benchmarks:

    cmake -S . -B build -DPERLINDRE_BUILD_VIEWER=ON -DPERLINDRE_BUILD_BENCH=ON
    cmake --build build --target viewer_bench
    /usr/bin/python3 bench/viewer_bench.py build/bench/viewer_bench [jpg|png]

Five 6000 x 4000 pictures (gradients and noise, made by Pillow) are shown
by a viewer with its own settings (full screen, automatic mode off); see
viewer_bench.cpp for what is measured. The same run over five 16 x 16
pictures gives the memory of the program without pictures (Qt, the window's
backing store, the library): the memory the pictures take is the
difference between the two peaks.
"""
import os
import subprocess
import sys
import tempfile

MAKE = r"""
import sys
from PIL import Image, ImageDraw
folder, kind = sys.argv[1], sys.argv[2]
width, height = int(sys.argv[3]), int(sys.argv[4])
for i in range(5):
    gradient = Image.linear_gradient("L").resize((width, height))
    noise = Image.effect_noise((width, height), 30 + 10 * i)
    rgb = Image.merge("RGB", (gradient, noise, gradient.rotate(90 * i, expand=False)))
    ImageDraw.Draw(rgb).ellipse((width // 8, height // 8, width // 2, height // 2), fill=(40 * i, 30, 200))
    rgb.save("%s/picture %d.%s" % (folder, i + 1, kind), quality=90) if kind == "jpg" else rgb.save(
        "%s/picture %d.%s" % (folder, i + 1, kind), compress_level=1)
"""


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else "build/bench/viewer_bench"
    kind = sys.argv[2] if len(sys.argv) > 2 else "jpg"
    with tempfile.TemporaryDirectory() as work:
        config = os.path.join(work, "config")
        os.makedirs(os.path.join(config, "Tormelis"))
        with open(os.path.join(config, "Tormelis", "Perlindre.conf"), "w") as f:
            f.write("[General]\nAutomatique=0\nIntervalle=3000\nPleinEcran=1\nProfondeur=0\n")
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        env.pop("QT_QPA_PLATFORM", None)
        for width, height in ((16, 16), (6000, 4000)):
            pictures = os.path.join(work, "%dx%d" % (width, height))
            os.makedirs(pictures)
            subprocess.run([sys.executable, "-c", MAKE, pictures, kind, str(width), str(height)], check=True)
            print("%d x %d pictures, %.1f MB each decoded:" % (width, height, width * height * 3 / 1048576))
            subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", bench, pictures], env=env, check=True)


if __name__ == "__main__":
    main()
