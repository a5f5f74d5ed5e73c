"""Dr. Halo CUT: the corpus and files written here (run-length rows, with and
without a palette file beside them) decoded by zuridurar and by
ImageMagick, which looks for the palette file the same way; truncated files
end cleanly.

Documented differences: ImageMagick truncates when it scales palette
entries to 0..255 (we round to the nearest, so within 1), shows pictures of
indices 0 and 1 without a palette in black and white (we keep the grey
ramp), ignores palette files that do not start with "AH", and refuses files
whose row counts are wrong (we follow the packets)."""
import os
import struct
import unittest

from oracle import FolderCase, cached_oracle, corpus_rows, decode_magick, decode_ours, need


def encode_row(row):
    """A row as stored: runs of two or more as 0x80 | n, value; the rest as
    copies of up to 127 bytes; a zero byte; the count word in front."""
    out, i = bytearray(), 0
    while i < len(row):
        n = 1
        while n < 127 and i + n < len(row) and row[i + n] == row[i]:
            n += 1
        if n >= 2:
            out += bytes((0x80 | n, row[i]))
            i += n
            continue
        j = i + 1
        while j < len(row) and j - i < 127 and not (j + 1 < len(row) and row[j + 1] == row[j]):
            j += 1
        out += bytes((j - i,)) + bytes(row[i:j])
        i = j
    out.append(0)
    return struct.pack("<H", len(out)) + bytes(out)


def cut_file(rows):
    return struct.pack("<HHH", len(rows[0]), len(rows), 0) + b"".join(encode_row(r) for r in rows)


def pal_file(entries, maximum=(255, 255, 255), highest=None):
    """A Dr. Halo palette: the 40-byte header, then red, green, blue words in
    512-byte blocks that no entry crosses."""
    highest = len(entries) - 1 if highest is None else highest
    data = bytearray(b"AH" + struct.pack("<HHBBHHH3H", 0x300, 0, 10, 0, 0, 0, highest, *maximum)
                     + b"Dr. Halo".ljust(20, b"\0"))
    for entry in entries:
        if len(data) % 512 > 506:
            data += bytes(512 - len(data) % 512)
        data += struct.pack("<3H", *entry)
    return bytes(data + bytes(-len(data) % 512))


def pattern(width, height):
    """Every index from 0 to 255, in runs of several lengths and in copies."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            band = (x // (1 + y % 5)) if y % 3 else x
            row.append((band * 7 + y * 13) % 256)
        rows.append(row)
    rows[1] = [200] * width
    return rows


def with_palettes(path):
    """The file and those beside it of the same name, where the palette is
    looked for."""
    folder, name = os.path.split(path)
    stem = os.path.splitext(name)[0].lower()
    return [path] + sorted(os.path.join(folder, n) for n in os.listdir(folder)
                           if n != name and os.path.splitext(n)[0].lower() == stem)


@cached_oracle("convert", inputs=with_palettes)
def decode_magick_cut(path):
    # The magick prefix: a CUT file 40 pixels wide starts like a DIB header.
    return decode_magick("CUT:" + path)


class CutCase(FolderCase):
    def assertLikeMagick(self, path, tolerance=0):
        self.assertSamePixels(decode_ours(path), decode_magick_cut(path), tolerance, os.path.basename(path))


class Corpus(CutCase):
    def test_corpus(self):
        need("convert")
        self.checkCorpus("cut", lambda path, label: self.assertLikeMagick(path))

    def test_truncated_files_end_cleanly(self):
        for row in corpus_rows("cut"):
            with self.subTest(row["path"]):
                self.assertTruncationsEndCleanly(row["file"], cuts=30)


class MadeHere(CutCase):
    def setUp(self):
        super().setUp()
        need("convert")

    def made(self, name, rows, palette=None, palette_name=None):
        if palette is not None:
            self.write(palette_name or os.path.splitext(name)[0] + ".pal", palette)
        return self.write(name, cut_file(rows))

    def test_grey_ramp_without_a_palette(self):
        self.assertLikeMagick(self.made("grey.cut", pattern(300, 17)))

    def test_palettes(self):
        full = [(i, (i * 3) % 256, 255 - i) for i in range(256)]
        six_bits = [(i % 64, (i * 5) % 64, 63 - i % 64) for i in range(256)]
        wide = [(i * 257, (i * 911) % 65536, 65535 - i * 200) for i in range(256)]
        cases = [
            ("full.cut", full, (255, 255, 255), 0),
            # 0..63 scaled to 0..255, not shown dark.
            ("six.cut", six_bits, (63, 63, 63), 1),
            ("wide.cut", wide, (65535, 65535, 65535), 1),
            ("mixed.cut", [(r, g, b // 4) for r, g, b in full], (255, 255, 63), 1),
            # More than 256 entries: the first 256 are used.
            ("many.cut", full + full[:44], (255, 255, 255), 0),
        ]
        for name, entries, maximum, tolerance in cases:
            with self.subTest(name):
                path = self.made(name, pattern(97, 23), pal_file(entries, maximum))
                self.assertLikeMagick(path, tolerance)

    def test_few_entries(self):
        rows = [[x % 4 for x in range(40)] for _ in range(5)]
        rows[2] = [3, 2] * 20
        path = self.made("few.cut", rows, pal_file([(10, 20, 30), (40, 50, 60), (70, 80, 90), (100, 110, 120)]))
        self.assertLikeMagick(path)

    def test_upper_case_palette_name(self):
        entries = [((i * 7) % 256, i, 0) for i in range(256)]
        path = self.made("upper.cut", pattern(50, 9), pal_file(entries), palette_name="upper.PAL")
        self.assertLikeMagick(path)

    def test_truncated_files_end_cleanly(self):
        self.assertTruncationsEndCleanly(self.made("cut.cut", pattern(120, 30)), cuts=30)


if __name__ == "__main__":
    unittest.main()
