"""TIFF strip decoding speed, ours against libtiff: LZW and deflate strips
(with the horizontal predictor) of a 24-megapixel photo-like picture, and a
Group 4 page of 2480 x 3508 pixels, written by tiffcp. Run by hand from the
repository (needs libtiff-dev and libtiff-tools):

    cmake -S . -B build -DPERLINDRE_BUILD_BENCH=ON && cmake --build build --target tiff_bench
    /usr/bin/python3 bench/tiff_bench.py build/bench/tiff_bench
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw


def photo(width, height):
    """Smooth gradients under fine grain, like a photograph."""
    red = Image.linear_gradient("L").resize((width, height))
    green = Image.radial_gradient("L").resize((width, height))
    blue = Image.blend(red, Image.effect_noise((width, height), 40), 0.3)
    picture = Image.merge("RGB", (red, green, blue))
    grain = Image.effect_noise((width, height), 6).convert("RGB")
    return Image.blend(picture, grain, 0.15)


def page(width, height):
    """A page of text-like marks: words of bars in lines, with margins."""
    image = Image.new("1", (width, height), 1)
    draw = ImageDraw.Draw(image)
    y = 200
    seed = 1
    while y < height - 200:
        x = 200
        while x < width - 300:
            seed = (seed * 1103515245 + 12345) % 2 ** 31
            word = 40 + seed % 160
            for letter in range(x, x + word, 14):
                draw.rectangle((letter, y + (seed >> (letter % 7)) % 8, letter + 9, y + 30), fill=0)
            x += word + 25
        y += 60
    return image


def main():
    bench = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        source = os.path.join(tmp, "photo.tif")
        photo(6000, 4000).save(source)
        for compression in ("lzw:2", "zip:2"):
            path = os.path.join(tmp, compression.replace(":", "_") + ".tif")
            subprocess.run(["tiffcp", "-c", compression, source, path], check=True)
            files.append((f"photo 6000 x 4000, {compression}", path))
        bilevel = os.path.join(tmp, "page.tif")
        page(2480, 3508).save(bilevel)
        path = os.path.join(tmp, "g4.tif")
        subprocess.run(["tiffcp", "-c", "g4", "-r", "3508", bilevel, path], check=True)
        files.append(("page 2480 x 3508, g4", path))
        for label, path in files:
            result = subprocess.run([bench, path, "7"], capture_output=True, text=True, check=True)
            print(f"{label} ({os.path.getsize(path) // 1000} kB): {result.stdout.strip()}")


if __name__ == "__main__":
    main()
