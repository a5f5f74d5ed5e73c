#!/usr/bin/python3
"""Makes the pictures of samples/: one small, colourful picture per format
that Pillow, ImageMagick or OpenImageIO can write among those the library reads, in a
variety of pixel layouts. Run from anywhere with Debian's python3 (Pillow)
and ImageMagick's convert on PATH; the files are committed, so this only
needs to run again when the set changes."""

import colorsys
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.join(os.path.dirname(HERE), "samples")
WIDTH, HEIGHT = 64, 48


def picture(label, mode="RGB"):
    """A hue sweep with a sun and a label, so that stretching, colours and
    the format in view can all be told apart on screen."""
    image = Image.new("RGB", (WIDTH, HEIGHT))
    pixels = image.load()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            r, g, b = colorsys.hsv_to_rgb((x + y / 2) / WIDTH % 1.0, 0.8, 0.4 + 0.6 * y / HEIGHT)
            pixels[x, y] = (int(r * 255), int(g * 255), int(b * 255))
    draw = ImageDraw.Draw(image)
    draw.ellipse((40, 4, 58, 22), fill=(255, 240, 120), outline=(255, 255, 255))
    draw.rectangle((2, 30, 4 + 6 * len(label), 44), fill=(20, 20, 40))
    draw.text((4, 32), label, fill=(255, 255, 255), font=ImageFont.load_default())
    if mode == "RGBA":
        # Clear towards the right edge: the viewer lays alpha over black.
        alpha = Image.linear_gradient("L").rotate(90).resize((WIDTH, HEIGHT))
        image.putalpha(alpha.point(lambda a: 255 - a))
    elif mode == "P":
        image = image.quantize(64)
    elif mode != "RGB":
        image = image.convert(mode)
    return image


def save(name, label, mode="RGB", **options):
    picture(label, mode).save(os.path.join(SAMPLES, name), **options)


def through(program, package, name, label, mode, suffix, command):
    """Writes the sample with a tool of another package, from the picture
    saved by Pillow as suffix; command(tool, source, target) is its command
    line. Skipped with a word when the tool is not installed."""
    tool = shutil.which(program)
    if not tool:
        print(f"skipped {name}: {package}'s {program} is not installed", file=sys.stderr)
        return
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "source" + suffix)
        picture(label, mode).save(source)
        subprocess.run(command(tool, source, os.path.join(SAMPLES, name)), check=True)


def magick(name, label, mode="RGB", *arguments):
    """Formats Pillow does not write, through ImageMagick."""
    through("convert", "ImageMagick", name, label, mode, ".png",
            lambda tool, source, target: [tool, source, *arguments, target])


def oiiotool(name, label, mode="RGB"):
    """RLA through OpenImageIO's oiiotool."""
    through("oiiotool", "OpenImageIO", name, label, mode, ".png",
            lambda tool, source, target: [tool, source, "-o", target])


def tiffcp(name, label, mode, *arguments):
    """TIFF variants that Pillow does not write, through libtiff's tiffcp."""
    through("tiffcp", "libtiff", name, label, mode, ".tif",
            lambda tool, source, target: [tool, *arguments, source, target])


def main():
    os.makedirs(SAMPLES, exist_ok=True)
    save("pixmap.ppm", "PPM")
    save("greymap.pgm", "PGM", "L")
    save("bitmap.pbm", "PBM", "1")
    save("alpha.png", "PNG", "RGBA")
    save("palette.bmp", "BMP", "P")
    save("photo.jpg", "JPEG", quality=85)
    save("runlength.tga", "TGA", compression="tga_rle")
    save("zsoft.pcx", "PCX", "P")
    save("iris.sgi", "SGI")
    save("lzw.tif", "TIFF", compression="tiff_lzw")
    save("group4.tif", "G4", "1", compression="group4")
    save("cmyk.tif", "CMYK", "CMYK", compression="tiff_adobe_deflate")
    tiffcp("ycbcr-jpeg.tif", "JPEG", "RGB", "-c", "jpeg", "-r", "16")
    tiffcp("tiled.tif", "TILE", "RGB", "-c", "zip:2", "-t", "-w", "16", "-l", "16")
    magick("layers.psd", "PSD")
    magick("icon.ico", "ICO", "RGBA", "-define", "icon:auto-resize=32")
    oiiotool("matte.rla", "RLA", "RGBA")
    for name in sorted(os.listdir(SAMPLES)):
        print(f"{os.path.getsize(os.path.join(SAMPLES, name)):6d} {name}")


if __name__ == "__main__":
    main()
