"""Pictures saved under the extension of another format: the reader that
recognises the content reads them, as Pillow and ImageMagick do, and
`zuridurar info` says so. Files whose content nothing recognises keep the
message of their extension's reader."""
import io
import os
import unittest

from oracle import FolderCase, corpus_rows, decode_ours, decode_pillow, run_zuridurar
from pictures import source_picture


def info(path):
    result = run_zuridurar("info", path)
    return result, dict(line.split(": ", 1) for line in result.stdout.decode().splitlines() if ": " in line)


def saved(image, fmt, **options):
    out = io.BytesIO()
    image.save(out, fmt, **options)
    return out.getvalue()


class Misnamed(FolderCase):
    def test_a_picture_under_another_formats_extension(self):
        picture = source_picture(23, 17)
        cases = {
            # name: (content, true extension, class that reads it, JPEG tolerance)
            "png saved as .pbm": (saved(picture, "PNG"), "png", "TPNGGraphic", 0),
            "jpeg saved as .png": (saved(picture, "JPEG", quality=95), "jpg", "TJPEGImage", 0),
            "ppm saved as .tga": (saved(picture, "PPM"), "ppm", "TPPMGraphic", 0),
            "pcx saved as .PNG": (saved(picture.convert("P"), "PCX"), "pcx", "TPCXGraphic", 0),
        }
        for label, (data, true_extension, reader, tolerance) in cases.items():
            with self.subTest(label):
                misnamed = self.write("picture." + label.rsplit(".", 1)[1], data)
                named = self.write("picture." + true_extension, data)
                result, lines = info(misnamed)
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertEqual(lines["read-by"], reader)
                self.assertEqual(lines["extension-disagrees"], "yes")
                self.assertNotEqual(lines["class-by-extension"], reader)
                self.assertSamePixels(decode_ours(misnamed), decode_ours(named), tolerance, label)
                self.assertSamePixels(decode_ours(misnamed), decode_pillow(named), 2 if reader == "TJPEGImage" else 0,
                                      label)
                _, right = info(named)
                self.assertEqual((right["read-by"], right["extension-disagrees"]), (reader, "no"))

    def test_content_nothing_recognises_keeps_the_extensions_message(self):
        path = self.write("noise.png", bytes(range(200)))
        result = run_zuridurar("convert", path, os.path.join(self.tmp, "out.pam"))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode().strip(),
                         "Ne peux pas charger l'image. Format de fichier PNG invalide ou inattendue.")
        _, lines = info(path)
        self.assertEqual((lines["read-by"], lines["extension-disagrees"]), ("TPNGGraphic", "no"))

    def test_corpus_png_named_pbm(self):
        rows = [r["file"] for r in corpus_rows("pnm") if r["file"].endswith("courB08.pbm")]
        self.assertTrue(rows, "courB08.pbm is in the corpus")
        _, lines = info(rows[0])
        self.assertEqual((lines["read-by"], lines["extension-disagrees"]), ("TPNGGraphic", "yes"))
        self.assertSamePixels(decode_ours(rows[0]), decode_pillow(rows[0]), 0, "courB08.pbm")


if __name__ == "__main__":
    unittest.main()
