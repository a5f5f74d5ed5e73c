"""PNG: the corpus's PngSuite, files written now by Pillow and ImageMagick, and
files put together here chunk by chunk (every colour type and depth, every
filter, Adam7, image data over many chunks), decoded by zuridurar and by a
trusted decoder: Pillow, or ImageMagick for 16-bit samples, which Pillow cuts
to their high byte. The oracle's pixels first get what our reader does
differently: the file's gamma through the same table (display gamma 2.2),
16-bit samples reduced as x * 255 // 65535, no alpha for indexed and grey
with alpha images. The transparency of grey and RGB images keyed by tRNS is
libpng's, read through ImageMagick (Pillow 9.4 ignores the key of 1-, 2- and
4-bit grey and clips 16-bit grey): a pixel is transparent when its stored
samples equal the key, before reduction and gamma."""
import itertools
import os
import struct
import subprocess
import unittest
import zlib

from oracle import FolderCase, Image, cached_oracle, corpus_files, decode_ours, decode_pillow, need, run_zuridurar
from pictures import run, source_picture

SIGNATURE = b"\x89PNG\r\n\x1a\n"
ADAM7 = ((0, 8, 0, 8), (0, 8, 4, 8), (4, 8, 0, 4), (0, 4, 2, 4), (2, 4, 0, 2), (0, 2, 1, 2), (1, 2, 0, 1))
# colour type -> samples per pixel
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
DEPTHS = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}


# --- Reading chunks and computing what the reader shows -----------------

def chunks(data):
    """(type, data) of every chunk, stopping at the end of the data."""
    out, at = [], 8
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        out.append((kind, data[at + 8:at + 8 + length]))
        at += 12 + length
    return out


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def gamma_table(stored):
    """The colour manager's table for a gAMA value and a display gamma of 2.2,
    in its single-precision steps."""
    exponent = f32(1.0 / f32(f32(stored / 100000.0) * f32(2.2)))
    return [round((i / 255) ** exponent * 255) for i in range(256)]


def reading(data):
    """What the reader takes from the chunks: colour type, depth, the gamma
    table in force for the pixels, and whether a tRNS colour keys them."""
    header = dict(chunks(data))[b"IHDR"]
    colour, depth = header[9], header[8]
    gamma = palette_gamma = None
    for kind, body in chunks(data):
        if kind == b"gAMA" and len(body) >= 4:
            gamma = struct.unpack(">I", body[:4])[0]
        elif kind == b"PLTE":
            palette_gamma = gamma  # an indexed image's palette is built when PLTE is read
        elif kind == b"IDAT":
            break
    if colour == 3:
        gamma = palette_gamma
    table = gamma_table(gamma) if gamma is not None else list(range(256))
    keyed = colour in (0, 2) and b"tRNS" in dict(chunks(data))
    return colour, depth, table, keyed


@cached_oracle("convert")
def decode_magick16(path):
    """ImageMagick's decode as 16-bit RGBA tuples (grey repeated)."""
    result = subprocess.run(["convert", path + "[0]", "-depth", "16", "-alpha", "on", "PAM:-"],
                            capture_output=True, check=True, timeout=120)
    header, _, body = result.stdout.partition(b"ENDHDR\n")
    fields = dict(line.split(" ", 1) for line in header.decode().splitlines()[1:] if " " in line)
    width, height, depth = int(fields["WIDTH"]), int(fields["HEIGHT"]), int(fields["DEPTH"])
    values = struct.unpack(">%dH" % (width * height * depth), body[:2 * width * height * depth])
    pixels = []
    for i in range(0, len(values), depth):
        px = values[i:i + depth]
        pixels.append((px[0], px[0], px[0], px[1]) if depth == 2 else tuple(px))
    return width, height, pixels


def documented(path):
    """The oracle's decode with our reader's documented differences applied."""
    with open(path, "rb") as f:
        colour, depth, table, keyed = reading(f.read())
    if keyed:
        need("convert")
        alphas = [px[3] for px in decode_magick16(path)[2]]
    if depth == 16:
        need("convert")
        width, height, wide = decode_magick16(path)
        pixels = [tuple(v * 255 // 65535 for v in px) for px in wide]
    else:
        image = decode_pillow(path)
        width, height = image.width, image.height
        pixels = [tuple(image.rgba[i:i + 4]) for i in range(0, len(image.rgba), 4)]
    out = bytearray()
    for i, (r, g, b, a) in enumerate(pixels):
        shown = (table[r], table[g], table[b])
        if keyed:
            a = 0 if alphas[i] == 0 else 255
        elif colour != 6:
            a = 255
        out += bytes(shown + (a,))
    return Image(width, height, bytes(out))


# --- Writing files chunk by chunk -----------------------------------------

def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def ihdr(width, height, depth, colour, interlace=0, compression=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, compression, 0, interlace))


def pack(samples, depth):
    """One row of samples at a depth, as stored."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out = bytearray((len(samples) * depth + 7) // 8)
    for i, s in enumerate(samples):
        out[i * depth // 8] |= s << (8 - depth - i * depth % 8)
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def filtered(kind, row, above, step):
    """A row filtered with one of the five filters."""
    out = bytearray()
    for i, x in enumerate(row):
        a = row[i - step] if i >= step else 0
        b = above[i]
        c = above[i - step] if i >= step else 0
        predictor = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
        out.append((x - predictor) & 0xFF)
    return bytes([kind]) + bytes(out)


def image_data(grid, depth, channels, interlace, filters):
    """The filtered rows of a grid of pixels (lists of samples), pass by pass
    when interlaced; the filter types are taken from filters in turn."""
    step = max(1, channels * depth // 8)
    height, width = len(grid), len(grid[0])
    passes = ADAM7 if interlace else ((0, 1, 0, 1),)
    out = bytearray()
    for first_row, row_step, first_column, column_step in passes:
        if first_column >= width:
            continue
        above = None
        for y in range(first_row, height, row_step):
            row = pack([s for px in grid[y][first_column::column_step] for s in px], depth)
            above = above or bytes(len(row))
            out += filtered(next(filters), row, above, step)
            above = row
    return bytes(out)


def sample_grid(width, height, colour, depth, seed=1):
    """Pixels with gradients, edges and noise at the depth's full range."""
    top = (1 << depth) - 1
    grid = []
    for y in range(height):
        row = []
        for x in range(width):
            noise = (x * 7919 + y * 104729 + seed * 31) % 97
            px = [((x * top) // max(1, width - 1) + k * noise * (top // 96 + 1) + y) % (top + 1)
                  for k in range(CHANNELS[colour])]
            row.append(px)
        grid.append(row)
    grid[0][0] = [0] * CHANNELS[colour]
    grid[-1][-1] = [top] * CHANNELS[colour]
    return grid


def palette(count):
    return chunk(b"PLTE", bytes((i * 37 + k * 91) % 256 for i in range(count) for k in range(3)))


def build(width, height, colour, depth, interlace=0, before=(), pieces=1, grid=None, after=b""):
    """A whole file: IHDR, the chunks of before, the image data over pieces
    IDAT chunks (cycling through the five filters), after, IEND."""
    grid = grid or sample_grid(width, height, colour, depth)
    raw = image_data(grid, depth, CHANNELS[colour], interlace, itertools.cycle(range(5)))
    packed = zlib.compress(raw, 9)
    cut = [len(packed) * i // pieces for i in range(pieces + 1)]
    idats = b"".join(chunk(b"IDAT", packed[cut[i]:cut[i + 1]]) for i in range(pieces))
    head = b"".join(before)
    if colour == 3 and b"PLTE" not in head:
        head += palette(1 << depth)
    return SIGNATURE + ihdr(width, height, depth, colour, interlace) + head + idats + after + chunk(b"IEND", b"")


class PNGCase(FolderCase):
    def check(self, path, label=""):
        self.assertSamePixels(decode_ours(path), documented(path), 0, label or os.path.basename(path))

    def assertRefusedWith(self, path, message, label):
        result = run_zuridurar("convert", path, os.path.join(self.tmp, "refused.pam"))
        self.assertCleanRun(result, label)
        self.assertEqual(result.returncode, 1, f"{label}: accepted")
        self.assertEqual(result.stderr.decode().strip(), message, label)


class BuiltHere(PNGCase):
    def test_every_colour_type_depth_and_filter(self):
        for colour, depths in DEPTHS.items():
            for depth, interlace in itertools.product(depths, (0, 1)):
                label = f"colour type {colour}, {depth} bits, interlace {interlace}"
                with self.subTest(label):
                    self.check(self.write("built.png", build(13, 11, colour, depth, interlace)), label)

    def test_small_and_odd_interlaced_sizes(self):
        """Passes that hold no pixel are absent from the data."""
        for width, height in ((1, 1), (1, 9), (2, 3), (5, 1), (9, 9)):
            with self.subTest(size=(width, height)):
                self.check(self.write("small.png", build(width, height, 2, 8, 1)), f"{width}x{height}")

    def test_image_data_over_many_chunks(self):
        empty = chunk(b"IDAT", b"")
        for pieces in (2, 17, 400):
            with self.subTest(pieces=pieces):
                self.check(self.write("many.png", build(21, 19, 6, 16, 1, pieces=pieces)))
        data = build(21, 19, 2, 8, pieces=3)
        first = data.index(b"IDAT") - 4
        self.check(self.write("empty.png", data[:first] + empty + data[first:]), "empty IDAT chunks")

    def test_chunks_passed_over(self):
        """Unknown ancillary chunks and a suggested palette of a colour image
        change nothing; chunk types are compared without letter case."""
        plain = build(15, 7, 2, 8)
        text = chunk(b"tEXt", b"Comment\0made here") + chunk(b"zzZz", bytes(5))
        time = bytearray(chunk(b"tIME", bytes(7)))
        time[-1] ^= 1
        cases = {
            "ancillary chunks": build(15, 7, 2, 8, before=[text], after=text),
            "ancillary chunk with a bad CRC": build(15, 7, 2, 8, before=[bytes(time)]),
            "PLTE of an RGB image": build(15, 7, 2, 8, before=[palette(5)]),
            "lower-case IDAT": relabel(plain, b"IDAT", b"IdAT"),
        }
        for label, data in cases.items():
            with self.subTest(label):
                path = self.write("chunks.png", data)
                self.assertSamePixels(decode_ours(path), decode_ours(self.write("plain.png", plain)), 0, label)

    def test_gamma_background_and_transparency(self):
        gama = lambda g: chunk(b"gAMA", struct.pack(">I", g))
        trns_grey, trns_rgb = chunk(b"tRNS", struct.pack(">H", 1)), chunk(b"tRNS", struct.pack(">3H", 0, 0, 0))
        cases = {
            "gamma 1.0, grey": build(17, 9, 0, 8, before=[gama(100000)]),
            "gamma 0.25, RGB 16": build(17, 9, 2, 16, before=[gama(25000)]),
            "gamma 0.7, RGBA": build(17, 9, 6, 8, before=[gama(70000)]),
            "gamma before PLTE": build(17, 9, 3, 4, before=[gama(40000), palette(16)]),
            "gamma after PLTE": build(17, 9, 3, 4, before=[palette(16), gama(40000)]),
            "gamma 2-bit grey": build(17, 9, 0, 2, before=[gama(55000)]),
            "tRNS 1-bit grey": build(17, 9, 0, 1, before=[trns_grey]),
            "tRNS RGB": build(17, 9, 2, 8, before=[trns_rgb, chunk(b"bKGD", struct.pack(">3H", 9, 9, 9))]),
            "tRNS of a palette": build(17, 9, 3, 8, before=[palette(256), chunk(b"tRNS", bytes(range(256)))]),
        }
        for label, data in cases.items():
            with self.subTest(label):
                self.check(self.write("ancillary.png", data), label)

    def test_transparency_keys_at_every_depth(self):
        """A tRNS colour hides the pixels whose stored samples equal it, also
        where gamma or the 16-bit reduction moves them, and only those: the
        neighbours one step away keep their alpha."""
        gama = chunk(b"gAMA", struct.pack(">I", 100000))
        for colour, depth, gamma, interlace in itertools.product((0, 2), (1, 2, 4, 8, 16), (False, True), (0, 1)):
            if depth not in DEPTHS[colour] or (interlace and gamma):
                continue
            top = (1 << depth) - 1
            grid = sample_grid(11, 7, colour, depth, seed=depth)
            # 16 bits: 0x1234 and 0x1235 are both shown as 18.
            key = [0x1234 if depth == 16 else top - 1 if depth > 1 else 1] * CHANNELS[colour]
            for x in range(0, 11, 3):
                grid[2][x] = list(key)
            grid[3] = [[min(top, v + 1) for v in key]] * 11  # one step above the key
            trns = chunk(b"tRNS", struct.pack(">%dH" % len(key), *key))
            label = f"colour type {colour}, {depth} bits, gamma {gamma}, interlace {interlace}"
            with self.subTest(label):
                data = build(11, 7, colour, depth, interlace, before=[gama] * gamma + [trns], grid=grid)
                path = self.write("keyed.png", data)
                self.check(path, label)
                self.assertIn(0, decode_ours(path).rgba[3::4], f"{label}: nothing transparent")

    def test_damaged_files_are_refused_with_their_message(self):
        good = build(9, 5, 2, 8)
        at = good.index(b"IDAT")
        raw = image_data(sample_grid(9, 5, 2, 8), 8, 3, 0, itertools.cycle([0]))
        packed = zlib.compress(raw)
        cases = {
            "bad IDAT CRC": (good[:at + 6] + bytes([good[at + 6] ^ 1]) + good[at + 7:], "crc"),
            "unknown critical chunk": (build(9, 5, 2, 8, before=[chunk(b"QUUX", b"")]), "critical"),
            "PLTE of 4 bytes": (build(9, 5, 2, 8, before=[chunk(b"PLTE", bytes(4))]), "palette"),
            "indexed, 16 bits": (SIGNATURE + ihdr(9, 5, 16, 3) + palette(4) + chunk(b"IDAT", packed)
                                 + chunk(b"IEND", b""), "colour"),
            "RGB, 4 bits": (SIGNATURE + ihdr(9, 5, 4, 2) + chunk(b"IDAT", packed) + chunk(b"IEND", b""), "colour"),
            "corrupt IDAT after the last row": (build(9, 5, 2, 8, after=chunk(b"IDAT", b"xx")[:-1] + b"!"), "crc"),
            "bytes after the zlib stream": (SIGNATURE + ihdr(9, 5, 8, 2) + chunk(b"IDAT", packed + b"more")
                                            + chunk(b"IEND", b""), "extra"),
            "zlib stream too short": (SIGNATURE + ihdr(9, 5, 8, 2) + chunk(b"IDAT", zlib.compress(raw[:30]))
                                      + chunk(b"IEND", b""), "short"),
            "damaged zlib stream": (SIGNATURE + ihdr(9, 5, 8, 2) + chunk(b"IDAT", b"\x78\x9c\xff\xff\xff\xff")
                                    + chunk(b"IEND", b""), "compression"),
            "compression method 1": (SIGNATURE + ihdr(9, 5, 8, 2, compression=1) + chunk(b"IEND", b""), "method"),
            "second IHDR": (build(9, 5, 2, 8, before=[ihdr(9, 5, 8, 2)]), "critical"),
        }
        messages = {
            "crc": "Ne peux pas charger l'image. Erreur de CRC dans le fichier PNG.",
            "critical": "Ne peux pas charger l'image PNG. Morceau inattendue, mais critique détecté.",
            "palette": "Ne peux pas charger l'image. La palette du fichier PNG est invalide.",
            "colour": "Format de couleur invalide dans le fichier PNG.",
            "extra": "Ne peux pas charger l'image. Surplus de données compressé trouvé dans le fichier PNG.",
            "short": "Ne peux pas charger l'image. Les données compressées du fichier PNG s'arrêtent avant la fin "
                     "de l'image.",
            "compression": "Ne peux pas charger l'image. Erreur de compression dans le fichier PNG.",
            "method": "Ne peux pas charger l'image. Le procédé de compression n'est pas supporté par les fichiers PNG.",
        }
        for label, (data, message) in cases.items():
            with self.subTest(label):
                self.assertRefusedWith(self.write("bad.png", data), messages[message], label)

    def test_chunks_longer_than_the_file(self):
        """Lengths from 2^31 on are invalid; a length the rest of the file
        cannot hold ends in the read error, not in a huge allocation."""
        head = SIGNATURE + ihdr(9, 5, 8, 2)
        invalid = "Ne peux pas charger l'image. Format de fichier PNG invalide ou inattendue."
        read_error = "Erreur de lecture du flux."
        for length, message in ((0x80000000, invalid), (0x7FFFFFFF, read_error), (1000, read_error)):
            with self.subTest(length=length):
                path = self.write("long.png", head + struct.pack(">I", length) + b"IDAT" + bytes(40))
                self.assertRefusedWith(path, message, f"length {length}")

    def test_short_image_data_shows_what_was_decoded(self):
        """When the image data ends before the last row, the file still loads."""
        grid = sample_grid(8, 6, 0, 8)
        raw = image_data(grid, 8, 1, 0, itertools.cycle([0]))
        deflate = zlib.compressobj()
        partial = deflate.compress(raw[:27]) + deflate.flush(zlib.Z_SYNC_FLUSH)
        data = SIGNATURE + ihdr(8, 6, 8, 0) + chunk(b"IDAT", partial) + chunk(b"IEND", b"")
        ours = decode_ours(self.write("short.png", data))
        self.assertEqual(ours.rgba[:4 * 24:4], bytes(grid[y][x][0] for y in range(3) for x in range(8)))

    def test_truncated_files_end_cleanly(self):
        for label, data in (("interlaced RGBA 16", build(23, 17, 6, 16, 1, pieces=5)),
                            ("indexed 4-bit", build(23, 17, 3, 4, before=[chunk(b"gAMA", struct.pack(">I", 45455))]))):
            with self.subTest(label):
                self.assertTruncationsEndCleanly(self.write("cut.png", data))


def relabel(data, old, new):
    """The file with its first chunk of type old typed new, its CRC made again."""
    at = data.index(old) - 4
    length = struct.unpack(">I", data[at:at + 4])[0]
    return data[:at] + chunk(new, data[at + 8:at + 8 + length]) + data[at + 12 + length:]


class WrittenNow(PNGCase):
    def test_pillow_files(self):
        picture = source_picture(41, 27, alpha=True)
        variants = {
            "1-bit": (picture.convert("1"), {}),
            "grey": (picture.convert("L"), {}),
            "grey and alpha": (picture.convert("LA"), {}),
            "16-bit grey": (picture.convert("I"), {}),
            "RGB": (picture.convert("RGB"), {}),
            "RGBA": (picture, {}),
            "RGBA, best compression": (picture, {"optimize": True}),
            "palette": (picture.convert("RGB").quantize(200), {}),
            "palette, 2 bits": (picture.convert("RGB").quantize(4), {"bits": 2}),
            "palette with transparency": (picture.convert("RGB").quantize(16), {"bits": 4, "transparency": 3}),
            "grey with transparency": (picture.convert("L"), {"transparency": 128}),
        }
        for label, (image, options) in variants.items():
            with self.subTest(label):
                path = os.path.join(self.tmp, "pillow.png")
                image.save(path, **options)
                self.check(path, label)

    def test_interlaced_magick_files(self):
        """Pillow writes no interlaced file; ImageMagick does."""
        need("convert")
        source = os.path.join(self.tmp, "source.png")
        source_picture(43, 29, alpha=True).save(source)
        variants = {
            "RGB": ["-alpha", "off", "PNG24"],
            "RGBA": ["PNG32"],
            "RGB 16": ["-alpha", "off", "-depth", "16", "PNG48"],
            "RGBA 16": ["-depth", "16", "PNG64"],
            "grey 2 bits": ["-colorspace", "gray", "-alpha", "off", "-depth", "2", "-define", "png:color-type=0",
                            "PNG"],
            "grey and alpha 16": ["-colorspace", "gray", "-depth", "16", "-define", "png:color-type=4", "PNG"],
            "palette": ["-alpha", "off", "-colors", "50", "PNG8"],
        }
        for label, options in variants.items():
            with self.subTest(label):
                path = os.path.join(self.tmp, "magick.png")
                run("convert", source, "-interlace", "PNG", *options[:-1], f"{options[-1]}:{path}")
                with open(path, "rb") as f:
                    self.assertEqual(dict(chunks(f.read()))[b"IHDR"][12], 1, "written interlaced")
                self.check(path, label)


class Corpus(PNGCase):
    def test_every_file(self):
        # PngSuite names its corrupt files x*.
        self.checkCorpus("png", self.check, {name for name in corpus_files("png") if name.startswith("x")})

    def test_keys_next_to_the_brightest_level(self):
        """These files hold raw 254 or 0xFEFE beside a key of 255 or 0xFFFF and
        a gamma that shows both alike: only the key is transparent."""
        rows = corpus_files("png")
        for name in ("tbbn2c16.png", "tbgn2c16.png", "tbrn2c08.png", "tbwn0g16.png"):
            with self.subTest(name):
                self.check(rows[name], name)
                alpha = decode_ours(rows[name]).rgba[3::4]
                self.assertTrue(0 in alpha and 255 in alpha, name)

    def test_truncated_files_end_cleanly(self):
        self.checkCorpusTruncations("png", ("basi6a16.png", "basi3p02.png", "oi9n2c16.png", "tbbn0g04.png"))


if __name__ == "__main__":
    unittest.main()
