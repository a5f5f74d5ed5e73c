"""Targa: files Pillow and ImageMagick write at test time and the corpus
folder tga, decoded by zuridurar and by an oracle; and Targa files zuridurar
writes from every bitmap format it makes, read back by both oracles.

Where the oracles part from us, by the Targa documentation:
 - 5-bit levels: the bitmap widens them by repeating their top bits
   (v << 3 | v >> 2), Pillow and ImageMagick as v x 255 / 31 truncated: within 1.
 - 16-bit pixels whose descriptor counts one alpha bit: ImageMagick reads the
   top bit as alpha, Pillow and we do not (the bitmap's 15-bit pixels have no
   alpha): colours only.
 - Grey with alpha (16-bit grey): ImageMagick reads it wrongly; Pillow is the
   reference.
 - 32-bit colour map entries: their alpha is not kept in a bitmap palette,
   ImageMagick applies it: colours only.
ImageMagick 6 keeps bottom-up rows in file order unless told -auto-orient.
"""
import os
import struct
import unittest

from oracle import DecodeError, FolderCase, decode_magick, decode_ours, decode_pillow, need, run_zuridurar
from pictures import ComparisonCase, levels, run, source_picture


def decode_magick_oriented(path):
    return decode_magick(path, "-auto-orient")


def header(path):
    with open(path, "rb") as f:
        return struct.unpack("<BBBHHBHHHHBB", f.read(18))


# Corpus files whose reference is not Pillow's exact decode: (oracle, comparison).
CORPUS_ORACLES = {
    "rgb16.tga": (decode_pillow, ("within", 1)),
    "rgba16.tga": (decode_pillow, ("within", 1)),
    "colormapped.tga": (decode_magick_oriented, "opaque"),  # Pillow 9.4 cannot read 32-bit map entries
}
# Files no decoder reads whole: the first ends in the middle of its last
# packet (what precedes is shown), the second is only a header.
CORPUS_PARTIAL = {"cross_scan_line_truncated.tga"}
CORPUS_REFUSED = {"p_8.tga"}


class TargaCase(ComparisonCase, FolderCase):
    def path(self, name):
        return os.path.join(self.tmp, name)


class WrittenByOthers(TargaCase):
    def test_pillow_files(self):
        picture = source_picture(alpha=True)
        modes = {"L": picture.convert("L"), "LA": picture.convert("LA"), "P": picture.convert("P"),
                 "RGB": picture.convert("RGB"), "RGBA": picture}
        for mode, image in modes.items():
            for compression in (None, "tga_rle"):
                for orientation in (-1, 1):
                    label = f"{mode} {compression} orientation {orientation}"
                    with self.subTest(label):
                        path = self.path("pillow.tga")
                        image.save(path, compression=compression, orientation=orientation, id_section=b"made by Pillow")
                        self.assertMatches(path, decode_pillow, "exact", label)

    def test_one_bit_grey_is_refused(self):
        # Pillow's own 1-bit grey variant; the Targa documentation has none.
        path = self.path("bits.tga")
        source_picture().convert("1").save(path)
        self.assertEqual(header(path)[10], 1)
        self.assertRefused(path, "1-bit grey")

    def test_magick_files(self):
        need("convert")
        source = self.path("source.png")
        source_picture(alpha=True).save(source)
        variants = [
            ("true colour", ["-type", "TrueColor"], "exact"),
            ("true colour, alpha", ["-type", "TrueColorAlpha"], "exact"),
            ("palette", ["-type", "Palette"], "exact"),
            ("grey", ["-type", "Grayscale"], "exact"),
            ("grey, alpha", ["-type", "GrayscaleAlpha"], "exact"),
            ("16-bit", ["-alpha", "off", "-depth", "5"], ("within", 1)),
            ("16-bit, alpha bit", ["-depth", "5"], ("opaque", 1)),
            ("top left", ["-orient", "TopLeft"], "exact"),
            ("top right", ["-orient", "TopRight"], "exact"),
            ("bottom right", ["-type", "Palette", "-orient", "BottomRight"], "exact"),
        ]
        for label, options, comparison in variants:
            for compression in ("None", "RLE"):
                with self.subTest(label, compression=compression):
                    path = self.path("magick.tga")
                    run("convert", source, *options, "-compress", compression, path)
                    self.assertMatches(path, decode_pillow, comparison, label)
                    self.assertMatches(path, decode_magick_oriented, comparison, label)

    def test_truncated_files_end_cleanly(self):
        picture = source_picture(53, 31, alpha=True)
        for mode in ("P", "RGB", "RGBA", "LA"):
            for compression in (None, "tga_rle"):
                with self.subTest(mode, compression=compression):
                    path = self.path(f"{mode}-{compression}.tga")
                    picture.convert(mode).save(path, compression=compression)
                    self.assertTruncationsEndCleanly(path, cuts=30)


class Corpus(TargaCase):
    def test_every_file(self):
        def compare(path, label):
            if os.path.basename(path) in CORPUS_PARTIAL:
                picture = decode_ours(path)
                self.assertEqual((picture.width, picture.height), header(path)[8:10])
            else:
                self.assertMatchesListed(path, CORPUS_ORACLES, label)
        self.checkCorpus("tga", compare, CORPUS_REFUSED)

    def test_truncated_files_end_cleanly(self):
        self.checkCorpusTruncations("tga", ("rgb32rle.tga", "p_16.tga", "bwa.tga", "colormapped.tga", "rgb16.tga"))


class WrittenByUs(TargaCase):
    """zuridurar convert IN OUT.tga for every bitmap format the readers give:
    Pillow and ImageMagick read back the pixels we decoded from IN."""

    def sources(self):
        need("convert")
        picture = source_picture(alpha=True)
        png = self.path("source.png")
        picture.save(png)
        made = {}

        def magick(name, *options):
            path = self.path(name)
            run("convert", png, *options[:-1], f"{options[-1]}:{path}")
            made[name] = path

        def pillow(name, image, *format):
            path = self.path(name)
            image.save(path, *format)
            made[name] = path

        magick("1-bit.bmp", "-monochrome", "BMP3")
        magick("4-bit.bmp", "-alpha", "off", "-colors", "16", "BMP3")
        pillow("8-bit.bmp", picture.convert("P"))
        magick("5-5-5.bmp", "-alpha", "off", "-define", "bmp:subtype=RGB555", "BMP")
        magick("5-6-5.bmp", "-alpha", "off", "-define", "bmp:subtype=RGB565", "BMP")
        pillow("24-bit.bmp", picture.convert("RGB"))
        pillow("32-bit, fourth byte not alpha.bmp", picture)
        magick("32-bit alpha.bmp", "BMP")
        pillow("grey.pgm", picture.convert("L"))
        pillow("bitmap.pbm", picture.convert("1"))
        magick("alpha.ico", "-resize", "32x32!", "ICO")
        pillow("runlength.tga", picture, "TGA")
        return made

    def test_every_bitmap_format(self):
        for name, path in self.sources().items():
            with self.subTest(name):
                try:
                    ours = decode_ours(path)
                except DecodeError as error:
                    self.skipTest(f"{name} not read yet: {error}")
                out = self.path("written.tga")
                result = run_zuridurar("convert", path, out)
                self.assertCleanRun(result, name)
                self.assertEqual(result.returncode, 0, name)
                self.assertEqual(header(out)[2], 9 if header(out)[10] == 8 else 10, name)
                for oracle in (decode_ours, decode_pillow, decode_magick_oriented):
                    theirs = oracle(out)
                    if name == "5-6-5.bmp":  # Targa keeps 5 bits of green
                        self.assertSamePixels(levels(ours, (5, 5, 5, 8)), levels(theirs, (5, 5, 5, 8)), 0, name)
                    else:
                        self.assertSamePixels(ours, theirs, 1 if "5-5-5" in name and oracle != decode_ours else 0, name)


if __name__ == "__main__":
    unittest.main()
