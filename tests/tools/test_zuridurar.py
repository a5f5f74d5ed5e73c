"""The command-line tool: its interface and exit codes."""
import os
import tempfile
import unittest

from oracle import parse_pam, run_zuridurar


class ZuridurarTool(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def path(self, name, data=None):
        p = os.path.join(self.tmp.name, name)
        if data is not None:
            with open(p, "wb") as f:
                f.write(data)
        return p

    def test_usage_errors_exit_2(self):
        for args in [(), ("info",), ("convert", "a.tga"), ("frobnicate", "x")]:
            with self.subTest(args=args):
                result = run_zuridurar(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"usage", result.stderr)

    def test_info_names_the_class_of_the_extension(self):
        result = run_zuridurar("info", self.path("x.TGA", b"\0" * 40))
        lines = dict(l.split(": ", 1) for l in result.stdout.decode().splitlines() if ": " in l)
        self.assertEqual(lines["class-by-extension"], "TTargaGraphic")
        self.assertIn("class-by-content", lines)

    def test_missing_file_fails_with_the_system_reason(self):
        result = run_zuridurar("convert", self.path("absent.ppm"), self.path("out.pam"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("absent.ppm", result.stderr.decode())

    def test_unknown_extension_and_unknown_content_fail(self):
        result = run_zuridurar("convert", self.path("notes.txt", b"hello"), self.path("out.pam"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("inconnue", result.stderr.decode())

    def test_unknown_output_format_is_a_usage_error(self):
        result = run_zuridurar("convert", self.path("a.ppm", b"P5 1 1 255 \0"), self.path("out.gif"))
        self.assertEqual(result.returncode, 2)

    def test_the_pixel_limit_can_be_lowered_and_raised(self):
        picture = self.path("a.ppm", b"P5 4 4 255 " + bytes(16))
        refused = run_zuridurar("--pixel-limit", "15", "convert", picture, self.path("out.pam"))
        self.assertEqual(refused.returncode, 1)
        self.assertIn("limite de 15 pixels", refused.stderr.decode())
        self.assertEqual(run_zuridurar("--pixel-limit", "16", "convert", picture, self.path("out.pam")).returncode, 0)
        self.assertEqual(run_zuridurar("--pixel-limit", "many", "info", picture).returncode, 2)

    def test_pam_parser_reads_what_the_tool_writes(self):
        image = parse_pam(b"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + bytes(range(8)))
        self.assertEqual(image.pixel(1, 0), (4, 5, 6, 7))


if __name__ == "__main__":
    unittest.main()
