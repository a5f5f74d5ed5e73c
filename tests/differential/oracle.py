"""Decode pictures with zuridurar and with trusted decoders, and compare them.

Every decoder gives an Image: width, height and RGBA bytes (8 bits per
sample). Tests make files at test time with Pillow, ImageMagick or netpbm,
or read the third-party corpus in place, and compare pixel by pixel.
"""
import csv
import os
import shutil
import subprocess
import tempfile
import unittest
from dataclasses import dataclass

ZURIDURAR = os.environ.get("ZURIDURAR", "zuridurar")
CORPUS = os.environ.get("PERLINDRE_CORPUS", "")


@dataclass
class Image:
    width: int
    height: int
    rgba: bytes

    def pixel(self, x, y):
        i = 4 * (y * self.width + x)
        return tuple(self.rgba[i:i + 4])


class DecodeError(Exception):
    """Our decoder refused the file; the message is the library's."""


class Crash(AssertionError):
    """Our decoder died or a sanitizer spoke: always a failure."""


def parse_pam(data):
    """Reads the P7 RGB_ALPHA files zuridurar writes (and ImageMagick's PAM)."""
    header, _, body = data.partition(b"ENDHDR\n")
    fields = {}
    for line in header.decode("ascii").splitlines()[1:]:
        if line and not line.startswith("#"):
            key, _, value = line.partition(" ")
            fields[key] = value.strip()
    width, height, depth = int(fields["WIDTH"]), int(fields["HEIGHT"]), int(fields["DEPTH"])
    if int(fields.get("MAXVAL", 255)) != 255:
        raise ValueError("only 8-bit PAM is read here")
    if depth == 4:
        return Image(width, height, body[:width * height * 4])
    out = bytearray()
    for i in range(width * height):
        px = body[i * depth:(i + 1) * depth]
        if depth == 1:
            out += bytes((px[0], px[0], px[0], 255))
        elif depth == 2:
            out += bytes((px[0], px[0], px[0], px[1]))
        else:
            out += bytes(px[:3]) + b"\xff"
    return Image(width, height, bytes(out))


SANITIZER_MARKERS = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer")


def run_zuridurar(*args, timeout=60):
    return subprocess.run([ZURIDURAR, *args], capture_output=True, timeout=timeout)


def decode_ours(path, *options):
    """Options go before the command (--size WxH, --pixel-limit N)."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.pam")
        result = run_zuridurar(*options, "convert", path, out)
        err = result.stderr.decode("utf-8", "replace").strip()
        if result.returncode < 0 or result.returncode > 1 or any(m in err for m in SANITIZER_MARKERS):
            raise Crash(f"{path}: exit code {result.returncode}\n{err[-4000:]}")
        if result.returncode != 0:
            raise DecodeError(err)
        with open(out, "rb") as f:
            return parse_pam(f.read())


def decode_pillow(path):
    from PIL import Image as PILImage
    with PILImage.open(path) as im:
        im.load()
        rgba = im.convert("RGBA")
        return Image(rgba.width, rgba.height, rgba.tobytes())


def decode_magick(path, *options):
    """ImageMagick's decode as 8-bit RGBA; options go before the output."""
    result = subprocess.run(["convert", path + "[0]", *options, "-depth", "8", "-alpha", "on", "PAM:-"],
                            capture_output=True, timeout=120)
    if result.returncode != 0:
        raise RuntimeError(result.stderr.decode("utf-8", "replace"))
    return parse_pam(result.stdout)


def decode_libtiff(path):
    """libtiff's RGBA interface (tiff2rgba), its output read by Pillow (which
    divides associated alpha out)."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "rgba.tif")
        result = subprocess.run(["tiff2rgba", "-c", "none", path, out], capture_output=True, timeout=120)
        if result.returncode != 0:
            raise RuntimeError(result.stderr.decode("utf-8", "replace"))
        return decode_pillow(out)


def difference(a, b):
    """(largest sample difference, number of differing pixels, first one)."""
    if (a.width, a.height) != (b.width, b.height):
        return None
    if a.rgba == b.rgba:  # large pages are mostly equal: skip the walk
        return 0, 0, None
    worst, count, first = 0, 0, None
    for i in range(0, len(a.rgba), 4):
        d = max(abs(a.rgba[i + k] - b.rgba[i + k]) for k in range(4))
        if d:
            count += 1
            worst = max(worst, d)
            if first is None:
                p = i // 4
                first = (p % a.width, p // a.width, tuple(a.rgba[i:i + 4]), tuple(b.rgba[i:i + 4]))
    return worst, count, first


def opaque(image):
    """The same picture with every alpha at 255."""
    data = bytearray(image.rgba)
    data[3::4] = b"\xff" * (len(data) // 4)
    return Image(image.width, image.height, bytes(data))


class DifferentialCase(unittest.TestCase):
    """Assertions that report where two decodes part."""

    def assertSamePixels(self, ours, theirs, tolerance=0, label=""):
        self.assertEqual((ours.width, ours.height), (theirs.width, theirs.height),
                         f"{label}: size differs")
        worst, count, first = difference(ours, theirs)
        if worst > tolerance:
            x, y, a, b = first
            self.fail(f"{label}: {count} pixels differ by up to {worst} (tolerance {tolerance}); "
                      f"first at ({x},{y}): ours {a}, oracle {b}")

    def assertCleanRun(self, result, label):
        """A run ended by itself: no signal, no sanitizer report."""
        err = result.stderr.decode("utf-8", "replace")
        self.assertGreaterEqual(result.returncode, 0, f"{label}: killed by signal {-result.returncode}\n{err[-2000:]}")
        for marker in SANITIZER_MARKERS:
            self.assertNotIn(marker, err, f"{label}:\n{err[-4000:]}")
        if result.returncode:
            self.assertEqual(result.returncode, 1, f"{label}: exit code {result.returncode}\n{err[-2000:]}")
            self.assertTrue(err.strip(), f"{label}: refused without a message")

    def assertRefused(self, path, label=""):
        """Our decoder must fail with a message, never crash."""
        with tempfile.TemporaryDirectory() as tmp:
            result = run_zuridurar("convert", path, os.path.join(tmp, "refused.pam"))
        self.assertCleanRun(result, label)
        self.assertEqual(result.returncode, 1, f"{label}: accepted")

    def assertTruncationsEndCleanly(self, path, cuts=40, options=()):
        """Every prefix of a good file either loads (showing what was decoded)
        or fails with the library's message; none crashes or hangs."""
        with open(path, "rb") as f:
            data = f.read()
        name = os.path.basename(path)
        lengths = sorted({len(data) * i // cuts for i in range(cuts)} | {1, 2, 8, 16, 32, 128, 512, len(data) - 1})
        with tempfile.TemporaryDirectory() as tmp:
            for n in lengths:
                if not 0 <= n < len(data):
                    continue
                cut = os.path.join(tmp, name)
                with open(cut, "wb") as f:
                    f.write(data[:n])
                result = run_zuridurar(*options, "convert", cut, os.path.join(tmp, "out.pam"))
                self.assertCleanRun(result, f"{name} cut to {n} bytes")


class FolderCase(DifferentialCase):
    """A case with a temporary folder, self.tmp, for the files it makes."""

    def setUp(self):
        self.tmp = self.enterContext(tempfile.TemporaryDirectory())

    def write(self, name, data):
        """Writes data to name in the folder; gives its path."""
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path


def corpus_rows(folder):
    """MANIFEST.tsv rows of one corpus folder, with 'file' the full path; the
    test is skipped when the corpus is absent."""
    manifest = os.path.join(CORPUS, "MANIFEST.tsv")
    if not CORPUS or not os.path.exists(manifest):
        raise unittest.SkipTest("third-party corpus not present")
    with open(manifest, newline="", encoding="utf-8") as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t") if r["path"].startswith(folder + "/")]
    for r in rows:
        r["file"] = os.path.join(CORPUS, r["path"])
    return rows


def need(program):
    if shutil.which(program) is None:
        raise unittest.SkipTest(f"{program} not installed")
