"""Autodesk Animator cel and picture files. No decoder at hand reads them, so
the corpus files are checked against colours and indices read out of the
files by hand and against a decode by the format's layout (32-byte header,
256 entries of 6-bit red, green, blue, one index per pixel); files of other
formats that carry the same extensions are refused; truncated files end
cleanly."""
import os
import struct
import unittest

from oracle import FolderCase, Image, corpus_rows, decode_ours


def layout_decode(data):
    """The picture as the layout describes it: components times 4."""
    width, height = struct.unpack_from("<HH", data, 2)
    palette = [bytes(4 * c & 0xFF for c in data[32 + 3 * i:35 + 3 * i]) for i in range(256)]
    pixels = data[800:800 + width * height]
    return Image(width, height, b"".join(palette[i] + b"\xff" for i in pixels))


def cel_file(width, height, pixels, palette, bits=8, compression=0):
    return (struct.pack("<HHHHHBBI", 0x9119, width, height, 0, 0, bits, compression, len(pixels)).ljust(32, b"\0")
            + palette + pixels)


# Pixels of the corpus files and the colours their palettes give them,
# read out of the files: (x, y) -> red, green, blue.
KNOWN_PIXELS = {
    "ZIN.CEL": {(0, 0): (184, 184, 252), (1, 0): (0, 0, 0), (3, 3): (184, 184, 252), (5, 5): (184, 184, 252)},
    "CRSHAIR.CEL": {(157, 73): (140, 140, 140), (100, 20): (88, 88, 88), (61, 4): (72, 72, 72), (0, 0): (0, 0, 0)},
}
# The same extensions, other formats: an Animator Pro cel (magic AF12) and a
# PC Paint picture (magic 1234).
REFUSED = {"LOGO.CEL", "PIC.pic"}


class Corpus(FolderCase):
    def test_corpus(self):
        def compare(path, label):
            name = os.path.basename(path)
            ours = decode_ours(path)
            with open(path, "rb") as f:
                self.assertSamePixels(ours, layout_decode(f.read()), 0, name)
            for (x, y), colour in KNOWN_PIXELS.get(name, {}).items():
                self.assertEqual(ours.pixel(x, y), colour + (255,), f"{name} at {x},{y}")
        self.checkCorpus("autodesk", compare, REFUSED)

    def test_truncated_files_end_cleanly(self):
        for row in corpus_rows("autodesk"):
            with self.subTest(row["path"]):
                self.assertTruncationsEndCleanly(row["file"], cuts=20)


class MadeHere(FolderCase):
    def test_every_entry_and_index(self):
        palette = bytes((i * 5 + k * 17) % 64 for i in range(256) for k in range(3))
        pixels = bytes((x * 7 + y * 13) % 256 for y in range(19) for x in range(23))
        for name in ("made.cel", "made.pic"):
            with self.subTest(name):
                data = cel_file(23, 19, pixels, palette)
                self.assertSamePixels(decode_ours(self.write(name, data)), layout_decode(data), 0, name)

    def test_other_depths_and_compressions_are_refused(self):
        palette = bytes(768)
        for name, data in (("deep.cel", cel_file(2, 2, bytes(8), palette, bits=16)),
                           ("packed.cel", cel_file(2, 2, bytes(4), palette, compression=1))):
            with self.subTest(name):
                self.assertRefused(self.write(name, data), name)


if __name__ == "__main__":
    unittest.main()
