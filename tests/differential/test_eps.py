"""EPS with a TIFF preview: the corpus folder eps, files ImageMagick writes
(EPT2) and files built here around TIFF previews tiffcp writes, shown by
zuridurar and compared with libtiff's decode of the preview cut out of the
file (its offset and length are at bytes 20 to 27 of the binary header)."""
import os
import struct
import unittest

from oracle import DecodeError, FolderCase, decode_libtiff, decode_ours, need
from pictures import ComparisonCase, run, source_picture

MAGIC = b"\xc5\xd0\xd3\xc6"
INVALID_MESSAGE = "Ne peux pas charger l'image. Format de fichier EPS invalide ou inattendue."
POSTSCRIPT = b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 61 37\nshowpage\n%%EOF\n"


def eps(preview, postscript=POSTSCRIPT, gap=0, header=None):
    """A DOS EPS binary header, the PostScript, gap bytes, then the preview."""
    at = 30 + len(postscript) + gap
    header = header or MAGIC + struct.pack("<IIIIIIH", 30, len(postscript), 0, 0, at, len(preview), 0xFFFF)
    return header + postscript + bytes(gap) + preview


def preview_of(path):
    with open(path, "rb") as f:
        data = f.read()
    at, length = struct.unpack_from("<II", data, 20)
    return data[at:at + length]


class EPSCase(ComparisonCase, FolderCase):
    def assertShowsPreview(self, path, label):
        preview = self.write("preview.tif", preview_of(path))
        self.assertSamePixels(decode_ours(path), decode_libtiff(preview), 0, label)


class Corpus(EPSCase):
    def test_every_file(self):
        self.checkCorpus("eps", self.assertShowsPreview)


class WrittenHere(EPSCase):
    def test_previews(self):
        need("tiffcp")
        picture = source_picture(61, 37)
        sources = {"rgb": picture, "grey": picture.convert("L"), "bilevel": picture.convert("1")}
        for name, image in sources.items():
            image.save(os.path.join(self.tmp, f"{name}.tif"))
        cases = [("rgb", ["-c", "lzw:2"], {}), ("rgb", ["-c", "none", "-B"], {}), ("grey", ["-c", "zip"], {"gap": 7}),
                 ("bilevel", ["-c", "g4"], {}), ("bilevel", ["-c", "packbits"], {"postscript": b""})]
        for name, options, layout in cases:
            label = f"{name} {options} {layout}"
            with self.subTest(label):
                tiff = os.path.join(self.tmp, "preview.tif")
                run("tiffcp", *options, os.path.join(self.tmp, f"{name}.tif"), tiff)
                with open(tiff, "rb") as f:
                    path = self.write("built.eps", eps(f.read(), **layout))
                self.assertShowsPreview(path, label)

    def test_magick_ept(self):
        need("convert")
        png, path = os.path.join(self.tmp, "source.png"), os.path.join(self.tmp, "magick.eps")
        source_picture(61, 37).save(png)
        run("convert", png, f"EPT2:{path}")
        self.assertShowsPreview(path, "ImageMagick EPT2")

    def test_refusals(self):
        preview = os.path.join(self.tmp, "p.tif")
        source_picture(8, 8).save(preview)
        with open(preview, "rb") as f:
            good = f.read()
        cases = [
            ("wrong magic", eps(good, header=b"\xc5\xd0\xd3\xc7" + bytes(26)), INVALID_MESSAGE),
            ("header cut short", eps(good)[:20], None),
            ("preview beyond the file", MAGIC + struct.pack("<IIIIIIH", 30, 0, 0, 0, 1 << 30, 4096, 0), None),
            ("preview not a TIFF", eps(b"GIF89a" + bytes(64)), None),
        ]
        for label, data, message in cases:
            with self.subTest(label):
                path = self.write("refused.eps", data)
                self.assertRefused(path, label)
                if message:
                    with self.assertRaises(DecodeError) as caught:
                        decode_ours(path)
                    self.assertTrue(str(caught.exception).startswith(message), str(caught.exception))

    def test_truncated_files_end_cleanly(self):
        need("tiffcp")
        source, tiff = os.path.join(self.tmp, "source.tif"), os.path.join(self.tmp, "preview.tif")
        source_picture(61, 37).save(source)
        run("tiffcp", "-c", "lzw:2", "-r", "4", source, tiff)
        with open(tiff, "rb") as f:
            self.assertTruncationsEndCleanly(self.write("cut.eps", eps(f.read())), cuts=30)


if __name__ == "__main__":
    unittest.main()
