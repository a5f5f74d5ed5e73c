"""JPEG files written now by Pillow, ImageMagick and jpegtran, and the
corpus, decoded by zuridurar and by Pillow. Both use Debian's libjpeg-turbo
with its default settings, so the decodes are compared exactly."""
import os
import tempfile
import unittest

from oracle import DifferentialCase, corpus_files, decode_magick, decode_ours, decode_pillow, need, run_zuridurar
from pictures import run, source_picture


class WrittenNow(DifferentialCase):
    def setUp(self):
        self.tmp = self.enterContext(tempfile.TemporaryDirectory())

    def same_as_pillow(self, path, label):
        self.assertSamePixels(decode_ours(path), decode_pillow(path), 0, label)

    def test_pillow_files(self):
        picture = source_picture(53, 29)
        variants = {
            "grey": (picture.convert("L"), {}),
            "4:4:4": (picture, {"subsampling": 0, "quality": 95}),
            "4:2:2": (picture, {"subsampling": 1}),
            "4:2:0": (picture, {"subsampling": 2, "quality": 50}),
            "progressive": (picture, {"progressive": True}),
            "progressive grey": (picture.convert("L"), {"progressive": True}),
            "optimised tables": (picture, {"optimize": True}),
            "Adobe CMYK": (picture.convert("CMYK"), {}),
            "progressive CMYK": (picture.convert("CMYK"), {"progressive": True}),
        }
        for label, (image, options) in variants.items():
            with self.subTest(label):
                path = os.path.join(self.tmp, "pillow.jpg")
                image.save(path, **options)
                self.same_as_pillow(path, label)

    def test_restart_markers_and_arithmetic_coding(self):
        need("jpegtran")
        source = os.path.join(self.tmp, "source.jpg")
        for label, image in (("colour", source_picture(53, 29)), ("grey", source_picture(53, 29).convert("L"))):
            image.save(source, subsampling=2)
            for options in (["-restart", "1"], ["-restart", "1B", "-progressive"], ["-arithmetic"]):
                with self.subTest(label, options=options):
                    path = os.path.join(self.tmp, "transcoded.jpg")
                    run("jpegtran", *options, "-outfile", path, source)
                    self.same_as_pillow(path, f"{label} {options}")

    def test_progressive_arithmetic_coding_of_a_photograph(self):
        """12 megapixels without subsampling: libjpeg keeps 80 MB of
        coefficients, more than an arithmetic-coded frame of few bytes may
        have; the photograph's 9 MB of data allow them. Pillow fails on
        arithmetic-coded files larger than its buffer (libjpeg's arithmetic
        decoder cannot wait for more data), ImageMagick reads them."""
        need("jpegtran")
        need("convert")
        source, path = os.path.join(self.tmp, "source.jpg"), os.path.join(self.tmp, "transcoded.jpg")
        source_picture(4000, 3000).save(source, quality=90, subsampling=0)
        run("jpegtran", "-arithmetic", "-progressive", "-outfile", path, source)
        self.assertSamePixels(decode_ours(path), decode_magick(path), 0, "12 megapixels")

    def test_ycck(self):
        need("convert")
        source, path = os.path.join(self.tmp, "source.png"), os.path.join(self.tmp, "ycck.jpg")
        source_picture(53, 29).save(source)
        # 5 is libjpeg's JCS_YCCK: Adobe's transform 2.
        run("convert", source, "-colorspace", "CMYK", "-define", "jpeg:colorspace=5", path)
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(data[data.find(b"Adobe") + 11], 2, "written as YCCK")
        self.same_as_pillow(path, "YCCK")


class Corpus(DifferentialCase):
    # Pillow refuses a truncated file; ImageMagick shows what was decoded,
    # as we do.
    ORACLES = {"truncated_jpeg.jpg": decode_magick}

    def test_every_file(self):
        def compare(path, label):
            oracle = self.ORACLES.get(os.path.basename(path), decode_pillow)
            self.assertSamePixels(decode_ours(path), oracle(path), 0, label)
        self.checkCorpus("jpeg", compare)

    def test_truncated_and_corrupt_files_end_cleanly(self):
        rows = corpus_files("jpeg")
        tmp = self.enterContext(tempfile.TemporaryDirectory())
        self.checkCorpusTruncations("jpeg", ("hopper.jpg", "pil_sample_cmyk.jpg", "hopper_gray.jpg"))
        # Bytes overwritten all through a progressive file: headers, tables,
        # scans.
        with open(rows["icc_profile_big.jpg"], "rb") as f:
            data = f.read()
        path = os.path.join(tmp, "corrupt.jpg")
        for step in range(1, 40):
            damaged = bytearray(data)
            for i in range(step * 7, len(damaged), len(damaged) // step):
                damaged[i] ^= 0x5A
            with open(path, "wb") as f:
                f.write(damaged)
            with self.subTest(step=step):
                self.assertCleanRun(run_zuridurar("convert", path, os.path.join(tmp, "out.pam")), f"damage {step}")


if __name__ == "__main__":
    unittest.main()
