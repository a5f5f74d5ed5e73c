"""SGI: files Pillow and ImageMagick write at test time and the corpus folder
sgi, decoded by zuridurar and by both oracles.

Where the oracles part from us, by the SGI documentation:
 - 16-bit samples: we reduce them as x * 255 div 65535, the oracles round:
   within 1.
 - Four channels: ImageMagick gives fully transparent pixels other colours
   than those stored; Pillow keeps them as we do: colours of visible pixels
   only against ImageMagick.
 - Two channels (grey with alpha) are refused, like Pillow does.
ImageMagick writes 16-bit files verbatim even when asked for RLE; netpbm's
pnmtosgi writes the 16-bit run-length files.
"""
import os
import struct
import subprocess
import unittest

from oracle import FolderCase, decode_magick, decode_ours, decode_pillow, need
from pictures import ComparisonCase, run, source_picture


def header(path):
    """(storage, bytes per sample, dimension, width, height, channels)."""
    with open(path, "rb") as f:
        return struct.unpack(">xxBBHHHH", f.read(12))


def visible(image):
    """The picture with every fully transparent pixel made transparent black."""
    data = bytearray(image.rgba)
    for i in range(0, len(data), 4):
        if data[i + 3] == 0:
            data[i:i + 4] = b"\0\0\0\0"
    return type(image)(image.width, image.height, bytes(data))


class SGICase(ComparisonCase, FolderCase):
    def assertMatchesBoth(self, path, label):
        """Against Pillow and ImageMagick, with the differences above."""
        storage, sample_bytes, _, _, _, channels = header(path)
        tolerance = 1 if sample_bytes == 2 else 0
        self.assertMatches(path, decode_pillow, ("within", tolerance), label + " (Pillow)")
        ours, theirs = decode_ours(path), decode_magick(path)
        if channels == 4:
            ours, theirs = visible(ours), visible(theirs)
        self.assertSamePixels(ours, theirs, tolerance, label + " (ImageMagick)")


class WrittenByOthers(SGICase):
    def test_pillow_files(self):
        # Pillow writes 8-bit verbatim files only.
        picture = source_picture(alpha=True)
        for mode, channels in (("L", 1), ("RGB", 3), ("RGBA", 4)):
            with self.subTest(mode):
                path = os.path.join(self.tmp, "pillow.sgi")
                picture.convert(mode).save(path)
                self.assertEqual(header(path), (0, 1, 2 if channels == 1 else 3, 37, 23, channels))
                self.assertMatchesBoth(path, mode)

    def test_magick_files(self):
        need("convert")
        source = os.path.join(self.tmp, "source.png")
        source_picture(alpha=True).save(source)
        cases = [("grey", ["-type", "Grayscale"], 1), ("rgb", ["-type", "TrueColor"], 3),
                 ("rgba", ["-type", "TrueColorAlpha"], 4)]
        for label, options, channels in cases:
            for compression in ("None", "RLE"):
                for depth in (8, 16):
                    name = f"{label}, {depth} bits, {compression}"
                    with self.subTest(name):
                        path = os.path.join(self.tmp, "magick.sgi")
                        run("convert", source, *options, "-depth", str(depth), "-compress", compression, path)
                        storage, sample_bytes, _, _, _, stored_channels = header(path)
                        self.assertEqual((storage, sample_bytes, stored_channels),
                                         (int(compression == "RLE" and depth == 8), depth // 8, channels))
                        self.assertMatchesBoth(path, name)

    def test_netpbm_files(self):
        # ImageMagick writes 16-bit files verbatim whatever it is asked; pnmtosgi
        # codes them.
        need("convert")
        need("pnmtosgi")
        source = os.path.join(self.tmp, "source.png")
        source_picture().save(source)
        for kind, channels in (("pgm", 1), ("ppm", 3)):
            for depth in (8, 16):
                for option in ("-rle", "-verbatim"):
                    name = f"{kind}, {depth} bits, {option}"
                    with self.subTest(name):
                        netpbm = os.path.join(self.tmp, f"source.{kind}")
                        run("convert", source, "-depth", str(depth), netpbm)
                        path = os.path.join(self.tmp, "netpbm.sgi")
                        with open(path, "wb") as f:
                            f.write(subprocess.run(["pnmtosgi", option, netpbm], check=True,
                                                   capture_output=True).stdout)
                        storage, sample_bytes, _, _, _, stored_channels = header(path)
                        self.assertEqual((storage, sample_bytes, stored_channels),
                                         (int(option == "-rle"), depth // 8, channels))
                        self.assertMatchesBoth(path, name)

    def test_grey_with_alpha_is_refused(self):
        need("oiiotool")
        source = os.path.join(self.tmp, "source.png")
        source_picture(alpha=True).save(source)
        path = os.path.join(self.tmp, "la.sgi")
        run("oiiotool", source, "--ch", "R,A", "-o", path)
        self.assertEqual(header(path)[5], 2)
        self.assertRefused(path, "grey with alpha")

    def test_truncated_files_end_cleanly(self):
        need("convert")
        source = os.path.join(self.tmp, "source.png")
        source_picture(41, 29, alpha=True).save(source)
        for compression in ("None", "RLE"):
            for depth in (8, 16):
                with self.subTest(compression, depth=depth):
                    path = os.path.join(self.tmp, f"{compression}-{depth}.sgi")
                    run("convert", source, "-depth", str(depth), "-compress", compression, path)
                    self.assertTruncationsEndCleanly(path, cuts=25)


# Corpus files refused: two channels, grey with alpha.
CORPUS_REFUSED = {"rgb8a.sgi", "basn4a08_oiio.sgi"}


class Corpus(SGICase):
    def test_every_file(self):
        self.checkCorpus("sgi", self.assertMatchesBoth, CORPUS_REFUSED)

    def test_truncated_files_end_cleanly(self):
        self.checkCorpusTruncations("sgi", ("hopper.sgi", "minisblack-1c-16b_rle.sgi", "basn6a16_oiio.sgi"))


if __name__ == "__main__":
    unittest.main()
