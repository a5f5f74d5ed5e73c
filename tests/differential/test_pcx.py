"""ZSoft PCX: files Pillow and ImageMagick write now, the corpus, and files
built here for the layouts no oracle writes, decoded by zuridurar and by an
oracle; truncated and malformed files end in a clean error."""
import os
import struct
import tempfile
import unittest

from oracle import DifferentialCase, Image, decode_magick, decode_ours, decode_pillow, need
from pictures import run, source_picture

HEADER = struct.Struct("<BBBBHHHHHH48sBBHH58s")

# The platform's 16 colours, which version 3 files of more than one bit get.
SYSTEM16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
            (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
            (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def rle(data):
    """Run-length packets over the whole picture, so that runs cross rows
    and planes; bytes from 192 up always go in a packet."""
    out, i = bytearray(), 0
    while i < len(data):
        n = 1
        while n < 63 and i + n < len(data) and data[i + n] == data[i]:
            n += 1
        out += bytes((0xC0 | n, data[i])) if n > 1 or data[i] >= 0xC0 else bytes((data[i],))
        i += n
    return bytes(out)


def pack_rows(indices, width, planes, bits, bytes_per_line, padding=0):
    """Rows of palette indices (or, for 8-bit planes, rows of samples per
    plane) laid out as planes of bytes_per_line bytes; padding fills the
    bits behind the last pixel of a plane."""
    lines = []
    for row in indices:
        line = bytearray()
        for plane in range(planes):
            if bits == 8:
                samples = row[plane] if planes > 1 else row
                line += bytes(samples) + bytes([padding]) * (bytes_per_line - width)
                continue
            # One bit of the index per plane when there are several.
            values = [(v >> plane) & 1 for v in row] if planes > 1 else row
            acc = bytearray([padding]) * bytes_per_line
            for x, v in enumerate(values):
                shift = 8 - bits - (x * bits) % 8
                acc[x * bits // 8] = (acc[x * bits // 8] & ~(((1 << bits) - 1) << shift) & 0xFF) | (v << shift)
            line += acc
        lines.append(bytes(line))
    return b"".join(lines)


def pcx_file(width, height, planes, bits, pixels, *, bytes_per_line=None, version=5, encoding=1,
             manufacturer=10, palette=b"", palette_info=1, trailing=None, origin=(0, 0)):
    """A PCX file around decoded pixel bytes; trailing is the bytes behind
    the data (marker and 768 palette bytes for 8-bit files)."""
    bpl = bytes_per_line or (width * bits + 7) // 8
    x0, y0 = origin
    header = HEADER.pack(manufacturer, version, encoding, bits, x0, y0, x0 + width - 1, y0 + height - 1, 72, 72,
                         palette, 0, planes, bpl, palette_info, b"")
    return header + (rle(pixels) if encoding == 1 else pixels) + (trailing or b"")


def reference_decode(path):
    """The picture as the PCX documentation describes it, for the layouts
    no oracle here reads: whole-picture run-length data, planes one after
    another in each row, the palettes the library gives."""
    with open(path, "rb") as f:
        data = f.read()
    (_, version, encoding, bits, x0, y0, x1, y1, _, _, header_palette, _, planes, bpl, palette_info,
     _) = HEADER.unpack_from(data)
    width, height, line = x1 - x0 + 1, y1 - y0 + 1, planes * bpl
    body = data[128:]
    depth = planes * bits
    if depth == 8:
        body = body[:max(0, len(body) - 769)]
    if encoding == 1:
        decoded, i = bytearray(), 0
        while i < len(body) and len(decoded) < line * height:
            if body[i] >= 0xC0 and i + 1 < len(body):
                decoded += bytes([body[i + 1]]) * (body[i] & 63)
                i += 2
            elif body[i] < 0xC0:
                decoded.append(body[i])
                i += 1
            else:
                break
        body = bytes(decoded)
    body = body[:line * height].ljust(line * height, b"\0")

    def triples(table, count):
        return [tuple(table[3 * i:3 * i + 3]) for i in range(count)]

    def grey(levels):
        return [(v, v, v) for v in (255 * i // (levels - 1) for i in range(levels))]

    trailing = data[-769:] if len(data) - 128 >= 769 else b""
    if depth == 1:
        colours = [(0, 0, 0), (255, 255, 255)]
    elif version == 3 and depth <= 8:
        # 2-bit indices are shown as 4-bit ones: v becomes 5 v.
        colours = [SYSTEM16[5 * v] for v in range(4)] if depth == 2 else SYSTEM16 + [(0, 0, 0)] * 240
    elif depth == 8 and trailing[:1] == b"\x0c":
        colours = triples(trailing[1:], 256)
    elif depth <= 8:
        # An 8-bit picture without a palette is shown with the grey ramp too.
        colours = grey(1 << depth) if palette_info == 2 or depth == 8 else triples(header_palette, 1 << depth)

    out = bytearray()
    for y in range(height):
        row = body[y * line:(y + 1) * line]
        for x in range(width):
            if planes == 1 and depth <= 8:
                colour = colours[(row[x * bits // 8] >> (8 - bits - x * bits % 8)) & ((1 << bits) - 1)]
                out += bytes(colour) + b"\xff"
            elif bits == 1:
                index = sum(((row[p * bpl + x // 8] >> (7 - x % 8)) & 1) << p for p in range(planes))
                out += bytes(colours[index]) + b"\xff"
            else:
                out += bytes(row[p * bpl + x] for p in range(3)) + bytes([row[3 * bpl + x] if planes == 4 else 255])
    return Image(width, height, bytes(out))


def pattern(width, height, levels, seed=1):
    return [[(x * 7 + y * 3 + seed * (x // 4)) % levels for x in range(width)] for y in range(height)]


def colour_table(count, seed):
    return bytes((i * 37 + seed * 91 + k * 101) % 256 for i in range(count) for k in range(3))


def indexed(width, height, planes, bits, **options):
    """A file of a pattern of every index of the layout."""
    levels = 1 << (planes * bits)
    bpl = options.pop("bytes_per_line", (width * bits + 7) // 8)
    pixels = pack_rows(pattern(width, height, levels), width, planes, bits, bpl, options.pop("padding", 0))
    if planes * bits == 8 and "trailing" not in options:
        options["trailing"] = b"\x0c" + colour_table(256, 3)
    options.setdefault("palette", colour_table(16, 5))
    return pcx_file(width, height, planes, bits, pixels, bytes_per_line=bpl, **options)


def colour(width, height, planes, **options):
    rows = [[[(x * (p + 3) + y * 11 + p * 50) % 256 for x in range(width)] for p in range(planes)]
            for y in range(height)]
    bpl = options.pop("bytes_per_line", width)
    return pcx_file(width, height, planes, 8, pack_rows(rows, width, planes, 8, bpl), bytes_per_line=bpl, **options)


# Files built here: (name, bytes). Extensions choose the reader, as the
# viewer does.
HAND_BUILT = [
    ("two-bit.pcx", indexed(13, 5, 1, 2)),
    ("two-bit-grey.pcx", indexed(13, 5, 1, 2, palette_info=2)),
    ("four-bit.pcx", indexed(9, 4, 1, 4)),
    ("four-bit-grey.pcx", indexed(9, 4, 1, 4, palette_info=2)),
    ("planes-odd-width.pcx", indexed(13, 6, 4, 1, padding=0xFF)),
    ("planes-wide-lines.pcx", indexed(5, 3, 4, 1, bytes_per_line=4, padding=0xA5)),
    ("planes-grey.pcx", indexed(11, 3, 4, 1, palette_info=2)),
    ("eight-colours.pcx", indexed(13, 6, 3, 1, padding=0xFF)),
    ("eight-colours-plain.pcx", indexed(21, 4, 3, 1, encoding=0, bytes_per_line=4, padding=0x5A)),
    ("version3-four-bit.pcx", indexed(9, 4, 1, 4, version=3)),
    ("version3-two-bit.pcx", indexed(9, 4, 1, 2, version=3)),
    ("version3-planes.pcx", indexed(9, 4, 4, 1, version=3)),
    ("version3-eight-bit.pcx", indexed(20, 3, 1, 8, version=3)),
    ("version3-one-bit.pcx", indexed(17, 3, 1, 1, version=3, palette=b"\xff\x00\x00\x00\x00\xff")),
    ("eight-bit-no-marker.pcx", indexed(30, 40, 1, 8, trailing=b"\x0b" + colour_table(256, 4))),
    ("eight-bit-no-marker-grey.pcx", indexed(30, 40, 1, 8, palette_info=2, trailing=b"\x00" * 769)),
    ("eight-bit-marker-and-grey.pcx", indexed(30, 40, 1, 8, palette_info=2)),
    ("plain-one-bit.pcx", indexed(19, 4, 1, 1, encoding=0)),
    ("plain-eight-bit.pcx", indexed(12, 3, 1, 8, encoding=0)),
    ("plain-planes.pcx", indexed(13, 3, 4, 1, encoding=0)),
    ("plain-rgb.pcx", colour(7, 3, 3, encoding=0, bytes_per_line=8)),
    ("rgba.pcx", colour(9, 4, 4)),
    ("screen-capture.scr", indexed(9, 4, 1, 4, manufacturer=205)),
    ("screen-capture.pcx", colour(9, 4, 3, manufacturer=205)),
    ("moved-origin.pcc", indexed(9, 4, 1, 4, origin=(7, 300))),
    # One colour throughout: every run crosses rows and planes.
    ("runs-across.pcx", pcx_file(50, 20, 3, 8, b"\x80" * 150 * 20)),
    ("runs-across-planes.pcx", pcx_file(30, 9, 4, 1, b"\xC3" * 16 * 9, bytes_per_line=4)),
    # The data end halfway: the rows below are zero (index 0).
    ("short-data.pcx", indexed(16, 40, 1, 4)[:128 + 200]),
]


def written(tmp, name, data):
    path = os.path.join(tmp, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


class WrittenNow(DifferentialCase):
    def setUp(self):
        self.tmp = self.enterContext(tempfile.TemporaryDirectory())

    def test_pillow_files(self):
        """Pillow writes 1-bit, 8-bit grey and palette files with a palette
        at the end, and 24-bit ones; lines of an even number of bytes."""
        for width, height in ((37, 23), (2, 1), (64, 3)):
            picture = source_picture(width, height)
            for mode, image in (("1", picture.convert("1")), ("L", picture.convert("L")),
                                ("P", picture.convert("P")), ("RGB", picture)):
                with self.subTest(mode, width=width):
                    path = os.path.join(self.tmp, f"pillow-{mode}.pcx")
                    image.save(path)
                    self.assertSamePixels(decode_ours(path), decode_pillow(path), 0, f"{mode} {width}x{height}")

    def test_magick_files(self):
        """ImageMagick writes 256-colour files, three planes for colour and
        grey, four planes for pictures with alpha and one bit for two-colour
        palette pictures, run-length encoded or, with -compress none,
        plain. It reads and writes one-bit files with 0 as white whatever the
        header palette says; Pillow takes 0 as black, as our grey ramp does.
        Pillow reads plain data as run-length data and has no four-plane
        8-bit mode: those are compared with the run-length twin or with
        ImageMagick."""
        need("convert")
        source = os.path.join(self.tmp, "source.png")
        source_picture(alpha=True).save(source)
        monochrome = os.path.join(self.tmp, "mono.bmp")
        run("convert", source, "-alpha", "off", "-monochrome", f"BMP3:{monochrome}")
        variants = [  # label, arguments, planes and bits written
            ("256 colours", [source, "-alpha", "off", "-colors", "200"], (1, 8)),
            ("three planes", [source, "-alpha", "off"], (3, 8)),
            ("grey in three planes", [source, "-alpha", "off", "-colorspace", "gray"], (3, 8)),
            ("one bit", [monochrome], (1, 1)),
            ("four planes with alpha", [source], (4, 8)),
        ]
        for label, arguments, layout in variants:
            with self.subTest(label):
                packed = os.path.join(self.tmp, "magick.pcx")
                plain = os.path.join(self.tmp, "magick-plain.pcx")
                run("convert", *arguments, f"PCX:{packed}")
                run("convert", *arguments, "-compress", "none", f"PCX:{plain}")
                with open(packed, "rb") as f:
                    header = f.read(128)
                self.assertEqual((header[65], header[3]), layout)
                expected = decode_magick(packed) if layout == (4, 8) else decode_pillow(packed)
                self.assertSamePixels(decode_ours(packed), expected, 0, label)
                self.assertSamePixels(decode_ours(plain), expected, 0, label + ", plain")

    def test_hand_built_layouts(self):
        for name, data in HAND_BUILT:
            with self.subTest(name):
                path = written(self.tmp, name, data)
                self.assertSamePixels(decode_ours(path), reference_decode(path), 0, name)

    def test_reference_decoder_agrees_with_the_oracles(self):
        """The reference decoder reads what Pillow and ImageMagick read alike."""
        picture = source_picture(29, 7)
        for mode in ("1", "P", "RGB"):
            with self.subTest(mode):
                path = os.path.join(self.tmp, f"check-{mode}.pcx")
                picture.convert(mode).save(path)
                self.assertSamePixels(reference_decode(path), decode_pillow(path), 0, mode)
        for name in ("two-bit.pcx", "four-bit.pcx", "planes-odd-width.pcx", "planes-wide-lines.pcx",
                     "plain-planes.pcx", "plain-rgb.pcx", "rgba.pcx", "runs-across.pcx", "runs-across-planes.pcx"):
            with self.subTest(name):
                path = written(self.tmp, name, dict(HAND_BUILT)[name])
                self.assertSamePixels(reference_decode(path), decode_magick(path), 0, name)

    def test_eight_colours_in_three_planes(self):
        """Old paint programs wrote 8-colour pictures as three 1-bit planes;
        ImageMagick reads them with the first eight colours of the header
        palette, as we do."""
        need("convert")
        for name in ("eight-colours.pcx", "eight-colours-plain.pcx"):
            with self.subTest(name):
                path = written(self.tmp, name, dict(HAND_BUILT)[name])
                self.assertSamePixels(decode_ours(path), decode_magick(path), 0, name)

    def test_truncated_files_end_cleanly(self):
        picture = source_picture(37, 23)
        picture.convert("P").save(os.path.join(self.tmp, "palette.pcx"))
        picture.save(os.path.join(self.tmp, "rgb.pcx"))
        files = [os.path.join(self.tmp, "palette.pcx"), os.path.join(self.tmp, "rgb.pcx")]
        for name in ("planes-odd-width.pcx", "plain-eight-bit.pcx", "two-bit.pcx", "rgba.pcx", "eight-colours.pcx"):
            files.append(written(self.tmp, name, dict(HAND_BUILT)[name]))
        for path in files:
            with self.subTest(os.path.basename(path)):
                self.assertTruncationsEndCleanly(path, cuts=20)

    def test_malformed_files_are_refused(self):
        def header(**fields):
            values = dict(manufacturer=10, version=5, encoding=1, bits=8, x0=0, y0=0, x1=9, y1=9, planes=1,
                          bpl=10, info=1)
            values.update(fields)
            return HEADER.pack(values["manufacturer"], values["version"], values["encoding"], values["bits"],
                               values["x0"], values["y0"], values["x1"], values["y1"], 72, 72, b"", 0,
                               values["planes"], values["bpl"], values["info"], b"")

        body = b"\x00" * 2000
        cases = {
            "not-pcx": header(manufacturer=11) + body,
            "negative-width": header(x0=10, x1=2) + body,
            "negative-height": header(y0=5, y1=4) + body,
            "short-lines": header(bpl=9) + body,
            "short-planes": header(bits=1, planes=4, bpl=1, x1=15) + body,
            "two-planes": header(bits=1, planes=2, bpl=2) + body,
            "three-planes-of-two-bits": header(bits=2, planes=3, bpl=3) + body,
            "sixteen-bit": header(bits=16, bpl=20) + body,
            "no-bits": header(bits=0) + body,
            "huge": header(x1=65535, y1=65535, bpl=65535) + body,
            "huge-plain": header(encoding=0, x1=65535, y1=65535, bpl=65535) + body,
            "palette-but-no-data": header() + b"\x0c" + b"\x00" * 768,
            "short-header": header()[:100],
        }
        for name, data in cases.items():
            with self.subTest(name):
                self.assertRefused(written(self.tmp, name + ".pcx", data), name)


# How each corpus file is checked when Pillow's own decode is not the
# reference:
#  - Pillow 9.4 finds the planes of four 1-bit planes at (width + 7) / 8
#    bytes from each other instead of at bytes per line, against the
#    format's documentation; ImageMagick places them right.
#  - Pillow 9.4 has no mode for one plane of 2 or 4 bits: ImageMagick.
#  - Pillow 9.4 refuses mono.pcx ("buffer overrun"); ImageMagick reads it
#    with 0 as white, so its decode is compared negated.
CORPUS_ORACLES = {
    "p_4_planes.pcx": decode_magick,
    "CGA_FSD.pcx": decode_magick,
    "indexed4.pcx": decode_magick,
    "mono.pcx": lambda path: decode_magick(path, "-negate"),
}
# 88 pixels of 8 bits in lines of 12 bytes, and less data than its own
# palette: every oracle refuses it too.
CORPUS_REFUSED = {"01r_00.pcx"}


class Corpus(DifferentialCase):
    def test_every_file(self):
        def compare(path, label):
            oracle = CORPUS_ORACLES.get(os.path.basename(path), decode_pillow)
            self.assertSamePixels(decode_ours(path), oracle(path), 0, label)
        self.checkCorpus("pcx", compare, CORPUS_REFUSED)

    def test_truncated_files_end_cleanly(self):
        self.checkCorpusTruncations("pcx", ("16color.pcx", "CGA_FSD.pcx", "bw.pcx", "odd_stride.pcx"))


if __name__ == "__main__":
    unittest.main()
