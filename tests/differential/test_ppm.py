"""Portable maps (P1 to P6): files made at test time by netpbm, by Pillow and
by hand, and the corpus folder pnm, decoded by zuridurar and by Pillow, and
compared pixel by pixel. Pillow reads grey maps deeper than 8 bits as 32-bit
integers and clips them when converting, so those are compared with
ImageMagick, which truncates where we round: within 1."""
import os
import subprocess
import unittest

from oracle import DifferentialCase, FolderCase, decode_magick, decode_ours, decode_pillow, need


def expected(path):
    """The oracle's decode and the tolerance it is compared with."""
    from PIL import Image as PILImage
    with PILImage.open(path) as im:
        deep_grey = im.mode == "I"
    return (decode_magick(path), 1) if deep_grey else (decode_pillow(path), 0)


def plain_samples(values, per_line=12):
    lines = [" ".join(str(v) for v in values[i:i + per_line]) for i in range(0, len(values), per_line)]
    return ("\n".join(lines) + "\n").encode()


def raw_samples(values, maxval):
    if maxval < 256:
        return bytes(values)
    return b"".join(v.to_bytes(2, "big") for v in values)


def pattern(count, maxval, seed):
    """Count samples spread over 0..maxval, with both ends present."""
    values = [(i * 7919 + seed * 104729) % (maxval + 1) for i in range(count)]
    values[:2] = [0, maxval]
    return values


class PortableMaps(FolderCase):
    def check(self, path, label=None):
        theirs, tolerance = expected(path)
        self.assertSamePixels(decode_ours(path), theirs, tolerance, label or os.path.basename(path))

    def test_netpbm_variants_raw_and_plain(self):
        need("pgmramp")
        pipelines = {
            "ramp.pgm": "pgmramp -lr 37 5",
            "ramp15.pgm": "pgmramp -lr 37 5 | pamdepth 15",
            "ramp1.pgm": "pgmramp -diag 19 4 | pamdepth 1",
            "ramp65535.pgm": "pgmramp -lr 300 3 | pamdepth 65535",
            "noise1000.pgm": "pgmnoise 31 7 | pamdepth 1000",
            "gingham.ppm": "ppmpat -gingham3 -color=rgb:ff/00/00,rgb:00/ff/00,rgb:00/00/ff 45 13",
            "camo15.ppm": "ppmpat -camo 40 10 | pamdepth 15",
            "camo65535.ppm": "ppmpat -camo 23 9 | pamdepth 65535",
            "gray.pbm": "pbmmake -gray 13 7",
            "wide.pbm": "pbmmake -gray 17 3",
            "one.pbm": "pbmmake -black 1 1",
        }
        for name, command in pipelines.items():
            raw = self.write(name, subprocess.run(command, shell=True, check=True, capture_output=True).stdout)
            plain = self.write("plain-" + name, subprocess.run(["pnmtoplainpnm", raw], check=True,
                                                               capture_output=True).stdout)
            with self.subTest(name):
                self.check(raw)
                self.check(plain)

    def test_pillow_written_files(self):
        from PIL import Image as PILImage
        images = {
            "pillow.ppm": PILImage.frombytes("RGB", (29, 11), bytes(pattern(29 * 11 * 3, 255, 1))),
            "pillow.pgm": PILImage.frombytes("L", (30, 9), bytes(pattern(30 * 9, 255, 2))),
            "pillow.pbm": PILImage.frombytes("L", (21, 6), bytes(pattern(21 * 6, 255, 3))).convert("1"),
            "pillow16.pgm": PILImage.frombytes("I;16", (19, 5), b"".join(
                v.to_bytes(2, "little") for v in pattern(19 * 5, 65535, 4))).convert("I"),
        }
        for name, image in images.items():
            path = os.path.join(self.tmp, name)
            image.save(path)
            with self.subTest(name):
                self.check(path)

    def test_every_maximum_and_layout(self):
        """Hand-made files: maxima that are not a bit depth (scaling with
        ties to even), comments, CR LF line ends, one-line headers."""
        width, height = 11, 3
        for maxval in (1, 2, 6, 15, 255, 256, 1000, 65535):
            for magic, samples in ((b"P2", 1), (b"P5", 1), (b"P3", 3), (b"P6", 3)):
                values = pattern(width * height * samples, maxval, maxval)
                plain = magic in (b"P2", b"P3")
                body = plain_samples(values) if plain else raw_samples(values, maxval)
                header = magic + b"\r\n# made by the test\r\n%d %d\r\n#\r\n%d\n" % (width, height, maxval)
                name = "m%d-%s" % (maxval, magic.decode())
                with self.subTest(name):
                    self.check(self.write(name + ".ppm", header + body))
                    self.check(self.write(name + "-oneline.ppm", magic + b" %d %d %d\n" % (width, height, maxval) + body))

    def test_bitmap_widths(self):
        for width in (1, 7, 8, 9, 17):
            bits = [(x * 3 + y) % 5 == 0 for y in range(4) for x in range(width)]
            plain = b"P1\n# bitmap\n%d 4\n" % width + b"".join(b"1" if b else b"0" for b in bits) + b"\n"
            rows = []
            for y in range(4):
                row = bits[y * width:(y + 1) * width] + [False] * 7
                rows.append(bytes(sum(row[i + k] << (7 - k) for k in range(8)) for i in range(0, width, 8)))
            raw = b"P4\n%d 4\n" % width + b"".join(rows)
            with self.subTest(width=width):
                self.check(self.write("w%d-plain.pbm" % width, plain))
                self.check(self.write("w%d-raw.pbm" % width, raw))

    def test_truncated_files_end_cleanly(self):
        files = {
            "t.ppm": b"P6\n5 4\n255\n" + bytes(range(60)),
            "t16.pgm": b"P5\n5 4\n65535\n" + bytes(range(40)),
            "t.pbm": b"P4\n13 4\n" + bytes(range(8)),
            "tplain.ppm": b"P3\n2 2\n15\n" + plain_samples(pattern(12, 15, 9)),
            "tplain.pbm": b"P1\n5 2\n1010101010\n",
        }
        for name, data in files.items():
            with self.subTest(name):
                self.assertTruncationsEndCleanly(self.write(name, data))


class Corpus(DifferentialCase):
    def test_corpus_pnm(self):
        def compare(path, label):
            with open(path, "rb") as f:
                signature = f.read(8)
            if signature.startswith(b"\x89PNG"):
                return  # a PNG under a .pbm name, read by the PNG reader: test_misnamed
            theirs, tolerance = expected(path)
            self.assertSamePixels(decode_ours(path), theirs, tolerance, label)
        self.checkCorpus("pnm", compare)


if __name__ == "__main__":
    unittest.main()
