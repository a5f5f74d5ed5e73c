"""Files made the way an attacker would make them: a few bytes that claim a
huge picture, or data that an honest decoder would work on for minutes.
Each is refused at once with the library's message. The table also seeds
the fuzzers (scripts/make-fuzz-seeds.py)."""
import io
import struct
import zlib

TOO_SHORT = "Ne peux pas charger l'image. Les données du fichier {} ne peuvent pas remplir une image de {} x {} pixels."
INVALID = "Ne peux pas charger l'image. Format de fichier {} invalide ou inattendue."
INVALID_TIFF = INVALID.format("TIF/TIFF")
TOO_LARGE = "Image trop grande"
BAD_TIFF_COLOURS = "Format de couleur invalide dans le fichier TIF/TIFF."


def targa(image_type, width, height, depth, data=b""):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, image_type, 0, 0, 0, 0, 0, width, height, depth, 0x28)
    return header + data


def bmp_rle8(width, height, codes):
    palette = bytes(4 * 256)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(codes), 0, 0, 256, 0)
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(codes), 0, 0, offset) + info + palette + codes


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, colour_type, idat, after=b""):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", idat) + after
            + png_chunk(b"IEND", b""))


def zlib_zeros(count):
    """A zlib stream of count zero bytes at deflate's best, about 1032 to 1:
    a literal, then matches of 258 bytes at distance 1 in two bits each (a
    dynamic block whose length-258 and distance codes take one bit), written
    in far less time than zlib takes to find them."""
    bits, at = 0, 0

    def put(value, width):
        nonlocal bits, at
        bits |= value << at
        at += width

    def code(value, width):  # Huffman codes go most significant bit first
        put(int(format(value, f"0{width}b")[::-1], 2), width)

    put(1, 1)  # the last block
    put(2, 2)  # dynamic codes
    put(286 - 257, 5)  # literal and length codes up to 285
    put(0, 5)  # one distance code
    order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1]
    put(len(order) - 4, 4)
    lengths = {18: 1, 1: 2, 2: 2}  # code-length codes: 18 is 0, 1 is 10, 2 is 11
    for symbol in order:
        put(lengths.get(symbol, 0), 3)
    def unused(run):
        code(0, 1)
        put(run - 11, 7)

    code(3, 2)  # literal 0: two bits
    unused(138)
    unused(117)  # the other literals
    code(3, 2)  # 256, the end: two bits
    unused(28)  # lengths 3 to 257
    code(2, 2)  # 285, length 258: one bit
    code(2, 2)  # distance 1: one bit
    matches, literals = divmod(count - 1, 258)
    code(2, 2)  # literal 0 is 10
    at += 2 * matches  # each match is 0 then distance 0: zero bits
    for _ in range(literals):
        code(2, 2)
    code(3, 2)  # end of block: 11
    adler = (count % 65521) << 16 | 1
    return b"\x78\x01" + bits.to_bytes((at + 7) // 8, "little") + struct.pack(">I", adler)


def pcx(width, height, planes, bytes_per_line, data):
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, width - 1, height - 1, 72, 72)
    header += bytes(48) + bytes([0, planes]) + struct.pack("<HH", bytes_per_line, 1)
    return header + bytes(128 - len(header)) + data


def cut(width, height, rows):
    return struct.pack("<HHH", width, height, 0) + rows


def cel(width, height, pixels):
    return struct.pack("<HHHHHBBI", 0x9119, width, height, 0, 0, 8, 0, len(pixels)).ljust(800, b"\0") + pixels


def pcd_headers(size):
    """The three header sectors of an image pack, and zeros up to size."""
    return (bytes(2048) + b"PCD_IPI").ljust(size, b"\0")


def jpeg_claiming(width, height, progressive=False):
    """A small grey JPEG made by Pillow, its frame header patched to claim
    width x height."""
    from PIL import Image
    out = io.BytesIO()
    Image.new("L", (8, 8), 128).save(out, "JPEG", quality=50, progressive=progressive)
    data = bytearray(out.getvalue())
    marker = b"\xff\xc2" if progressive else b"\xff\xc0"
    at = data.index(marker)
    data[at + 5:at + 9] = struct.pack(">HH", height, width)
    return bytes(data)


def psd(width, height, channels, depth, mode, compression, data):
    """A Photoshop document: the header, three empty blocks, the compression
    word and the image data."""
    return (b"8BPS" + struct.pack(">H6xHIIHH", 1, channels, height, width, depth, mode)
            + struct.pack(">IIIH", 0, 0, 0, compression) + data)


def psp_block(ident, data):
    return b"~BK\0" + struct.pack("<HI", ident, len(data)) + data


def psp_chunk(data):
    return struct.pack("<I", len(data) + 4) + data


def psp_layer(width, height):
    """A visible raster layer (version 5 layout) of width x height at the
    top left, without a channel."""
    info = bytes([1]) + struct.pack("<8i", 0, 0, width, height, 0, 0, width, height) + bytes([255, 0, 1])
    return psp_block(4, psp_chunk(struct.pack("<H", 0) + info.ljust(115, b"\0")) + psp_chunk(struct.pack("<HH", 1, 0)))


def psp(width, height, compression, layers):
    """A 24-bit Paint Shop Pro file (version 5) whose layer start block holds
    layers."""
    attributes = struct.pack("<IIdBHH", width, height, 72.0, 1, compression, 24).ljust(42, b"\0")
    header = b"Paint Shop Pro Image File\n\x1a".ljust(32, b"\0") + struct.pack("<HH", 5, 0)
    return header + psp_block(0, psp_chunk(attributes)) + psp_block(3, b"".join(layers))


def jpeg_segment(marker, body):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body


def jpeg_arithmetic_frame(width, height):
    """106 bytes: a quantisation table, a progressive arithmetic-coded
    frame of width x height in three components, a scan of its DC
    coefficients without data. Decoding it keeps 6 bytes of coefficients a
    pixel."""
    frame = struct.pack(">BHHB", 8, height, width, 3) + b"".join(bytes([c, 0x11, 0]) for c in (1, 2, 3))
    scan = bytes([3, 1, 0, 2, 0, 3, 0, 0, 0, 0])
    return (b"\xff\xd8" + jpeg_segment(0xDB, bytes(1) + bytes([1] * 64)) + jpeg_segment(0xCA, frame)
            + jpeg_segment(0xDA, scan) + b"\xff\xd9")


def tiff(entries, data=b"", order="<", next_directory=0, entry_count=None):
    """A TIFF file: the header, data at offset 8, then one directory of
    entries (tag, field type, values), values longer than four bytes behind
    it. next_directory "self" makes the chain loop; entry_count claims
    another number of entries than the directory holds."""
    data += b"\0" * (len(data) % 2)
    at = 8 + len(data)
    entries = sorted(entries)
    outside = at + 2 + 12 * len(entries) + 4
    fields, extra = b"", b""
    for tag, kind, values in entries:
        raw = values if isinstance(values, bytes) else struct.pack(order + TIFF_TYPES[kind] * len(values), *values)
        count = len(raw) // TIFF_SIZES[kind]
        if len(raw) <= 4:
            value = raw.ljust(4, b"\0")
        else:
            value = struct.pack(order + "I", outside + len(extra))
            extra += raw + b"\0" * (len(raw) % 2)
        fields += struct.pack(order + "HHI", tag, kind, count) + value
    following = at if next_directory == "self" else next_directory
    count = len(entries) if entry_count is None else entry_count
    header = (b"II" if order == "<" else b"MM") + struct.pack(order + "HI", 42, at)
    return header + data + struct.pack(order + "H", count) + fields + struct.pack(order + "I", following) + extra


def claim_count(data, tag, count):
    """A little-endian TIFF whose first directory's entry tag claims count
    values."""
    at = struct.unpack_from("<I", data, 4)[0]
    for i in range(struct.unpack_from("<H", data, at)[0]):
        entry = at + 2 + 12 * i
        if struct.unpack_from("<H", data, entry)[0] == tag:
            return data[:entry + 4] + struct.pack("<I", count) + data[entry + 8:]
    raise KeyError(tag)


TIFF_TYPES = {1: "B", 2: "B", 3: "H", 4: "I", 5: "I", 7: "B"}
TIFF_SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 7: 1}
SHORT, LONG = 3, 4


def strip_entries(width, height, offsets, counts, compression=1, bits=8, samples=1, photometric=1, more=()):
    """The entries of a striped picture whose strips lie where offsets say."""
    return [(256, LONG, [width]), (257, LONG, [height]), (258, SHORT, [bits] * samples),
               (259, SHORT, [compression]), (262, SHORT, [photometric]), (273, LONG, offsets),
               (277, SHORT, [samples]), (278, LONG, [max(1, height // max(1, len(offsets)))]),
               (279, LONG, counts), *more]


def wmf_record(function, *words, data=b""):
    body = struct.pack(f"<{len(words)}h", *words) + data
    return struct.pack("<IH", 3 + len(body) // 2, function) + body


def wmf(records, box=(0, 0, 1000, 1000)):
    """A placeable WMF of records (a list), box in units of 1/96 inch, with
    room for a few objects."""
    records = records + [wmf_record(0)]
    data = b"".join(records)
    head = struct.pack("<IHhhhhHIH", 0x9AC6CDD7, 0, *box, 96, 0, 0)
    largest = max(map(len, records)) // 2
    return head + struct.pack("<HHHIHIH", 1, 9, 0x0300, 9 + len(data) // 2, 4, largest, 0) + data


def emf_record(kind, *values, data=b""):
    body = struct.pack(f"<{len(values)}i", *values) + data
    body += bytes(-len(body) % 4)
    return struct.pack("<II", kind, 8 + len(body)) + body


def emf(records):
    """An EMF of records (a list) on a frame of 1000 x 1000 pixels, with
    room for a few objects."""
    data = b"".join(records + [emf_record(14, 0, 0, 20)])
    head = struct.pack("<II4i4iIIIIHHIIIiiii", 1, 88, 0, 0, 999, 999, 0, 0, 26458, 26458, 0x464D4520, 0x10000,
                       88 + len(data), len(records) + 2, 4, 0, 0, 0, 0, 1024, 768, 270, 203)
    return head + data


def long_edges(count):
    """count points, 16 bits a coordinate, each edge across the whole picture."""
    return struct.pack("<4h", 0, 0, 1000, 1000) * (count // 2)


def emf_hiding_png(width, height):
    """StretchDIBits of a bitmap whose header says 1 x 1 and whose pixels
    are a blank grey PNG of width x height, one bit a pixel."""
    rows = zlib.compressobj(9)
    row = bytes(1 + width // 8)
    idat = b"".join(rows.compress(row) for _ in range(height)) + rows.flush()
    picture = png(width, height, 1, 0, idat)
    header = struct.pack("<IiiHHIIiiII", 40, 1, 1, 1, 24, 5, len(picture), 0, 0, 0, 0)
    at = 8 + 72
    return emf_record(81, 0, 0, 999, 999, 0, 0, 0, 0, 1, 1, at, 40, at + 40, len(picture), 0, 0x00CC0020, 1000, 1000,
                      data=header + picture)


BAD_METAFILE = "Ne peux pas charger l'image. Format de fichier {} invalide ou inattendue."


# name -> (extension, maker, the message the refusal starts with; None: any
# library message)
CASES = {
    "targa-no-image-data": ("tga", lambda: targa(0, 16384, 16384, 32), TOO_SHORT.format("TGA", 16384, 16384)),
    "targa-undefined-type": ("tga", lambda: targa(5, 16384, 16384, 32, bytes(64)),
                             TOO_SHORT.format("TGA", 16384, 16384)),
    "targa-runs-too-few": ("tga", lambda: targa(10, 65535, 65535, 24, b"\xff\x01\x02\x03" * 256),
                           TOO_SHORT.format("TGA", 65535, 65535)),
    "bmp-rle-tall": ("bmp", lambda: bmp_rle8(1, 1 << 28, b"\x00\x01"), TOO_SHORT.format("BMP", 1, 1 << 28)),
    "bmp-rle-wide": ("bmp", lambda: bmp_rle8(1 << 14, 1 << 14, b"\xff\x07" * 64 + b"\x00\x01"),
                     TOO_SHORT.format("BMP", 1 << 14, 1 << 14)),
    # A tiny IDAT and a large ancillary chunk behind it: only image data counts.
    "png-ancillary-behind-tiny-idat": ("png", lambda: png(16384, 16384, 8, 0, zlib.compress(bytes(64)),
                                                          png_chunk(b"zzZz", bytes(1 << 21))),
                                       TOO_SHORT.format("PNG", 16384, 16384)),
    "pcx-padded-lines": ("pcx", lambda: pcx(1, 65535, 4, 65535, b"\xc1\x00" * 4096),
                         "Ne peux pas charger l'image. Format de fichier PCX or SCR invalide ou inattendue."),
    "pcx-runs-too-few": ("pcx", lambda: pcx(65535, 65535, 3, 65535, b"\xff\x00" * 4096),
                         TOO_SHORT.format("PCX or SCR", 65535, 65535)),
    "cut-runs-too-few": ("cut", lambda: cut(65535, 65535, (b"\x04\x00\xff\x01\x00" * 4096)),
                         TOO_SHORT.format("CUT", 65535, 65535)),
    "cel-claims-more": ("cel", lambda: cel(65535, 65535, bytes(4096)), TOO_SHORT.format("Autodesk", 65535, 65535)),
    # Sectors up to where the Base picture starts, and little of it.
    "pcd-no-base-picture": ("pcd", lambda: pcd_headers(96 * 2048 + 4096), TOO_SHORT.format("PCD", 768, 512)),
    "jpeg-huge-baseline": ("jpg", lambda: jpeg_claiming(16384, 16384), None),
    "jpeg-huge-progressive": ("jpg", lambda: jpeg_claiming(65500, 4096, progressive=True), None),
    # Deflated 16-bit planes of a picture far larger than the stream can make.
    "psd-deflate-too-little": ("psd", lambda: psd(12000, 12000, 4, 16, 3, 2, zlib.compress(bytes(1 << 16))),
                               TOO_SHORT.format("PSD or PDD", 12000, 12000)),
    # Thousands of layers over the whole picture without any channel data:
    # nothing to draw, where each used to cost the picture's area.
    "psp-layers-without-data": ("psp", lambda: psp(8192, 8192, 2, [psp_layer(8192, 8192)] * 2000),
                                TOO_SHORT.format("PSP", 8192, 8192)),
    # 589 MB of coefficients from 106 bytes; 72 MB in a TIFF strip (padded
    # to what the TIFF reader wants for a JPEG strip of that size).
    "jpeg-arithmetic-progressive": ("jpg", lambda: jpeg_arithmetic_frame(9900, 9900), INVALID.format("JPEG")),
    "tiff-jpeg-arithmetic-progressive": ("tif", lambda: tiff(
        strip_entries(4000, 3000, [8], [1 << 14], compression=7, samples=3, photometric=2),
        jpeg_arithmetic_frame(4000, 3000).ljust(1 << 14, b"\0")), "Improper JPEG strip/tile size."),
    # 2^28 pixels, beyond the pixel limit, from data that can fill them: a
    # megabyte of deflate, one Group 4 code.
    "png-wide-rgba": ("png", lambda: png(1 << 28, 1, 8, 6, zlib_zeros((1 << 30) + 1)), TOO_LARGE),
    "tiff-group4-wide": ("tif", lambda: tiff(strip_entries(1 << 28, 1, [8], [4], compression=4, bits=1,
                                                           photometric=0), b"\x80\x08\x00\x80"), TOO_LARGE),
    "tiff-strips-outside-file": ("tif", lambda: tiff(strip_entries(16384, 16384, [1 << 30] * 4, [1 << 26] * 4)),
                                 TOO_SHORT.format("TIF/TIFF", 16384, 16384)),
    "tiff-strips-claim-more": ("tif", lambda: tiff(strip_entries(16384, 16384, [8], [1 << 28]), bytes(64)),
                               TOO_SHORT.format("TIF/TIFF", 16384, 16384)),
    "tiff-lzw-too-little": ("tif", lambda: tiff(strip_entries(65535, 65535, [8], [4096], compression=5),
                                                b"\x80" + bytes(4095)), TOO_SHORT.format("TIF/TIFF", 65535, 65535)),
    "tiff-deflate-too-little": ("tif", lambda: tiff(strip_entries(65535, 65535, [8], [64], compression=8),
                                                    zlib.compress(bytes(1 << 16))),
                                TOO_SHORT.format("TIF/TIFF", 65535, 65535)),
    "tiff-tiles-too-little": ("tif", lambda: tiff(strip_entries(65536, 65536, [8], [64], samples=3, more=[
        (322, LONG, [65536]), (323, LONG, [65536]), (324, LONG, [8]), (325, LONG, [64])]), bytes(64)), None),
    # More entries than the file holds bytes, and a list of strips that
    # claims a billion values.
    "tiff-entries-beyond-file": ("tif", lambda: tiff(strip_entries(16, 16, [8], [256]), bytes(256),
                                                     entry_count=65535), None),
    "tiff-huge-value-count": ("tif", lambda: claim_count(tiff(strip_entries(16, 16, [8, 8], [128, 128]), bytes(256)),
                                                         273, 1 << 30), None),
    # Metafiles that kept the drawing libraries busy for seconds and up to
    # 900 MB until the deadline ended them: states saved a million times,
    # polygons of millions of points whose edges cross the whole picture,
    # half a million clips nested, dotted lines over a plane far larger
    # than the picture (a dash every few units), and a 1 x 1 bitmap that
    # holds a PNG of 2^29 pixels.
    "wmf-saved-states": ("wmf", lambda: wmf([wmf_record(0x001E)] * 1000000), BAD_METAFILE.format("WMF")),
    "emf-saved-states": ("emf", lambda: emf([emf_record(33)] * 1000000), BAD_METAFILE.format("EMF")),
    "wmf-polygons": ("wmf", lambda: wmf([wmf_record(0x0324, 16000, data=long_edges(16000))] * 400),
                     BAD_METAFILE.format("WMF")),
    "emf-polygons": ("emf", lambda: emf([emf_record(86, 0, 0, 999, 999, 16000, data=long_edges(16000))] * 400),
                     BAD_METAFILE.format("EMF")),
    "emf-polygon-of-4-million-points": ("emf", lambda: emf([emf_record(86, 0, 0, 999, 999, 4000000,
                                                                       data=long_edges(4000000))]),
                                        BAD_METAFILE.format("EMF")),
    "wmf-nested-clips": ("wmf", lambda: wmf([wmf_record(0x0416, 900, 900, 100, 100)] * 500000),
                         BAD_METAFILE.format("WMF")),
    "emf-nested-clips": ("emf", lambda: emf([emf_record(30, 100, 100, 900, 900)] * 500000),
                         BAD_METAFILE.format("EMF")),
    # A dotted pen (style 2), then lines across a plane a million times
    # wider than the frame. (libwmf fits what a WMF draws to the picture, so
    # that its dashes stay within the picture.)
    "emf-dotted-plane": ("emf", lambda: emf([emf_record(38, 1, 2, 1, 0, 0), emf_record(37, 1)] + [
        record for y in range(2000) for record in (emf_record(27, -(1 << 30), y), emf_record(54, 1 << 30, -y))]),
        BAD_METAFILE.format("EMF")),
    "emf-bitmap-hides-huge-png": ("emf", lambda: emf([emf_hiding_png(32768, 16384)]), BAD_METAFILE.format("EMF")),
    # Samples that cannot carry the photometric interpretation: the colour
    # manager would read past every row.
    "tiff-rgb-of-one-sample": ("tif", lambda: tiff(strip_entries(64, 64, [8], [4096], photometric=2), bytes(4096)),
                               BAD_TIFF_COLOURS),
    "tiff-cmyk-of-three-samples": ("tif", lambda: tiff(strip_entries(64, 64, [8], [12288], samples=3, photometric=5),
                                                       bytes(12288)), BAD_TIFF_COLOURS),
    "tiff-colour-as-extra-samples": ("tif", lambda: tiff(strip_entries(64, 64, [8], [16384], samples=4, photometric=2,
                                                                       more=[(338, SHORT, [1, 2])]), bytes(16384)),
                                     BAD_TIFF_COLOURS),
    "tiff-samples-per-pixel-as-text": ("tif", lambda: tiff([(e[0], 2, b"3") if e[0] == 277 else e for e in strip_entries(
        64, 64, [8], [12288], samples=3, photometric=2)], bytes(12288)), INVALID_TIFF),
    # Tile geometry divides by the subsampling.
    "tiff-ycbcr-subsampling-zero": ("tif", lambda: tiff(strip_entries(16, 16, [8], [768], samples=3, photometric=6, more=[
        (322, LONG, [16]), (323, LONG, [16]), (324, LONG, [8]), (325, LONG, [768]), (530, SHORT, [2, 0])]), bytes(768)),
                                    "Subsampling value is invalid."),
    # One column of 2^23 rows in 1024 x 1024 LZW tiles: 8 GB to decode.
    "tiff-tiles-past-one-column": ("tif", lambda: tiff(strip_entries(1, 1 << 23, [8], [3], compression=5, more=[
        (322, LONG, [1024]), (323, LONG, [1024]), (324, LONG, [8 + 3 * i for i in range(8192)]),
        (325, LONG, [3] * 8192)]), b"\x80\x40\x40" * 8192), TOO_SHORT.format("TIF/TIFF", 1, 1 << 23)),
}
