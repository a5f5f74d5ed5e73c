"""TIFF: files libtiff's tiffcp, Pillow and ImageMagick write at test time for
every compression, photometric interpretation and layout the reader knows,
files built here for what no tool writes, and the corpus folder tiff,
decoded by zuridurar and by an oracle (Pillow; libtiff's tiff2rgba read back
by Pillow; ImageMagick, which decodes through libtiff).

Where the oracles part from us, by the TIFF documentation:
 - 16-bit samples: we reduce them as x * 255 div 65535, the oracles round:
   within 1. Pillow clips 16-bit grey instead of scaling it: ImageMagick is
   the reference there.
 - CMYK: we truncate the product of the inks, the oracles round: within 1.
 - Associated alpha: we show the stored (premultiplied) colours, Pillow
   and libtiff divide them by alpha: their colours are multiplied again
   (within 1). Unassociated alpha is not shown: colours only.
 - 16-bit colour maps: we reduce them as libtiff does (x * 255 div 65535),
   Pillow takes the high byte: libtiff is the reference.
 - Signed samples are read as unsigned ones, as libtiff's RGBA interface
   reads them: libtiff is the reference.
 - CIE L*a*b*: no oracle converts it as we do (X, Y and Z relative to 1,
   without reference white); Pillow's L*, a*, b* samples are converted by
   the same formulas here: within 1.
 - Orientation is not applied: Pillow turns the pictures of its libtiff
   decoder by it, ImageMagick 6 does not, so ImageMagick is the reference.
 - Uncompressed YCbCr: libtiff converts with its own rounding: within 2.
 - Pillow 9.4 misreads uncompressed 16-bit planes: libtiff is the reference.
"""
import os
import unittest

from hostile import LONG, SHORT, strip_entries, tiff
from oracle import (DecodeError, FolderCase, Image, cached_oracle, corpus_rows, decode_libtiff, decode_magick,
                    decode_ours, decode_pillow, need, run_zuridurar)
from pictures import ComparisonCase, lab_to_rgb, run, source_picture
from test_tiff_strips import read_tiff

COMPRESSION_MESSAGE = "Ne peux pas charger l'image. Le procédé de compression n'est pas supporté par les fichiers TIF/TIFF."
INVALID_MESSAGE = "Ne peux pas charger l'image. Format de fichier TIF/TIFF invalide ou inattendue."


def premultiplied(decode):
    """The oracle decode with the colours multiplied by alpha again: Pillow
    and libtiff divide associated alpha out, we show the colours stored."""
    def oracle(path):
        image = decode(path)
        data = bytearray(image.rgba)
        for i in range(0, len(data), 4):
            data[i:i + 3] = bytes(round(c * data[i + 3] / 255) for c in data[i:i + 3])
        return Image(image.width, image.height, bytes(data))
    return oracle


@cached_oracle("pillow")
def decode_pillow_lab(path):
    """Pillow's L*, a*, b* samples (a* and b* around 128) converted by our
    formulas."""
    from PIL import Image as PILImage
    with PILImage.open(path) as im:
        im.load()
        assert im.mode == "LAB", im.mode
        out = bytearray()
        for lab in im.getdata():
            out += bytes(lab_to_rgb(*lab)) + b"\xff"
        return Image(im.width, im.height, bytes(out))


def checkerboard(width, height):
    """Single black and white pixels alternating, the top left one black."""
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            level = 255 if (x + y) % 2 else 0
            pixels += bytes((level, level, level, 255))
    return Image(width, height, bytes(pixels))


# Corpus files whose reference is not Pillow's exact decode: (oracle, comparison).
GREY16 = (decode_magick, ("within", 1))
PILLOW_16 = (decode_pillow, ("within", 1))
CORPUS_ORACLES = {
    "minisblack-1c-16b.tiff": GREY16,
    "cmx3g8_wv_1998.260_0745_mcidas.tiff": GREY16,
    "12in16bit.tif": GREY16,
    "16_bit_noise.tif": GREY16,
    "16bit.MM.cropped.tif": GREY16,
    "16bit.MM.deflate.tif": GREY16,
    "16bit.cropped.tif": GREY16,
    "16bit.deflate.tif": GREY16,
    "16bit.r.tif": GREY16,
    "ifd_tag_type.tiff": GREY16,
    "imagedraw_polygon_width_I.tiff": GREY16,
    "imagedraw_rectangle_I.tiff": GREY16,
    "uint16_1_4660.tif": GREY16,
    "minisblack-1c-16b_zip-pred2_be.tif": GREY16,
    "rgb-3c-16b.tiff": PILLOW_16,
    "rgb-3c-16b_lzw-pred2.tif": PILLOW_16,
    "rgb-3c-16b_im-tiled-planar-lzw-pred2_be.tif": PILLOW_16,
    "tiff_16bit_RGB.tiff": PILLOW_16,
    "tiff_16bit_RGBa.tiff": (premultiplied(decode_pillow), ("within", 1)),
    "tiff_strip_planar_16bit_RGB.tiff": PILLOW_16,
    "tiff_strip_planar_16bit_RGBa.tiff": (premultiplied(decode_pillow), ("within", 1)),
    "tiff_tiled_planar_16bit_RGB.tiff": PILLOW_16,
    "tiff_tiled_planar_16bit_RGBa.tiff": (premultiplied(decode_pillow), ("within", 1)),
    "32bpp-None.tiff": (premultiplied(decode_pillow), ("within", 1)),
    "pil136.tiff": (premultiplied(decode_pillow), ("within", 1)),
    "tiff_strip_cmyk_16l_jpeg.tif": PILLOW_16,  # ImageMagick shows it inverted
    "12bit.cropped.tif": GREY16,
    "palette-1c-4b.tiff": (decode_libtiff, "exact"),
    "palette-1c-8b.tiff": (decode_libtiff, "exact"),
    "multipage-mmap.tiff": (decode_libtiff, "exact"),
    "8bit.s.tif": (decode_libtiff, "exact"),
    "16bit.s.tif": (decode_libtiff, "exact"),
    "separate_planar_extra_samples.tiff": (decode_libtiff, "exact"),
    # Unassociated alpha is not shown; the second file has a fourth sample
    # without ExtraSamples, which Pillow takes for alpha.
    "tiff_wrong_bits_per_sample.tiff": (decode_pillow, "opaque"),
    "tiff_wrong_bits_per_sample_3.tiff": (decode_pillow, "opaque"),
    # Grey with associated alpha: the grey shown as stored, without alpha.
    "minisblack-2c-8b-alpha.tiff": (premultiplied(decode_libtiff), ("opaque", 1)),
    "tiff_strip_cmyk_jpeg.tif": (decode_pillow, ("within", 1)),
    "tiff_tiled_cmyk_jpeg.tif": (decode_pillow, ("within", 1)),
    "hopper.Lab.tif": (decode_pillow_lab, ("within", 1)),
    "lab.tif": (decode_pillow_lab, ("within", 1)),
    "lab-green.tif": (decode_pillow_lab, ("within", 1)),
    "lab-red.tif": (decode_pillow_lab, ("within", 1)),
    # Only libtiff's own tools read these two fax pages.
    "testfax3_bug54_1dnoEOL.tif": (decode_magick, "exact"),
    # No oracle reads it: rows of single pixels alternating, the first black,
    # take a white run of 0 and 32 more runs, one past libtiff's run buffer,
    # which reports an overflow. The codes are sound; the picture is checked
    # against the runs as coded.
    "testfax3_bug_513.tiff": (lambda path: checkerboard(32, 2), "exact"),
}
for turned in range(2, 9):
    CORPUS_ORACLES[f"g4_orientation_{turned}.tif"] = (decode_magick, "exact")

# Files we refuse with a message, and why.
OLD_JPEG = "old-style JPEG (compression 6) is not read"
CORPUS_REFUSED = {
    "ojpeg_chewey_subsamp21_multi_strip.tiff": OLD_JPEG,
    "ojpeg_single_strip_no_rowsperstrip.tiff": OLD_JPEG,
    "ojpeg_zackthecat_subsamp22_single_strip.tiff": OLD_JPEG,
    "old-style-jpeg-compression.tif": OLD_JPEG,
    "old-style-jpeg-compression-no-samplesperpixel.tif": OLD_JPEG,
    "logluv-3c-16b.tiff": "SGI LogLuv compression is not read",
    "quad-lzw-compat.tiff": "old-style LZW (codes packed from the low bit) is not read",
    "test_float64_predictor2_be_lzw.tif": "64-bit floating-point samples",
    "test_float64_predictor2_le_lzw.tif": "64-bit floating-point samples",
    "10ct_32bit_128.tiff": "32-bit floating-point samples",
    "16_bit_binary_pgm.tiff": "32-bit samples",
    "hopper_unknown_pixel_mode.tif": "32-bit samples",
    "hopper_bigtiff.tif": "BigTIFF (version 43) is another format",
    "tiff_overflow_rows_per_strip.tif": "no oracle reads it: its strips hold fewer rows than they claim",
}


class TIFFCase(ComparisonCase, FolderCase):
    def path(self, name):
        return os.path.join(self.tmp, name)

    def assertRefusedWith(self, path, message, label):
        with self.assertRaises(DecodeError, msg=f"{label}: accepted") as caught:
            decode_ours(path)
        if message:
            self.assertTrue(str(caught.exception).startswith(message), f"{label}: {caught.exception}")


class Corpus(TIFFCase):
    def test_every_file(self):
        self.checkCorpus("tiff", lambda path, label: self.assertMatchesListed(path, CORPUS_ORACLES, label),
                         CORPUS_REFUSED)

    def test_old_style_jpeg_gives_the_compression_message(self):
        rows = [r for r in corpus_rows("tiff") if CORPUS_REFUSED.get(os.path.basename(r["file"])) == OLD_JPEG]
        for row in rows:
            with self.subTest(row["path"]):
                self.assertRefusedWith(row["file"], COMPRESSION_MESSAGE, row["path"])

    def test_truncated_files_end_cleanly(self):
        self.checkCorpusTruncations("tiff", ("hopper_lzw.tif", "quad-tile.jpg.tiff", "tiff_adobe_deflate.tif",
                                             "hopper_g4.tif", "palette-1c-4b.tiff", "tiff_tiled_planar_lzw.tiff",
                                             "total-pages-zero.tif"))


def ycbcr_tiff(picture, horizontal, vertical, order="<"):
    """An uncompressed YCbCr TIFF with the chroma of each horizontal x
    vertical block averaged, stored as blocks the way TIFF orders them."""
    width, height = picture.size
    rgb = picture.convert("RGB").load()

    def ycc(x, y):  # pixels beyond the edges repeat the last ones
        r, g, b = rgb[min(x, width - 1), min(y, height - 1)]
        luma = 0.299 * r + 0.587 * g + 0.114 * b
        return luma, 128 + (b - luma) / 1.772, 128 + (r - luma) / 1.402

    def level(v):
        return min(255, max(0, round(v)))

    data = bytearray()
    for by in range(0, height, vertical):
        for bx in range(0, width, horizontal):
            block = [ycc(bx + i, by + j) for j in range(vertical) for i in range(horizontal)]
            data += bytes(level(y) for y, _, _ in block)
            data += bytes(level(sum(c[k] for c in block) / len(block)) for k in (1, 2))
    entries = strip_entries(width, height, [8], [len(data)], photometric=6, samples=3,
                            more=[(530, SHORT, [horizontal, vertical]), (284, SHORT, [1])])
    return tiff(entries, bytes(data), order)


class WrittenByOthers(TIFFCase):
    """One table: (label, writer, oracle, comparison). A writer is
    ("tiffcp", source, options), ("pillow", source, save options),
    ("magick", source, options) or ("built", maker of the file's bytes); the
    oracle a key of ORACLES (None: Pillow), the comparison one of
    ComparisonCase's (None: exact)."""

    def sources(self):
        from PIL import Image as PILImage
        picture = source_picture(61, 37, alpha=True)
        grey16 = PILImage.linear_gradient("L").resize((61, 37)).point(lambda v: v * 257 - 3 * (v % 5)).convert("I;16")
        images = {"rgb": picture.convert("RGB"), "rgba": picture, "grey": picture.convert("L"),
                  "bilevel": picture.convert("1"), "palette": picture.convert("P"), "grey16": grey16,
                  "cmyk": picture.convert("CMYK"), "lab": picture.convert("RGB").convert("LAB")}
        made = {}
        for name, image in images.items():
            made[name] = self.path(f"{name}.tif")
            image.save(made[name])
        made["png"] = self.path("rgba.png")
        picture.save(made["png"])
        made["rgb16"] = self.path("rgb16.tif")
        run("convert", made["png"], "-alpha", "off", "-depth", "16", "-compress", "None", made["rgb16"])
        made["pages"] = self.path("pages.tif")
        run("tiffcp", made["rgb"], made["grey"], made["pages"])
        return made

    # Compressions: each on 8-bit RGB, grey and 16-bit grey and RGB where it applies.
    VARIANTS = [
        *[(f"{source} {c}", ("tiffcp", source, ["-c", c]), None, None)
          for source in ("rgb", "grey") for c in ("none", "packbits", "lzw", "lzw:2", "zip", "zip:2")],
        *[(f"{source} {c}", ("tiffcp", source, ["-c", c]), oracle, comparison)
          for source, oracle, comparison in (("rgba", None, "opaque"), ("palette", "libtiff", "exact"))
          for c in ("none", "packbits", "lzw:2", "zip")],
        *[(f"{source} {c}", ("tiffcp", source, ["-c", c]), oracle, ("within", 1))
          for source, oracle in (("grey16", "magick"), ("rgb16", None)) for c in ("none", "lzw", "lzw:2", "zip:2")],
        ("JPEG YCbCr", ("tiffcp", "rgb", ["-c", "jpeg"]), None, None),
        ("JPEG YCbCr, quality 95", ("tiffcp", "rgb", ["-c", "jpeg:95"]), None, None),
        ("JPEG RGB", ("tiffcp", "rgb", ["-c", "jpeg:r"]), None, None),
        ("JPEG grey", ("tiffcp", "grey", ["-c", "jpeg"]), None, None),
        ("JPEG YCbCr, Pillow", ("pillow", "rgb", {"compression": "jpeg"}), None, None),
        # Bilevel: the fax codings, both bit orders.
        *[(f"bilevel {c} {fill}", ("tiffcp", "bilevel", ["-c", c, "-f", fill]), None, None)
          for c in ("none", "g3", "g3:2d", "g3:fill", "g4") for fill in ("msb2lsb", "lsb2msb")],
        ("bilevel MH", ("pillow", "bilevel", {"compression": "tiff_ccitt"}), None, None),
        ("bilevel Group 4, Pillow", ("pillow", "bilevel", {"compression": "group4"}), None, None),
        # Photometric interpretations.
        ("grey min-is-white", ("magick", "grey", ["-define", "tiff:photometric=min-is-white"]), "magick", "exact"),
        ("bilevel min-is-white", ("magick", "bilevel", ["-define", "tiff:photometric=min-is-white"]), "magick",
         "exact"),
        *[(f"grey {bits}-bit", ("magick", "grey", ["-depth", str(bits)]), None, None) for bits in (1, 2, 4)],
        *[(f"palette {bits}-bit", ("magick", "png", ["-alpha", "off", "-colors", str(1 << bits), "-type", "Palette",
                                                    "-depth", str(bits)]), "libtiff", "exact") for bits in (1, 2, 4, 8)],
        ("CMYK", ("tiffcp", "cmyk", ["-c", "lzw"]), None, ("within", 1)),
        ("CMYK separated planes", ("tiffcp", "cmyk", ["-p", "separate"]), None, ("within", 1)),
        ("CMYK 16-bit", ("magick", "png", ["-alpha", "off", "-colorspace", "CMYK", "-depth", "16"]), None,
         ("within", 1)),
        ("CIE L*a*b*", ("tiffcp", "lab", ["-c", "none"]), "lab", ("within", 1)),
        ("CIE L*a*b*, ImageMagick", ("magick", "png", ["-alpha", "off", "-colorspace", "Lab"]), "lab", ("within", 1)),
        *[(f"YCbCr {h}x{v} uncompressed", ("built", lambda picture, h=h, v=v: ycbcr_tiff(picture, h, v)), "libtiff",
           ("within", 2)) for h, v in ((1, 1), (2, 1), (2, 2), (4, 2), (4, 4))],
        ("YCbCr 2x2 uncompressed, big-endian",
         ("built", lambda picture: ycbcr_tiff(picture, 2, 2, ">")), "libtiff", ("within", 2)),
        # Layouts.
        *[(f"{source} separate planes {c}", ("tiffcp", source, ["-p", "separate", "-c", c]), None, comparison)
          for source, comparison in (("rgb", "exact"), ("rgba", "opaque")) for c in ("none", "lzw:2", "zip")],
        *[(f"rgb16 separate planes {c}", ("magick", "png", ["-alpha", "off", "-depth", "16", "-interlace", "Plane",
                                                            "-compress", c, *predictor]), "libtiff", ("within", 1))
          for c, predictor in (("None", []), ("LZW", ["-define", "tiff:predictor=2"]), ("Zip", []))],
        *[(f"{source} tiled {c}", ("tiffcp", source, ["-t", "-w", "16", "-l", "16", "-c", c]), None, comparison)
          for source, comparison in (("rgb", "exact"), ("grey", "exact"), ("rgb16", ("within", 1)))
          for c in ("none", "packbits", "lzw:2", "zip")],
        ("tiled JPEG", ("tiffcp", "rgb", ["-t", "-w", "16", "-l", "16", "-c", "jpeg"]), None, None),
        ("tiled separate planes", ("tiffcp", "rgba", ["-t", "-w", "32", "-l", "16", "-p", "separate"]), None,
         "opaque"),
        ("tiled Group 4", ("tiffcp", "bilevel", ["-t", "-w", "32", "-l", "16", "-c", "g4"]), None, None),
        *[(f"{source} rows per strip {rows}", ("tiffcp", source, ["-r", str(rows), "-c", "lzw"]), None, None)
          for source in ("rgb", "bilevel") for rows in (1, 5, 36)],
        # Alpha.
        ("associated alpha", ("magick", "png", ["-define", "tiff:alpha=associated"]), "premultiplied",
         ("within", 1)),
        ("unassociated alpha", ("magick", "png", ["-define", "tiff:alpha=unassociated"]), None, "opaque"),
        ("associated alpha 16-bit", ("magick", "png", ["-define", "tiff:alpha=associated", "-depth", "16"]),
         "premultiplied", ("within", 1)),
        # Byte orders.
        *[(f"{source} {order} {c}", ("tiffcp", source, [order, "-c", c]), oracle, comparison)
          for source, oracle, comparison in (("palette", "libtiff", "exact"), ("grey16", "magick", ("within", 1)),
                                             ("rgb16", None, ("within", 1)), ("rgba", None, "opaque"))
          for order in ("-B", "-L") for c in ("none", "lzw:2")],
        ("two pages, the first shown", ("tiffcp", "pages", []), None, None),
    ]

    ORACLES = {None: decode_pillow, "magick": decode_magick, "libtiff": decode_libtiff, "lab": decode_pillow_lab,
               "premultiplied": premultiplied(decode_pillow)}

    def write(self, writer, sources, path):
        tool, source, *options = writer
        if tool == "tiffcp":
            run("tiffcp", *options[0], sources[source], path)
        elif tool == "pillow":
            from PIL import Image as PILImage
            with PILImage.open(sources[source]) as im:
                im.save(path, **options[0])
        elif tool == "magick":
            run("convert", sources[source], *options[0], path)
        else:
            with open(path, "wb") as f:
                f.write(source(source_picture(61, 37)))

    def test_every_variant(self):
        need("tiffcp")
        need("convert")
        sources = self.sources()
        for label, writer, oracle, comparison in self.VARIANTS:
            with self.subTest(label):
                path = self.path("variant.tif")
                self.write(writer, sources, path)
                self.assertMatches(path, self.ORACLES[oracle], comparison or "exact", label)

    def test_truncated_variants_end_cleanly(self):
        need("tiffcp")
        sources = self.sources()
        for source, options in (("rgb", ["-c", "lzw:2", "-r", "8"]), ("rgb", ["-c", "jpeg"]),
                                ("bilevel", ["-c", "g4"]), ("rgba", ["-t", "-w", "16", "-l", "16", "-c", "zip"]),
                                ("rgb", ["-p", "separate", "-c", "packbits"])):
            with self.subTest(source, options=options):
                path = self.path("cut.tif")
                run("tiffcp", *options, sources[source], path)
                self.assertTruncationsEndCleanly(path, cuts=25)


class EdgeCases(TIFFCase):
    """Files built byte by byte for what no tool writes."""

    def grey(self, *more, strips=None, counts=None, order="<", pixels=None, next_directory=0):
        """A 4 x 3 grey picture (rows 0..11) with extra or replaced tags."""
        pixels = bytes(range(0, 12 * 20, 20)) if pixels is None else pixels
        offsets = strips if strips is not None else [8]
        counts = counts if counts is not None else [len(pixels)]
        entries = {tag: (tag, kind, values) for tag, kind, values in
                   strip_entries(4, 3, offsets, counts)}
        for tag, kind, values in more:
            if values is None:
                entries.pop(tag, None)
            else:
                entries[tag] = (tag, kind, values)
        return tiff(list(entries.values()), pixels, order, next_directory)

    def load(self, data):
        return decode_ours(self.write("edge.tif", data))

    def rows(self, picture):
        return [[picture.pixel(x, y)[0] for x in range(picture.width)] for y in range(picture.height)]

    def test_strip_rules(self):
        whole = [[0, 20, 40, 60], [80, 100, 120, 140], [160, 180, 200, 220]]
        cases = [
            ("RowsPerStrip absent", [(278, LONG, None)], {}, whole),
            ("RowsPerStrip 2^32 - 1", [(278, LONG, [0xFFFFFFFF])], {}, whole),
            ("two strips, RowsPerStrip 2", [(278, LONG, [2])], {"strips": [8, 16], "counts": [8, 4]}, whole),
            ("last strip claims more rows", [(278, LONG, [2])], {"strips": [8, 16], "counts": [8, 8]}, whole),
            ("strips in reverse order", [(278, LONG, [1])],
             {"strips": [16, 12, 8], "counts": [4, 4, 4]}, whole[::-1]),
            ("big-endian", [], {"order": ">"}, whole),
        ]
        for label, more, options, expected in cases:
            with self.subTest(label):
                self.assertEqual(self.rows(self.load(self.grey(*more, **options))), expected, label)

    def test_refusals(self):
        # (label, tags, layout, the message of a refusal, or None for any
        # message or a load that shows zeros where the data end)
        cases = [
            ("no Compression tag", [(259, SHORT, None)], {}, COMPRESSION_MESSAGE),
            ("NeXT scheme 32766", [(259, SHORT, [32766])], {}, COMPRESSION_MESSAGE),
            ("old-style JPEG", [(259, SHORT, [6])], {}, COMPRESSION_MESSAGE),
            ("width 0", [(256, LONG, [0])], {}, INVALID_MESSAGE),
            ("height absent", [(257, LONG, None)], {}, INVALID_MESSAGE),
            ("palette of 16 bits", [(262, SHORT, [3]), (258, SHORT, [16]), (320, SHORT, [0] * 3 * 65536)],
             {"pixels": bytes(24), "counts": [24]}, None),
            ("strip beyond the file", [], {"strips": [1 << 20]}, None),
            # Its byte count holds half the rows; the bytes after it (the
            # directory) are not pixels.
            ("strip ends early", [], {"counts": [6], "pixels": bytes(range(0, 120, 20))}, None),
            ("StripByteCounts shorter than StripOffsets", [(278, LONG, [1])],
             {"strips": [8, 12, 16], "counts": [4]}, None),
        ]
        for label, more, options, message in cases:
            with self.subTest(label):
                path = self.write("edge.tif", self.grey(*more, **options))
                data_ends = len(options.get("pixels", bytes(12)))
                try:
                    picture = decode_ours(path)
                except DecodeError as error:
                    if message:
                        self.assertTrue(str(error).startswith(message), f"{label}: {error}")
                    continue
                self.assertIsNone(message, f"{label}: loaded")
                # Data that end early may load, the rest of the picture zero.
                self.assertEqual((picture.width, picture.height), (4, 3), label)
                shown = sum(self.rows(picture), [])
                self.assertEqual(shown[data_ends:], [0] * (12 - data_ends), f"{label}: bytes beyond the data shown")

    def test_empty_directory_is_invalid(self):
        self.assertRefusedWith(self.write("empty.tif", tiff([])), INVALID_MESSAGE, "no entries")

    def test_inline_short_pairs_keep_file_order_in_both_byte_orders(self):
        # YCbCrSubSampling 2, 1 held in the entry itself: reversed, it would
        # read as 1, 2 and scramble the blocks.
        picture = source_picture(16, 8)
        for order in "<>":
            with self.subTest(order):
                path = self.write("ycbcr.tif", ycbcr_tiff(picture, 2, 1, order))
                self.assertEqual(read_tiff(path)[0][530], [2, 1])
                self.assertSamePixels(decode_ours(path), decode_libtiff(path), 2, order)

    def test_zero_denominator_gives_the_default(self):
        picture = self.load(self.grey((282, 5, [72, 0]), (283, 5, [72, 0])))
        self.assertEqual(self.rows(picture)[0], [0, 20, 40, 60])

    def test_looping_directory_chain(self):
        # The only directory names itself as the next one.
        path = self.write("loop.tif", self.grey(next_directory="self"))
        self.assertEqual(self.rows(decode_ours(path))[0], [0, 20, 40, 60])
        result = run_zuridurar("info", path)
        self.assertCleanRun(result, "info of a looping chain")


if __name__ == "__main__":
    unittest.main()
