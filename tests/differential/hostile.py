"""Files made the way an attacker would make them: a few bytes that claim a
huge picture, or data that an honest decoder would work on for minutes.
Each is refused at once with the library's message. The table also seeds
the fuzzers (scripts/make-fuzz-seeds.py)."""
import io
import struct
import zlib

TOO_SHORT = "Ne peux pas charger l'image. Les données du fichier {} ne peuvent pas remplir une image de {} x {} pixels."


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
}
