#!/usr/bin/python3
"""Writes the seed files of the wmf and emf fuzz targets into fuzz/corpus/wmf
and fuzz/corpus/emf: small drawings (pens, brushes, shapes, text, a bitmap)
as placeable and plain WMF and as EMF, and hostile ones (records longer than
the file, than the header's largest record, no end record, huge boxes, one
state saved or one clip nested beyond the bounds, lines far beyond the frame,
a small bitmap header over a PNG of its own size).
Standard library only; the files are committed, so this only runs again
when the set changes."""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(os.path.dirname(HERE), "fuzz", "corpus")


# --- WMF: records of 16-bit words, size first -------------------------------

def wmf_record(function, *words, data=b""):
    body = struct.pack(f"<{len(words)}h", *words) + data
    if len(body) % 2:
        body += b"\0"
    return struct.pack("<IH", 3 + len(body) // 2, function) + body


WMF_EOF = wmf_record(0x0000)


def dib(width, height):
    """A 24-bit BITMAPINFOHEADER with its pixels."""
    row = (3 * width + 3) // 4 * 4
    pixels = bytes((x * 40 + y * 7) % 256 for y in range(height) for x in range(row))
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0) + pixels


def wmf_drawing():
    return [
        wmf_record(0x020B, 0, 0),                      # SetWindowOrg (y, x)
        wmf_record(0x020C, 1000, 1500),                # SetWindowExt (y, x)
        wmf_record(0x02FA, 0, 20, 0, 0x00FF, 0x0000),  # CreatePenIndirect: solid, width 20, red
        wmf_record(0x012D, 0),                         # SelectObject 0
        wmf_record(0x02FC, 0, 0x7F00, 0x0000, 0),      # CreateBrushIndirect: solid green
        wmf_record(0x012D, 1),
        wmf_record(0x041B, 600, 700, 100, 100),        # Rectangle (bottom, right, top, left)
        wmf_record(0x0418, 900, 1400, 400, 800),       # Ellipse
        wmf_record(0x0324, 3, 100, 900, 700, 900, 400, 500),  # Polygon: count, points
        wmf_record(0x0521, 5, data=b"Salut" + b"\0" + struct.pack("<hh", 950, 100)),  # TextOut
        wmf_stretch_dib(),
    ]


def wmf_stretch_dib():
    # StretchDIB's parameters are stored last to first: raster operation,
    # colour usage, source height, width, y, x, destination height, width, y, x.
    params = struct.pack("<IH4h4h", 0x00CC0020, 0, 4, 4, 0, 0, 300, 300, 0, 0)
    body = params + dib(4, 4)
    return struct.pack("<IH", 3 + len(body) // 2, 0x0F43) + body


def wmf_header(records):
    words = sum(len(r) for r in records) // 2 + 9
    largest = max(len(r) for r in records) // 2
    return struct.pack("<HHHIHIH", 1, 9, 0x0300, words, 4, largest, 0)


def placeable(left, top, right, bottom, inch):
    head = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, left, top, right, bottom, inch, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", head):
        checksum ^= word
    return head + struct.pack("<H", checksum)


def wmf(records, box=(0, 0, 1500, 1000, 1440), plain=False, largest=None):
    records = records + [WMF_EOF]
    header = bytearray(wmf_header(records))
    if largest is not None:
        struct.pack_into("<I", header, 12, largest)
    body = bytes(header) + b"".join(records)
    return body if plain else placeable(*box) + body


# --- EMF: records of 32-bit type and byte size ------------------------------

def emf_record(kind, *values, data=b""):
    body = struct.pack(f"<{len(values)}i", *values) + data
    body += b"\0" * (-len(body) % 4)
    return struct.pack("<II", kind, 8 + len(body)) + body


def emf_drawing():
    text = "Salut".encode("utf-16-le")
    return [
        emf_record(9, 1500, 1000),                      # SetWindowExtEx
        emf_record(10, 0, 0),                           # SetWindowOrgEx
        emf_record(38, 1, 0, 20, 0, 0x0000FF),          # CreatePen: index 1, solid, width 20, red
        emf_record(37, 1),                              # SelectObject
        emf_record(39, 2, 0, 0x007F00, 0),              # CreateBrushIndirect: index 2, solid green
        emf_record(37, 2),
        emf_record(43, 100, 100, 700, 600),             # Rectangle
        emf_record(42, 800, 400, 1400, 900),            # Ellipse
        emf_record(86, 100, 500, 700, 900, 3, data=struct.pack("<6h", 100, 900, 700, 900, 400, 500)),  # Polygon16
        emf_text(text),
    ]


def emf_text(text):
    # ExtTextOutW: bounds, graphics mode, x and y scale (floats), then the
    # text record: reference point, character count, offset, options,
    # rectangle, offset of the spacing array.
    fixed = struct.pack("<4iIff", 0, 0, 1500, 1000, 1, 1.0, 1.0)
    chars = len(text) // 2
    text_offset = 8 + len(fixed) + 40
    emrtext = struct.pack("<iiIII4iI", 100, 950, chars, text_offset, 0, 0, 0, 0, 0, 0)
    body = fixed + emrtext + text
    body += b"\0" * (-len(body) % 4)
    return struct.pack("<II", 84, 8 + len(body)) + body


def emf(records, frame=(0, 0, 3969, 2646), total=None, eof=True):
    records = records + ([emf_record(14, 0, 0, 20)] if eof else [])
    description = "Perlindre\0seed\0\0".encode("utf-16-le")
    header_size = 108 + len(description)
    size = header_size + sum(len(r) for r in records)
    header = struct.pack("<II4i4iIIIIHHIIIii ii", 1, header_size, 0, 0, 1500, 1000, *frame,
                         0x464D4520, 0x10000, size if total is None else total, len(records) + 1, 3, 0,
                         len(description) // 2, 108, 0, 1024, 768, 270, 203)
    header += struct.pack("<III", 0, 0, 0) + struct.pack("<ii", 270000, 203000)
    return header + description + b"".join(records)


def tiny_png(width, height):
    """A grey PNG, one byte a pixel, all black."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = zlib.compress(bytes(height * (1 + width)))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", rows) + chunk(b"IEND", b""))


def png_dib(width, height, picture):
    """A bitmap header of width x height (compression 5) over picture."""
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 5, len(picture), 0, 0, 0, 0) + picture


def emf_stretch_png(header_size, picture):
    """StretchDIBits over the window of a PNG bitmap."""
    bitmap = png_dib(*header_size, picture)
    at = 8 + 72
    return emf_record(81, 0, 0, 1500, 1000, 0, 0, 0, 0, *header_size, at, 40, at + 40, len(picture), 0,
                      0x00CC0020, 1500, 1000, data=bitmap)


def wmf_stretch_png(header_size, picture):
    params = struct.pack("<IH4h4h", 0x00CC0020, 0, header_size[1], header_size[0], 0, 0, 1000, 1500, 0, 0)
    body = params + png_dib(*header_size, picture)
    body += b"\0" * (len(body) % 2)
    return struct.pack("<IH", 3 + len(body) // 2, 0x0F43) + body


def write(folder, name, data):
    path = os.path.join(CORPUS, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def main():
    drawing = wmf_drawing()
    write("wmf", "drawing.wmf", wmf(drawing))
    write("wmf", "plain.wmf", wmf(drawing, plain=True))
    write("wmf", "upside-down-box.wmf", wmf(drawing, box=(1500, 1000, 0, 0, 576)))
    write("wmf", "record-past-end.wmf", wmf(drawing)[:-20] + struct.pack("<IH", 0x7FFFFFFF, 0x041B) + b"\0" * 14)
    write("wmf", "record-beyond-largest.wmf", wmf(drawing, largest=5))
    write("wmf", "no-end.wmf", wmf(drawing)[:-6])
    write("wmf", "huge-box.wmf", wmf(drawing[:3], box=(-32768, -32768, 32767, 32767, 1)))
    # The bounds are 1024 saved states and 1024 nested clips.
    write("wmf", "saved-states.wmf", wmf([wmf_record(0x001E)] * 1025 + drawing + [wmf_record(0x0127, -1)]))
    write("wmf", "nested-clips.wmf", wmf([wmf_record(0x0416, 900, 1400, 100, 100)] * 1025 + drawing))
    write("wmf", "far-line.wmf", wmf(drawing + [wmf_record(0x0214, -32768, -32768), wmf_record(0x0213, 32767, 32767)],
                                     box=(0, 0, 1500, 1000, 1440)))
    write("wmf", "embedded-png.wmf", wmf(drawing + [wmf_stretch_png((1, 1), tiny_png(6, 4))]))

    shapes = emf_drawing()
    write("emf", "drawing.emf", emf(shapes))
    write("emf", "wide-frame.emf", emf(shapes, frame=(0, 0, 200000, 100)))
    write("emf", "bytes-past-end.emf", emf(shapes, total=0x7FFFFFF0))
    write("emf", "no-end.emf", emf(shapes, eof=False))
    broken = bytearray(emf(shapes))
    struct.pack_into("<I", broken, 108 + 32 + 4, 0xFFFFFFF0)  # the first record's size
    write("emf", "record-past-end.emf", bytes(broken))
    write("emf", "saved-states.emf", emf([emf_record(33)] * 1025 + shapes + [emf_record(34, -1)]))
    write("emf", "nested-clips.emf", emf([emf_record(30, 100, 100, 1400, 900)] * 1025 + shapes))
    dotted = [emf_record(38, 3, 2, 1, 0, 0), emf_record(37, 3)]  # a dotted pen
    write("emf", "dotted-plane.emf", emf(shapes + dotted + [emf_record(27, -(1 << 30), 0), emf_record(54, 1 << 30, 0)]))
    write("emf", "embedded-png.emf", emf(shapes + [emf_stretch_png((1, 1), tiny_png(6, 4))]))


if __name__ == "__main__":
    main()
