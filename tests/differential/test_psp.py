"""Paint Shop Pro: the corpus folder psp, decoded by zuridurar and by GIMP
(loaded, flattened onto white and exported as PNG by a Script-Fu batch).

GIMP is heavy and not installed everywhere: where it is absent, the digests
of its flattened pictures, kept below, stand in for it on the files we
decode exactly as it does.

Where we part from GIMP, by what the file holds:
 - Files of later versions hold a full composite, which the program drew
   with every layer kind; we show it, GIMP draws the raster layers alone.
   Vector, adjustment and mask layers then make the pictures differ
   (AllButtons, MaskStarShapes), and where the layers are plain raster ones
   GIMP's rounding of opacity differs from the program's by 1 (CurveMethods).
 - icon_app1.psp has no usable composite and a layer in a blend mode that we
   draw as normal.
 - installer_banner_1.psp has only an empty raster layer and a vector layer:
   we show its JPEG composite, GIMP an empty white picture.
Our pictures are compared flattened onto white, as GIMP's are.
"""
import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

from oracle import (DifferentialCase, build_of, cached, corpus_files, corpus_rows, decode_ours, decode_pillow,
                    over_white)

# name: (digest of GIMP's flattened RGBA, how we compare, digest of ours where
# we part from GIMP)
CORPUS = {
    "01g125_rle.pspimage": ("febd40e3ad017db6", "exact", None),
    "04w125.pspimage": ("f7fc8f23aed36627", "exact", None),
    "04w125_rle.pspimage": ("f7fc8f23aed36627", "exact", None),
    "08w125_rle.pspimage": ("08c17943005a5c61", "exact", None),
    "24w125_rle.pspimage": ("08c17943005a5c61", "exact", None),
    "PSP_RLE.psp": ("0facb4c716fef332", "exact", None),
    "psp9.pspimage": ("1dbc39c47ecee948", "exact", None),
    "th_goldhill.pspimage": ("5b5efb1425ed152a", "exact", None),
    "CurveMethods.pspimage": ("965e2a280984ebf9", ("within", 1), "039561d083039b84"),
    "AllButtons.pspimage": ("99798edddfdfb40d", "composite", "39fc20609507f935"),
    "MaskStarShapes.pspimage": ("a690535b4fa189b4", "composite", "45f8d028d3901df3"),
    "icon_app1.psp": ("864d50c468246d43", "blend mode", "0aed5500f90e0bfc"),
    "installer_banner_1.psp": ("73800bb43a7ab5e3", "JPEG composite", "a70eb2139e1f5dc3"),
}

SCRIPT = ('(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE "{0}" "{0}")))'
          ' (layer (car (gimp-image-flatten image))))'
          ' (file-png-save RUN-NONINTERACTIVE image layer "{1}" "{1}" 0 9 0 0 0 0 0)'
          ' (gimp-image-delete image))')


def decode_gimp(paths):
    """GIMP's flattened pictures of paths, by name, from one batch run."""
    return cached(("gimp", SCRIPT, build_of("gimp"), build_of("pillow")), paths, lambda: run_gimp(paths))


def run_gimp(paths):
    with tempfile.TemporaryDirectory() as tmp:
        batch = []
        for path in paths:
            batch += ["-b", SCRIPT.format(path, os.path.join(tmp, os.path.basename(path) + ".png"))]
        subprocess.run(["gimp", "-i", "-d", "-f", *batch, "-b", "(gimp-quit 0)"],
                       capture_output=True, timeout=1200, check=True, env={**os.environ, "HOME": tmp})
        return {os.path.basename(p): decode_pillow(os.path.join(tmp, os.path.basename(p) + ".png")) for p in paths}


def digest(image):
    return hashlib.sha256(image.rgba).hexdigest()[:16]


class Corpus(DifferentialCase):
    def test_every_file(self):
        rows = [r for r in corpus_rows("psp") if not r["file"].endswith(".tga")]
        self.assertEqual({os.path.basename(r["file"]) for r in rows}, set(CORPUS))
        gimp = decode_gimp([r["file"] for r in rows]) if shutil.which("gimp") else None
        for row in rows:
            name = os.path.basename(row["file"])
            gimp_digest, comparison, our_digest = CORPUS[name]
            with self.subTest(name):
                ours = over_white(decode_ours(row["file"]))
                if gimp:
                    theirs = gimp[name]
                    self.assertEqual(digest(theirs), gimp_digest, f"{name}: GIMP's picture changed")
                    if comparison == "exact" or isinstance(comparison, tuple):
                        tolerance = comparison[1] if isinstance(comparison, tuple) else 0
                        self.assertSamePixels(ours, theirs, tolerance, name)
                    else:
                        self.assertEqual((ours.width, ours.height), (theirs.width, theirs.height), name)
                self.assertEqual(digest(ours), our_digest or gimp_digest, f"{name}: {comparison}")

    def test_reference_decodes(self):
        # The TGA files beside the pictures are another decoder's view of them.
        rows = corpus_files("psp")
        for reference, pictures in (("01g125.tga", ["01g125_rle.pspimage"]),
                                    ("04w125.tga", ["04w125.pspimage", "04w125_rle.pspimage"]),
                                    ("24w125.tga", ["24w125_rle.pspimage"])):
            theirs = decode_pillow(rows[reference])
            for name in pictures:
                with self.subTest(name):
                    self.assertSamePixels(over_white(decode_ours(rows[name])), theirs, 0, name)

    def test_truncated_files_end_cleanly(self):
        self.checkCorpusTruncations("psp", ("PSP_RLE.psp", "04w125.pspimage", "CurveMethods.pspimage",
                                            "installer_banner_1.psp", "th_goldhill.pspimage"), cuts=25)


if __name__ == "__main__":
    unittest.main()
