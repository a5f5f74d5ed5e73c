"""Files that once crashed, hung or read outside a buffer, with the error each
must give now. Add a row to EXPECTED with every new finding."""
import os
import tempfile
import unittest

from oracle import DifferentialCase, run_zuridurar

FIXTURES = os.path.join(os.path.dirname(__file__), "..", "fixtures", "crashers")

# file name -> the start of the message it must fail with (None: it may load)
EXPECTED = {
    # Empty pictures claiming a huge width or height once took minutes and
    # gigabytes to write out.
    "ppm-tall-empty.pbm": None,
    "ppm-wide-empty.pbm": None,
    # 3 x 67 million pixels from 14 bytes of image data: rows were made up
    # from nothing for half a minute.
    # No pixels but 1.5 billion rows: one progress step per row took ten
    # seconds.
    "psp-tall-empty.psp": None,
    "png-tall-tiny.png": "Ne peux pas charger l'image. Les données du fichier PNG ne peuvent pas remplir",
    # A bitmap whose header claims far more than its record holds: libwmf
    # walked its rows for as long as it was let, far beyond the record.
    "wmf-bitmap-header-beyond-record.wmf": "Ne peux pas charger l'image. Format de fichier WMF invalide ou inattendue.",
    # A bitmap whose header counts 1.7 billion colours: libwmf allocated
    # and read a colour table far beyond its record.
    "wmf-colour-table-beyond-record.wmf": "Ne peux pas charger l'image. Format de fichier WMF invalide ou inattendue.",
    # Sound records on which libwmf, given all the memory it asks for,
    # computes for ten seconds and then crashes. Within the child's memory
    # limit an allocation fails early and a picture comes out; without the
    # limit (under AddressSanitizer) the child is stopped at its time limit.
    "wmf-libwmf-endless.wmf": None,
}


class Crashers(DifferentialCase):
    def test_every_fixture_is_listed(self):
        present = sorted(f for f in os.listdir(FIXTURES) if not f.startswith("."))
        self.assertEqual(present, sorted(EXPECTED))

    def test_each_ends_with_its_error(self):
        out = os.path.join(self.enterContext(tempfile.TemporaryDirectory()), "out.pam")
        for name, message in EXPECTED.items():
            with self.subTest(name):
                result = run_zuridurar("convert", os.path.join(FIXTURES, name), out)
                self.assertCleanRun(result, name)
                if message is not None:
                    self.assertEqual(result.returncode, 1, f"{name}: loaded")
                    self.assertTrue(result.stderr.decode().startswith(message), result.stderr.decode())


if __name__ == "__main__":
    unittest.main()
