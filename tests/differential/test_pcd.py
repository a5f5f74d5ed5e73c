"""Kodak Photo-CD: packs assembled here (header sectors, the stored
pictures and Huffman-coded 4Base and 16Base residuals) and the corpus,
decoded by zuridurar and compared with ImageMagick and Pillow, which both
read the Base picture, and with a decode by the pack's layout; ImageMagick
also reads the other resolutions; truncated packs end cleanly.

The oracles convert PhotoYCC each their own way: Pillow scales luminance by
1.3584 (Kodak's display mapping) and repeats chroma samples; ImageMagick
interpolates chroma as we do but maps colours through its own tables (up
to some 35 levels apart on saturated colours) and grey to within 1. So the
oracles judge the layout (rows, groups, sectors, orientation) on packs
whose chroma sits at its centres, where every decoder gives a grey of the
luminance; colours are compared with the layout decode below, which doubles
chroma and converts with the Photo-CD weights 0.2125, 0.7154, 0.0721 and
chroma centres 156 and 137."""
import functools
import os
import struct
import subprocess
import unittest

from oracle import FolderCase, Image, cached_oracle, corpus_rows, decode_ours, difference, need, parse_pam

SECTOR = 2048
BASE = 96 * SECTOR
GROUP = 2304
PACK_SIZE = BASE + 256 * GROUP


def stored(luma, c1, c2, width, height):
    """An uncompressed picture: per pair of rows, two of luminance and one of
    each chroma plane at half width."""
    out = bytearray()
    for k in range(height // 2):
        for y in (2 * k, 2 * k + 1):
            out += bytes(luma(x, y) for x in range(width))
        out += bytes(c1(x, k) for x in range(width // 2)) + bytes(c2(x, k) for x in range(width // 2))
    return bytes(out)


def pack(luma, c1, c2, orientation=0, overview=False, total=1, resolutions=0):
    """A pack from functions of (x, y): luminance over 768 x 512, chroma
    over 384 x 256 for Base, the same functions over the smaller sizes for
    Base/16 and Base/4. Resolutions tells what it holds beyond Base (1 4Base,
    2 16Base too)."""
    head = bytearray(b"\xff" * SECTOR)
    if overview:
        head[0:7] = b"PCD_OPA"
    head[10:12] = struct.pack(">H", total)
    ipi = bytearray(SECTOR)
    if not overview:
        ipi[0:7] = b"PCD_IPI"
    ipi[1538] = orientation | resolutions << 2
    out = bytearray(head + ipi + bytes(2 * SECTOR))
    for width, sector in ((192, 23), (384, 96)):
        out += stored(luma, c1, c2, width, width * 2 // 3)
        out += bytes(sector * SECTOR - len(out))
    return bytes(out + stored(luma, c1, c2, 768, 512))


# The residual codes of the packs made here: two of each length from 2 to
# 16 bits, that many ones less two, a zero and a last bit; no run of ones
# comes near the 23 of a sync pattern.
RESIDUALS = (0, 1, -1, 2, -2, 3, -3, 5, -5, 8, -8, 13, -13, 21, -21, 34, -34, 55, -55, 89, -89, 127, -128,
             4, -4, 6, -6, 7, -7, 9)
CODES = ["1" * (i // 2) + "0" + str(i % 2) for i in range(len(RESIDUALS))]


def huffman_table():
    """The count less one, then per code its length less one, its bits
    aligned left in 16 and its residual."""
    out = bytes([len(CODES) - 1])
    for code, value in zip(CODES, RESIDUALS):
        out += bytes([len(code) - 1]) + struct.pack(">H", int(code.ljust(16, "0"), 2)) + bytes([value & 255])
    return out


def row_header(plane, row):
    """A sync pattern (23 ones and a zero), the plane (0 luminance, 2 and 3
    chroma), the row number and a spare bit."""
    return b"\xff\xff\xfe" + struct.pack(">H", plane << 14 | row << 1)


@functools.lru_cache(maxsize=None)
def residual_codes(width, plane, phase):
    """Width residuals, mostly small; the last one chosen so that the row
    fills whole bytes. Rows repeat every 30."""
    picks = [(x * 3 + phase * 7 + plane * 11) % 30 for x in range(width)]
    picks = [i if i < 6 or x % 5 == 0 else i % 6 for x, i in enumerate(picks)]
    bits = "".join(CODES[i] for i in picks[:-1])
    last = next(c for c in CODES if (len(bits) + len(c)) % 8 == 0)
    bits += last
    return int(bits, 2).to_bytes(len(bits) // 8, "big")


def residual_rows(width, height, rows=None, chroma=False):
    """Luminance rows (all, or the numbers in rows), each pair followed by
    its chroma rows when asked for, then the row number that ends the
    resolution. Chroma rows are numbered in luminance rows."""
    out = []
    for r in range(height) if rows is None else rows:
        out.append(row_header(0, r) + residual_codes(width, 0, r % 30))
        if chroma and r % 2:
            out += [row_header(p, r - 1) + residual_codes(width // 2, p, r % 30) for p in (2, 3)]
    return b"".join(out) + row_header(0, height)


def padded(data):
    return data + bytes(-len(data) % SECTOR)


def residual_pack(luma, c1, c2, orientation=0, sixteen=False, rows4=None, chroma16=False):
    """A pack holding 4Base, and 16Base when asked for: four sectors after
    Base, the 4Base table and from the next sector its rows (all, or the
    numbers in rows4); the 16Base tables in the thirteenth sector after the
    one where the 4Base rows end, its rows from the next sector."""
    out = pack(luma, c1, c2, orientation, resolutions=2 if sixteen else 1) + bytes(4 * SECTOR)
    out += padded(huffman_table())
    rows = residual_rows(1536, 1024, rows4)
    if len(rows) % SECTOR == 0 or len(rows) % SECTOR > SECTOR - 8:
        rows = bytes(16) + rows  # ImageMagick reads a few bytes ahead: keep them in the last sector
    out += rows
    if sixteen:
        out += bytes(((len(out) - 1) // SECTOR + 13) * SECTOR - len(out))
        out += padded(huffman_table() * 3) + residual_rows(3072, 2048, chroma=chroma16)
    return padded(out)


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


def run_magick(source, *options):
    result = subprocess.run(["convert", source, *options, "-depth", "8", "-alpha", "on", "PAM:-"],
                            capture_output=True, timeout=300)
    if result.returncode != 0:
        raise RuntimeError(result.stderr.decode("utf-8", "replace"))
    return parse_pam(result.stdout)


@cached_oracle("convert")
def decode_magick_base(path):
    """ImageMagick reads the Base picture when no scene is named, and keeps
    it in PhotoYCC unless asked for sRGB."""
    return run_magick(path, "-colorspace", "sRGB")


@cached_oracle("convert")
def decode_magick_ycc(path, scene):
    """ImageMagick's PhotoYCC samples of a scene (1 Base/16, 2 Base/4, 3 Base,
    4 4Base, 5 16Base) converted the way we convert them."""
    ycc = run_magick(f"{path}[{scene}]", "-set", "colorspace", "sRGB")
    cr_r, cb_b, cr_g, cb_g = chroma_tables()
    red = [bytes(max(0, min(255, y + cr_r[b])) for y in range(256)) for b in range(256)]
    blue = [bytes(max(0, min(255, y + cb_b[a])) for y in range(256)) for a in range(256)]
    out = bytearray(ycc.rgba)
    for i in range(0, len(out), 4):
        y, a, b = out[i:i + 3]
        out[i:i + 3] = bytes((red[b][y], max(0, min(255, y + cb_g[a] + cr_g[b])), blue[a][y]))
    return Image(ycc.width, ycc.height, bytes(out))


@cached_oracle("pillow")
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


def grey_residual_pack(**fields):
    return residual_pack(place, lambda x, y: 156, lambda x, y: 137, **fields)


def colour(x, y):
    return (x * 3 + y * 5) % 256 if y % 7 else (x // 16) * 10 % 256


def chroma2(x, y):
    return 137 + (x + 2 * y) % 60 - 30


class Resolutions(PcdCase):
    """Packs holding 4Base and 16Base residuals; our reader takes the
    resolution by --size, ImageMagick by the scene number. ImageMagick's
    own colour mapping parts from ours by up to 5 levels on the extreme
    luminances residuals make, so its PhotoYCC samples are converted our
    way: the planes (stored, doubled, residuals added) must agree, but for
    a few samples of the stored picture's first corner (a corner of the
    turned one) where its doubled chroma differs by a level (at Base too),
    up to 4 apart after conversion. The residuals are of luminance only:
    ImageMagick 6.9.11 refuses any chroma residual row ("corrupt image"),
    so those are checked by the unit tests alone."""

    def assertLikeMagick(self, ours, path, scene, label):
        theirs = decode_magick_ycc(path, scene)
        self.assertEqual((ours.width, ours.height), (theirs.width, theirs.height), label)
        parted = {}
        for i, (p, q) in enumerate(zip(ours.rgba, theirs.rgba)):
            if p != q:
                at = (i // 4 % ours.width, i // 4 // ours.width)
                parted[at] = max(parted.get(at, 0), abs(p - q))
        def cornered(x, y):
            return min(x, ours.width - 1 - x) < 16 and min(y, ours.height - 1 - y) < 16

        self.assertTrue(all(cornered(x, y) and d <= 4 for (x, y), d in parted.items()), f"{label}: {parted}")

    def assertLikeMagickAt(self, path, size, scene, label):
        self.assertLikeMagick(decode_ours(path, "--size", size), path, scene, f"{label} at {size}")

    def test_each_resolution_against_magick(self):
        need("convert")
        path = self.write("levels.pcd", residual_pack(place, colour, chroma2, sixteen=True))
        for size, scene in (("100x100", 1), ("384x256", 2), ("700x512", 3), ("1536x1000", 4), ("2000x1500", 5)):
            with self.subTest(size=size):
                self.assertLikeMagickAt(path, size, scene, "levels.pcd")

    def test_turned_4base_against_magick(self):
        need("convert")
        for orientation in (1, 3):
            with self.subTest(orientation=orientation):
                path = self.write("turned.pcd", grey_residual_pack(orientation=orientation))
                self.assertLikeMagickAt(path, "1024x1536", 4, "turned.pcd")

    def test_missing_residuals_leave_the_doubled_picture(self):
        """A pack cut before a row shows the rows before it with their
        residuals and the rest doubled, as a pack holding only those rows;
        a pack cut before its table shows Base doubled."""
        need("convert")
        whole = grey_residual_pack()
        start = 389 * SECTOR
        rows = whole[start:]
        for kept in (0, 1, 200, 1023):
            with self.subTest(kept=kept):
                cut_at = start + (rows.index(row_header(0, kept)) if kept else 0)
                if kept == 0:
                    cut_at = 388 * SECTOR
                cut = self.write(f"cut{kept}.pcd", whole[:cut_at])
                fewer = self.write(f"fewer{kept}.pcd", grey_residual_pack(rows4=range(kept)))
                self.assertLikeMagick(decode_ours(cut, "--size", "1536x1024"), fewer, 4, f"cut before row {kept}")

    def test_truncated_residual_packs_end_cleanly(self):
        path = self.write("cut16.pcd", grey_residual_pack(sixteen=True))
        self.assertTruncationsEndCleanly(path, cuts=12, options=("--size", "3072x2048"))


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
