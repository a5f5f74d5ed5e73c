"""TIFF strips written now by libtiff's tiffcp (fax Group 3 in one and two
dimensions, Group 4, LZW and deflate with and without the horizontal
predictor, PackBits, JPEG) from pictures drawn now, decoded strip by strip
by our decoders (strip_decoder) and compared byte for byte with libtiff's
own uncompressed copy of the same file."""
import os
import struct
import subprocess
import tempfile
import unittest

from oracle import need
from pictures import run, source_picture

STRIP_DECODER = os.environ.get("STRIP_DECODER", "")
TYPE_SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 7: 1, 16: 8}


def read_tiff(path):
    """The first directory's tags (tag: list of values, bytes for UNDEFINED
    and BYTE) and the file's bytes."""
    with open(path, "rb") as f:
        data = f.read()
    order = {b"II": "<", b"MM": ">"}[data[:2]]
    (offset,) = struct.unpack_from(order + "I", data, 4)
    (count,) = struct.unpack_from(order + "H", data, offset)
    tags = {}
    for i in range(count):
        tag, kind, n, value = struct.unpack_from(order + "HHI4s", data, offset + 2 + 12 * i)
        size = TYPE_SIZES.get(kind, 1) * n
        raw = value[:size] if size <= 4 else data[struct.unpack(order + "I", value)[0]:][:size]
        if kind in (1, 7):
            tags[tag] = raw
        else:
            fmt = {3: "H", 4: "I", 16: "Q"}.get(kind, "B")
            tags[tag] = list(struct.unpack(order + fmt * n, raw))
    return tags, data


def strips(tags, data):
    return [data[o:o + n] for o, n in zip(tags[273], tags[279])]


class StripCase(unittest.TestCase):
    def setUp(self):
        need("tiffcp")
        if not STRIP_DECODER:
            self.skipTest("STRIP_DECODER not set")
        self.tmp = self.enterContext(tempfile.TemporaryDirectory())

    def path(self, name):
        return os.path.join(self.tmp, name)

    def decode(self, strip, size, **args):
        src, out = self.path("strip.bin"), self.path("out.bin")
        with open(src, "wb") as f:
            f.write(strip)
        command = [STRIP_DECODER, f"in={src}", f"out={out}", f"bytes={size}"]
        command += [f"{k}={v}" for k, v in args.items()]
        result = subprocess.run(command, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        with open(out, "rb") as f:
            return f.read()

    def assertStripsMatch(self, source, compression, kind, label, extra=(), **args):
        """source compressed by tiffcp, then copied back uncompressed by
        tiffcp: every strip of the first, decoded by us, gives the second."""
        packed, plain = self.path("packed.tif"), self.path("plain.tif")
        run("tiffcp", "-c", compression, *extra, "-r", "16", source, packed)
        run("tiffcp", "-c", "none", "-f", "msb2lsb", packed, plain)
        tags, data = read_tiff(packed)
        plain_tags, plain_data = read_tiff(plain)
        expected = b"".join(strips(plain_tags, plain_data))
        width, height, rows = tags[256][0], tags[257][0], tags[278][0]
        samples, bits = tags.get(277, [1])[0], tags.get(258, [1])[0]
        row_bytes = (width * samples * bits + 7) // 8
        if kind == "jpeg":
            args.update(height=height, rows=rows, linebytes=row_bytes,
                        ycbcr=int(tags[262][0] == 6))
            if tags[262][0] == 6:  # YCbCrSubSampling, 2 x 2 by default
                args.update(hsub=tags.get(530, [2, 2])[0], vsub=tags.get(530, [2, 2])[1])
            if 347 in tags:
                tables = self.path("tables.bin")
                with open(tables, "wb") as f:
                    f.write(tags[347])
                args["tables"] = tables
        if kind in ("g3", "g4") and tags.get(266, [1])[0] == 2:
            args["reverse"] = 1
        if kind == "g3":
            args["options"] = tags.get(292, [0])[0]
        if tags.get(317, [1])[0] == 2:
            args["predictor"] = 2
        ours = []
        for index, strip in enumerate(strips(tags, data)):
            strip_rows = min(rows, height - index * rows)
            args["cursor"] = index * rows
            decoded = self.decode(strip, strip_rows * row_bytes, kind=kind, width=width, samples=samples,
                                  bits=bits, **args)
            if kind == "jpeg" and samples == 3:  # ours are blue, green, red
                decoded = b"".join(decoded[i:i + 3][::-1] for i in range(0, len(decoded), 3))
            ours.append(decoded)
        ours = b"".join(ours)
        self.assertEqual(len(ours), len(expected), label)
        if ours != expected:
            first = next(i for i in range(len(ours)) if ours[i] != expected[i])
            self.fail(f"{label}: first difference at byte {first} (row {first // row_bytes})")


def bilevel_pictures():
    """A dithered picture (short runs of every length, odd width) and a wide
    page of bars and blocks (runs of 2560 and more, whole black rows)."""
    from PIL import Image as PILImage, ImageDraw
    dithered = source_picture(203, 97).convert("1")
    page = PILImage.new("1", (3001, 40), 1)
    draw = ImageDraw.Draw(page)
    draw.rectangle((5, 3, 2900, 9), fill=0)
    draw.rectangle((0, 12, 3000, 14), fill=0)
    for x in range(0, 3000, 37):
        draw.line((x, 20, x + 20, 38), fill=0, width=3)
    return {"dithered": dithered, "page": page}


class Fax(StripCase):
    def test_group3_and_group4(self):
        for name, picture in bilevel_pictures().items():
            source = self.path(f"{name}.tif")
            picture.save(source)
            for compression, kind in (("g3", "g3"), ("g3:2d", "g3"), ("g3:fill", "g3"), ("g4", "g4")):
                for fill in ("msb2lsb", "lsb2msb"):
                    with self.subTest(name, compression=compression, fill=fill):
                        self.assertStripsMatch(source, compression, kind, f"{name} {compression} {fill}",
                                               extra=("-f", fill))


class LZWAndDeflate(StripCase):
    def pictures(self):
        colour = source_picture(301, 203)
        sixteen = self.path("grey16.tif")
        from PIL import Image as PILImage
        grey16 = PILImage.linear_gradient("L").resize((211, 67)).point(lambda v: v * 257 - 3 * (v % 5)).convert("I;16")
        grey16.save(sixteen)
        sources = {"grey16": sixteen}
        for name, picture in (("rgb", colour), ("grey", colour.convert("L")), ("rgba", source_picture(99, 41, True))):
            sources[name] = self.path(f"{name}.tif")
            picture.save(sources[name])
        return sources

    def test_every_writer_option(self):
        for name, source in self.pictures().items():
            for compression, kind in (("lzw", "lzw"), ("lzw:2", "lzw"), ("zip", "zip"), ("zip:2", "zip"),
                                      ("packbits", "packbits")):
                with self.subTest(name, compression=compression):
                    self.assertStripsMatch(source, compression, kind, f"{name} {compression}")


class JPEG(StripCase):
    def test_ycbcr_rgb_and_grey(self):
        colour, grey = self.path("colour.tif"), self.path("grey.tif")
        source_picture(157, 83).save(colour)
        source_picture(157, 83).convert("L").save(grey)
        for source, compression in ((colour, "jpeg"), (colour, "jpeg:r"), (grey, "jpeg"), (colour, "jpeg:90")):
            with self.subTest(os.path.basename(source), compression=compression):
                self.assertStripsMatch(source, compression, "jpeg", f"{source} {compression}")


if __name__ == "__main__":
    unittest.main()
