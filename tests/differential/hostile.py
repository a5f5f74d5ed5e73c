"""Files made the way an attacker would make them: a few bytes that claim a
huge picture, or data that an honest decoder would work on for minutes.
Each is refused at once with the library's message. The table also seeds
the fuzzers (scripts/make-fuzz-seeds.py)."""
import io
import struct
import zlib

TOO_SHORT = "Ne peux pas charger l'image. Les données du fichier {} ne peuvent pas remplir une image de {} x {} pixels."
BAD_TIFF_COLOURS = "Format de couleur invalide dans le fichier TIF/TIFF."
INVALID_TIFF = "Ne peux pas charger l'image. Format de fichier TIF/TIFF invalide ou inattendue."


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
