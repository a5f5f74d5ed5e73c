"""RLA: files OpenImageIO writes at test time and the corpus folder rla,
decoded by zuridurar and by oiiotool (the only oracle that reads RLA).

Where oiiotool parts from us:
 - 16-bit channels: we reduce them as x * 255 div 65535, oiiotool rounds:
   within 1.
 - Colours are stored multiplied by the matte; both divide them by it, but
   round the quotient their own ways: within 1 where there is a matte.
 - Gamma: oiiotool does not apply the header's gamma; the files compared
   state none (an empty text, "0.0" or "1.0").
"""
import os
import struct
import tempfile
import unittest

from oracle import FolderCase, cached_oracle, decode_ours, decode_pillow, need
from pictures import ComparisonCase, run, source_picture


@cached_oracle("oiiotool", "pillow")
def decode_oiio(path):
    """oiiotool's decode of the colour and matte channels, through a PNG."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "oiio.png")
        channels = "R,G,B,A" if header(path)[1] else "R,G,B"
        run("oiiotool", path, "--ch", channels, "-d", "uint8", "-o", out)
        return decode_pillow(out)


def header(path):
    """(channels, matte channels, channel bits, gamma text)."""
    with open(path, "rb") as f:
        data = f.read(740)
    channels, mattes = struct.unpack(">HH", data[20:24])
    return channels, mattes, struct.unpack(">H", data[658:660])[0], data[28:44].split(b"\0")[0]


class RLACase(ComparisonCase, FolderCase):
    def assertMatchesOIIO(self, path, label):
        need("oiiotool")
        channels, mattes, bits, _ = header(path)
        tolerance = 1 if bits > 8 or mattes else 0
        ours, theirs = decode_ours(path), decode_oiio(path)
        self.assertSamePixels(ours, theirs, tolerance, label)


class WrittenByOIIO(RLACase):
    def test_depths_with_and_without_matte(self):
        need("oiiotool")
        source = os.path.join(self.tmp, "source.png")
        source_picture(alpha=True).save(source)
        for channels in ("R,G,B", "R,G,B,A"):
            for depth in ("uint8", "uint16"):
                label = f"{channels}, {depth}"
                with self.subTest(label):
                    path = os.path.join(self.tmp, "oiio.rla")
                    run("oiiotool", source, "--ch", channels, "-d", depth, "-o", path)
                    self.assertEqual(header(path)[:3], (3, int(channels.endswith("A")), 16 if depth == "uint16" else 8))
                    self.assertMatchesOIIO(path, label)

    def test_float_channels_are_refused(self):
        need("oiiotool")
        source = os.path.join(self.tmp, "source.png")
        source_picture().save(source)
        path = os.path.join(self.tmp, "float.rla")
        run("oiiotool", source, "-d", "float", "-o", path)
        self.assertEqual(header(path)[2], 32)
        self.assertRefused(path, "float")

    def test_truncated_files_end_cleanly(self):
        need("oiiotool")
        source = os.path.join(self.tmp, "source.png")
        source_picture(41, 29, alpha=True).save(source)
        for depth in ("uint8", "uint16"):
            with self.subTest(depth):
                path = os.path.join(self.tmp, f"{depth}.rla")
                run("oiiotool", source, "-d", depth, "-o", path)
                self.assertTruncationsEndCleanly(path, cuts=25)


class Corpus(RLACase):
    def test_every_file(self):
        self.checkCorpus("rla", self.assertMatchesOIIO)

    def test_truncated_files_end_cleanly(self):
        self.checkCorpusTruncations("rla", ("ginsu_a_nc16.rla", "transparent_z.rpf"))


if __name__ == "__main__":
    unittest.main()
