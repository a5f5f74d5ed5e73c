"""Source pictures for the tests that make files at test time, and the
comparisons the Windows formats need beyond oracle.py."""
import subprocess

from oracle import DifferentialCase, Image, decode_ours, opaque


def source_picture(width=37, height=23, alpha=False):
    """A Pillow image with smooth gradients, hard edges and noise, so that
    every bit of every channel matters; odd sizes exercise row padding."""
    from PIL import Image as PILImage, ImageDraw
    red = PILImage.linear_gradient("L").resize((width, height))
    green = PILImage.radial_gradient("L").resize((width, height))
    blue = PILImage.effect_noise((width, height), 80)
    picture = PILImage.merge("RGB", (red, green, blue))
    draw = ImageDraw.Draw(picture)
    draw.rectangle((width // 4, height // 4, width // 2, height // 2), fill=(250, 5, 128))
    if alpha:
        mask = PILImage.linear_gradient("L").rotate(90).resize((width, height))
        picture.putalpha(mask)
    return picture


def levels(image, bits):
    """The picture with each of red, green, blue, alpha cut to its number of
    significant bits: for oracles that widen n-bit samples by shifting only."""
    data = bytearray(image.rgba)
    for i in range(len(data)):
        data[i] >>= 8 - bits[i % 4]
    return Image(image.width, image.height, bytes(data))


def flatten(image, colour):
    """The picture with every fully transparent pixel replaced by colour."""
    data = bytearray(image.rgba)
    for i in range(0, len(data), 4):
        if data[i + 3] == 0:
            data[i:i + 4] = bytes(colour) + b"\xff"
    return Image(image.width, image.height, bytes(data))


def run(*command):
    subprocess.run(command, check=True, capture_output=True, timeout=120)


class ComparisonCase(DifferentialCase):
    """assertMatches: our decode of a file against an oracle's, compared
    "exact", "opaque" (colours only), ("opaque", tolerance), ("within",
    tolerance), ("levels", significant bits of red, green, blue, alpha) or
    ("flatten", colour of the oracle's fully transparent pixels)."""

    def assertMatches(self, path, oracle, comparison, label):
        ours, theirs = decode_ours(path), oracle(path)
        if comparison == "exact":
            self.assertSamePixels(ours, theirs, 0, label)
        elif comparison == "opaque":
            self.assertSamePixels(opaque(ours), opaque(theirs), 0, label)
        elif comparison[0] == "opaque":
            self.assertSamePixels(opaque(ours), opaque(theirs), comparison[1], label)
        elif comparison[0] == "within":
            self.assertSamePixels(ours, theirs, comparison[1], label)
        elif comparison[0] == "levels":
            self.assertSamePixels(levels(ours, comparison[1]), levels(theirs, comparison[1]), 0, label)
        else:
            self.assertSamePixels(ours, flatten(theirs, comparison[1]), 0, label)
