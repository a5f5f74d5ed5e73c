"""Kodak Photo-CD: packs assembled here (header sectors and a Base picture)
and the corpus, decoded by zuridurar and compared with ImageMagick and
Pillow, which both read the Base picture, and with a decode by the pack's
layout; truncated packs end cleanly.

The oracles convert PhotoYCC each their own way: Pillow scales luminance by
1.3584 (Kodak's display mapping) and repeats chroma samples; ImageMagick
interpolates chroma as we do but maps colours through its own tables (up
to some 35 levels apart on saturated colours) and grey to within 1. So the
oracles judge the layout (rows, groups, sectors, orientation) on packs
whose chroma sits at its centres, where every decoder gives a grey of the
luminance; colours are compared with the layout decode below, which doubles
chroma and converts with the Photo-CD weights 0.2125, 0.7154, 0.0721 and
chroma centres 156 and 137."""
import os
import struct
import subprocess
import unittest

from oracle import FolderCase, Image, corpus_rows, decode_ours, need, parse_pam

SECTOR = 2048
BASE = 96 * SECTOR
GROUP = 2304
PACK_SIZE = BASE + 256 * GROUP


def pack(luma, c1, c2, orientation=0, overview=False, total=1):
    """A pack from functions of (x, y): luminance over 768 x 512, chroma
    over 384 x 256."""
    head = bytearray(b"\xff" * SECTOR)
    if overview:
        head[0:7] = b"PCD_OPA"
    head[10:12] = struct.pack(">H", total)
    ipi = bytearray(SECTOR)
    if not overview:
        ipi[0:7] = b"PCD_IPI"
    ipi[1538] = orientation
    out = bytearray(head + ipi + bytes(94 * SECTOR))
    for k in range(256):
        for y in (2 * k, 2 * k + 1):
            out += bytes(luma(x, y) for x in range(768))
        out += bytes(c1(x, k) for x in range(384)) + bytes(c2(x, k) for x in range(384))
    return bytes(out)


def place(x, y):
    return (x * 7 + y * 3) % 251


def neutral(data):
    """The same pack with every chroma sample at its centre."""
    out = bytearray(data)
    for k in range(256):
        at = BASE + k * GROUP + 1536
        out[at:at + 384] = b"\x9c" * 384
        out[at + 384:at + 768] = b"\x89" * 384
    return bytes(out)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def chroma_tables():
    kr, kg, kb = f32(0.2125), f32(0.7154), f32(0.0721)
    f1, f3 = f32(2 - 2 * kr), f32(2 - 2 * kb)
    f2, f4 = f32(kr * f1 / kg), f32(kb * f3 / kg)
    return ([round(f1 * (i - 137)) for i in range(256)], [round(f3 * (i - 156)) for i in range(256)],
            [-round(f2 * (i - 137)) for i in range(256)], [-round(f4 * (i - 156)) for i in range(256)])


def doubled(plane):
    """Chroma rows of 384 made 768 x 512: between two stored samples their
    mean rounded up; between two rows the mean of the samples above and
    below (of the four stored neighbours where the row was interpolated);
    the last column and the last row repeated."""
    wide = []
    for row in plane:
        out = []
        for j, v in enumerate(row):
            out += [v, (v + row[j + 1] + 1) // 2 if j + 1 < len(row) else v]
        wide.append(out)
    rows = []
    for i, p in enumerate(wide):
        rows.append(p)
        if i + 1 == len(wide):
            rows.append(p)
            continue
        q = wide[i + 1]
        mid = [(p[c] + q[c] + 1) // 2 if c % 2 == 0 or c >= 766 else (p[c - 1] + p[c + 1] + q[c - 1] + q[c + 1] + 2) // 4
               for c in range(768)]
        rows.append(mid)
    return rows


def layout_decode(data):
    groups = [data[BASE + k * GROUP:BASE + (k + 1) * GROUP] for k in range(256)]
    luma = [g[o:o + 768] for g in groups for o in (0, 768)]
    c1 = doubled([g[1536:1920] for g in groups])
    c2 = doubled([g[1920:2304] for g in groups])
    cr_r, cb_b, cr_g, cb_g = chroma_tables()

    def clamp(v):
        return 0 if v < 0 else 255 if v > 255 else v

    rows = [[(clamp(y + cr_r[b]), clamp(y + cb_g[a] + cr_g[b]), clamp(y + cb_b[a]))
             for y, a, b in zip(luma[r], c1[r], c2[r])] for r in range(512)]
    turn = data[3586] & 3
    if turn == 1:  # a quarter counter-clockwise
        rows = [[rows[r][767 - i] for r in range(512)] for i in range(768)]
    elif turn == 3:  # a quarter clockwise
        rows = [[rows[511 - c][i] for c in range(512)] for i in range(768)]
    width, height = len(rows[0]), len(rows)
    return Image(width, height, b"".join(bytes(p) + b"\xff" for row in rows for p in row))


def decode_magick_base(path):
    """ImageMagick reads the Base picture when no scene is named, and keeps
    it in PhotoYCC unless asked for sRGB."""
    result = subprocess.run(["convert", path, "-colorspace", "sRGB", "-depth", "8", "-alpha", "on", "PAM:-"],
                            capture_output=True, timeout=120)
    if result.returncode != 0:
        raise RuntimeError(result.stderr.decode("utf-8", "replace"))
    return parse_pam(result.stdout)


def decode_pillow_base(path):
    from PIL import Image as PILImage
    with PILImage.open(path) as im:
        rgba = im.convert("RGBA")
        return Image(rgba.width, rgba.height, rgba.tobytes())


def pillow_levels(image):
    """Our grey as Pillow shows it: luminance times 1.3584, rounded."""
    curve = bytes(min(255, round(v * 1.3584)) for v in range(256))
    data = bytearray(image.rgba)
    for i in range(len(data)):
        if i % 4 != 3:
            data[i] = curve[data[i]]
    return Image(image.width, image.height, bytes(data))


class PcdCase(FolderCase):
    def assertLayoutOf(self, path, label):
        with open(path, "rb") as f:
            self.assertSamePixels(decode_ours(path), layout_decode(f.read()), 0, label)

    def assertGreyLikeMagick(self, path, label):
        need("convert")
        self.assertSamePixels(decode_ours(path), decode_magick_base(path), 1, label)


class MadeHere(PcdCase):
    def test_grey_packs_against_the_oracles(self):
        for orientation in (0, 1, 2, 3):
            with self.subTest(orientation=orientation):
                path = self.write(f"grey{orientation}.pcd",
                                  pack(place, lambda x, y: 156, lambda x, y: 137, orientation=orientation))
                self.assertGreyLikeMagick(path, path)
                if orientation in (0, 2):  # Pillow 9.4 cannot turn pictures
                    self.assertSamePixels(pillow_levels(decode_ours(path)), decode_pillow_base(path), 0, path)

    def test_colours_against_the_layout(self):
        def c1(x, y):
            return (x * 3 + y * 5) % 256 if y % 7 else (x // 16) * 10 % 256

        def c2(x, y):
            return 137 + ((x + 2 * y) % 60) - 30

        for orientation in (0, 3):
            with self.subTest(orientation=orientation):
                path = self.write(f"colour{orientation}.pcd", pack(place, c1, c2, orientation=orientation))
                self.assertLayoutOf(path, path)

    def test_overview_and_foreign_packs_are_refused(self):
        grey = pack(place, lambda x, y: 156, lambda x, y: 137)
        cases = {
            "overview.pcd": pack(place, lambda x, y: 156, lambda x, y: 137, overview=True),
            "unsigned.pcd": grey[:SECTOR] + bytes(SECTOR) + grey[2 * SECTOR:],
            "short.pcd": grey[:PACK_SIZE - 1],
        }
        for name, data in cases.items():
            with self.subTest(name):
                self.assertRefused(self.write(name, data), name)

    def test_truncated_packs_end_cleanly(self):
        path = self.write("cut.pcd", pack(place, lambda x, y: x % 256, lambda x, y: y))
        self.assertTruncationsEndCleanly(path, cuts=12)


class Corpus(PcdCase):
    def test_corpus(self):
        rows = corpus_rows("pcd")
        self.assertTrue(rows)
        for row in rows:
            name = os.path.basename(row["file"])
            with self.subTest(row["path"]):
                self.assertLayoutOf(row["file"], name)
                with open(row["file"], "rb") as f:
                    grey = self.write(name, neutral(f.read()))
                self.assertGreyLikeMagick(grey, name + " at neutral chroma")


if __name__ == "__main__":
    unittest.main()
