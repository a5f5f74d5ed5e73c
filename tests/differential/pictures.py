"""Source pictures for the tests that make files at test time, and the
comparisons the Windows formats need beyond oracle.py."""
import os
import subprocess

from oracle import DifferentialCase, Image, decode_ours, decode_pillow, opaque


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


def lab_to_rgb(l, a, b):
    """8-bit L* (0..255), a* and b* (around 128) to red, green, blue, as the
    colour manager converts them: X, Y and Z relative to 1, no reference white."""
    L, A, B = l / 2.55, a - 128, b - 128
    if L < 7.9996:
        y = L / 903.3
        x, z = y + A / 3893.5, y - B / 1557.4
    else:
        fy = (L + 16) / 116
        x, y, z = (fy + A / 500) ** 3, fy ** 3, (fy - B / 200) ** 3

    def level(v):
        return min(255, max(0, round(255 * v)))

    return (level(2.998 * x - 1.458 * y - 0.541 * z), level(-0.952 * x + 1.893 * y + 0.059 * z),
            level(0.099 * x - 0.198 * y + 1.099 * z))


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

    def assertMatchesListed(self, path, oracles, label):
        """assertMatches against the (oracle, comparison) oracles lists for
        the file's name, Pillow's exact decode for files it does not list."""
        oracle, comparison = oracles.get(os.path.basename(path), (decode_pillow, "exact"))
        self.assertMatches(path, oracle, comparison, label)
