"""Windows bitmaps: files Pillow and ImageMagick write now, and the corpus,
decoded by zuridurar and by an oracle."""
import os
import struct
import tempfile
import unittest

from oracle import Image, decode_magick, decode_pillow, need
from pictures import ComparisonCase, run, source_picture


def decode_two_bit(path):
    """The 2-bit bitmaps of Windows CE, which no oracle here reads: 40-byte
    header, colour table, bottom-up rows."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    header, width, height = struct.unpack_from("<Iii", data, 14)
    table = data[14 + header:offset]
    stride = (width * 2 + 31) // 32 * 4
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = data[offset + y * stride:]
        for x in range(width):
            i = (row[x // 4] >> (6 - 2 * (x % 4))) & 3
            out += bytes((table[4 * i + 2], table[4 * i + 1], table[4 * i], 255))
    return Image(width, height, bytes(out))


def corpus_file(name):
    return os.path.join(os.environ.get("PERLINDRE_CORPUS", ""), "bmp", "pillow", name)


# How each corpus file is checked when Pillow's own decode is not the
# reference: (oracle, how the two decodes are compared).
#  - Pillow 9.4 reads four bytes for a delta code and drops the last pixel of
#    odd literal runs in 4-bit run-length data, both against the format's
#    documentation; ImageMagick is right but leaves the pixels a delta skips
#    transparent, where the bitmap keeps colour 0 (purple in these files).
#  - Pillow widens 5- and 6-bit samples by truncating; we round, as
#    ImageMagick does.
#  - ImageMagick widens narrow bit fields by shifting alone and reads the
#    unused fourth byte of 32-bit pixels as alpha: compare significant bits,
#    or colours only.
#  - Files neither oracle reads: the same picture stored plainly stands in.
PURPLE = (255, 0, 255)
CORPUS_ORACLES = {
    "pal4rle.bmp": (decode_magick, "exact"),
    "pal4rletrns.bmp": (decode_magick, ("flatten", PURPLE)),
    "pal8rletrns.bmp": (decode_magick, ("flatten", PURPLE)),
    "rgb16.bmp": (decode_magick, "exact"),
    "rgb16-565.bmp": (decode_magick, "exact"),
    "rgb16-565pal.bmp": (decode_magick, "exact"),
    "pal8os2v2-16.bmp": (decode_magick, "exact"),
    "rgba32.bmp": (decode_magick, "exact"),
    "rgba32h56.bmp": (decode_magick, "exact"),
    "rgb32bf.bmp": (decode_magick, "opaque"),
    "rgb32h52.bmp": (decode_magick, "opaque"),
    "rgb32-111110.bmp": (decode_magick, ("opaque", 1)),
    "rgb16-231.bmp": (decode_magick, ("levels", (2, 3, 1, 8))),
    "rgba16-4444.bmp": (decode_magick, ("levels", (4, 4, 4, 4))),
    "pal8oversizepal.bmp": (lambda path: decode_pillow(corpus_file("pal8.bmp")), "exact"),
    "rgba32abf.bmp": (lambda path: decode_magick(corpus_file("rgba32.bmp")), "exact"),
    "pal2.bmp": (decode_two_bit, "exact"),
}
# Compressed as JPEG or PNG, which only printers take.
CORPUS_REFUSED = {"rgb24jpeg.bmp", "rgb24png.bmp"}


class WrittenNow(ComparisonCase):
    def setUp(self):
        self.tmp = self.enterContext(tempfile.TemporaryDirectory())

    def test_pillow_files(self):
        picture = source_picture(alpha=True)
        variants = {
            "1-bit": picture.convert("1"),
            "8-bit grey": picture.convert("L"),
            "8-bit palette": picture.convert("P"),
            "24-bit": picture.convert("RGB"),
            "32-bit, alpha not stored as such": picture,
        }
        for label, image in variants.items():
            for extension in ("bmp", "dib"):  # a .dib has no file header
                with self.subTest(label, extension=extension):
                    path = os.path.join(self.tmp, f"pillow.{extension}")
                    image.save(path, "DIB" if extension == "dib" else "BMP")
                    self.assertMatches(path, decode_pillow, "exact", label)

    def test_magick_files(self):
        need("convert")
        source = os.path.join(self.tmp, "source.png")
        source_picture(alpha=True).save(source)
        variants = [
            ("1-bit", ["-monochrome", "BMP3"], decode_pillow, "exact"),
            ("4-bit", ["-alpha", "off", "-colors", "16", "BMP3"], decode_pillow, "exact"),
            ("8-bit run-length", ["-alpha", "off", "-colors", "200", "-compress", "RLE", "BMP3"], decode_pillow,
             "exact"),
            ("core header, 4-bit", ["-alpha", "off", "-colors", "16", "BMP2"], decode_pillow, "exact"),
            ("core header, 24-bit", ["-alpha", "off", "BMP2"], decode_pillow, "exact"),
            ("5-6-5", ["-alpha", "off", "-define", "bmp:subtype=RGB565", "BMP"], decode_magick, "exact"),
            ("5-5-5", ["-alpha", "off", "-define", "bmp:subtype=RGB555", "BMP"], decode_magick, "exact"),
            ("4-4-4-4", ["-define", "bmp:subtype=ARGB4444", "BMP"], decode_magick, ("levels", (4, 4, 4, 4))),
            ("1-5-5-5", ["-define", "bmp:subtype=ARGB1555", "BMP"], decode_magick, ("levels", (5, 5, 5, 1))),
            ("V5, 32-bit with alpha", ["BMP"], decode_pillow, "exact"),
        ]
        for label, options, oracle, comparison in variants:
            with self.subTest(label):
                path = os.path.join(self.tmp, "magick.bmp")
                run("convert", source, *options[:-1], f"{options[-1]}:{path}")
                self.assertMatches(path, oracle, comparison, label)


class Corpus(ComparisonCase):
    def test_every_file(self):
        self.checkCorpus("bmp", lambda path, label: self.assertMatchesListed(path, CORPUS_ORACLES, label),
                         CORPUS_REFUSED)

    def test_truncated_files_end_cleanly(self):
        self.checkCorpusTruncations("bmp", ("pal4rletrns.bmp", "pal8rle.bmp", "pal8os2.bmp", "rgb16-565.bmp",
                                            "rgba32.bmp", "clipboard.dib", "pal8topdown.bmp"))


if __name__ == "__main__":
    unittest.main()
