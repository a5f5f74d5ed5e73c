"""The command-line tool: its interface and exit codes."""
import os
import signal
import subprocess
import tempfile
import unittest

from every_format import every_format
import oracle
from oracle import ZURIDURAR, parse_pam, run_zuridurar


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

    def test_the_default_pixel_limit_is_pillows(self):
        """178,956,970 pixels load, one more does not, until --pixel-limit
        raises the limit: a Group 4 TIFF of one white row."""
        from hostile import strip_entries, tiff

        def fax(width):
            return self.path(f"{width}.tif", tiff(strip_entries(width, 1, [8], [4], compression=4, bits=1,
                                                                photometric=0), b"\x80\x08\x00\x80"))
        self.assertEqual(run_zuridurar("info", fax(178956970)).returncode, 0)
        refused = run_zuridurar("info", fax(178956971))
        self.assertIn("Image trop grande : 178956971 x 1 pixels dépassent la limite de 178956970 pixels.",
                      refused.stderr.decode())
        self.assertEqual(run_zuridurar("--pixel-limit", "178956971", "info", fax(178956971)).returncode, 0)

    def test_pam_parser_reads_what_the_tool_writes(self):
        image = parse_pam(b"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + bytes(range(8)))
        self.assertEqual(image.pixel(1, 0), (4, 5, 6, 7))


def batch_answers(output):
    """(exit code, stdout, stderr) of each answer of `zuridurar batch`."""
    answers = []
    while output:
        header, _, output = output.partition(b"\n")
        word, code, out, err = header.split(b" ")
        assert word == b"exit", header
        out, err = int(out), int(err)
        answers.append((int(code), output[:out], output[out:out + err]))
        output = output[out + err:]
    return answers


class Batch(unittest.TestCase):
    def test_each_line_is_answered_as_its_own_run_would_be(self):
        with tempfile.TemporaryDirectory() as tmp:
            picture = os.path.join(tmp, "a picture.ppm")
            with open(picture, "wb") as f:
                f.write(b"P5 4 4 255 " + bytes(16))
            bad = os.path.join(tmp, "bad.ppm")
            with open(bad, "wb") as f:
                f.write(b"P6 2 2 255\n")
            pack = dict(every_format(tmp))["pack.pcd"]
            out = os.path.join(tmp, "out.pam")
            commands = [("info", picture),
                        ("--pixel-limit", "15", "convert", picture, out),
                        ("convert", picture, out),  # the limit is back at its default
                        ("--size", "64x64", "info", pack),
                        ("info", pack),  # the natural size again
                        ("info", "--json", bad),
                        ("thumbnail", "-s", "8", picture, os.path.join(tmp, "thumb.png")),
                        ("convert", os.path.join(tmp, "absent.ppm"), out),
                        ("frobnicate", picture),
                        ()]
            lines = "".join("\t".join(command) + "\n" for command in commands)
            result = subprocess.run([ZURIDURAR, "batch"], input=lines.encode(), capture_output=True, timeout=120)
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            answers = batch_answers(result.stdout)
            self.assertEqual(len(answers), len(commands))
            for command, answer in zip(commands, answers):
                with self.subTest(command=command):
                    alone = subprocess.run([ZURIDURAR, *command], capture_output=True, timeout=60)
                    self.assertEqual(answer, (alone.returncode, alone.stdout, alone.stderr))
        codes = [code for code, _, _ in answers]
        self.assertEqual(codes, [0, 1, 0, 0, 0, 1, 0, 1, 2, 2])
        self.assertIn(b"file: " + picture.encode(), answers[0][1])
        self.assertIn("limite de 15 pixels", answers[1][2].decode())
        widths = [dict(l.split(": ", 1) for l in answers[i][1].decode().splitlines())["width"] for i in (3, 4)]
        self.assertNotEqual(widths[0], widths[1], "--size lasts one command")
        self.assertIn(b"usage", answers[8][2])

    @unittest.skipUnless(oracle.BATCH, "one process per command")
    def test_the_tests_batch_process_is_replaced_after_a_death_or_a_timeout(self):
        with tempfile.TemporaryDirectory() as tmp:
            picture = os.path.join(tmp, "a.ppm")
            with open(picture, "wb") as f:
                f.write(b"P5 1 1 255 \0")
            self.assertEqual(run_zuridurar("info", picture).returncode, 0)
            oracle._server.process.kill()  # as a sanitizer's abort would
            self.assertEqual(run_zuridurar("info", picture).returncode, -signal.SIGKILL)
            self.assertEqual(run_zuridurar("info", picture).returncode, 0)
            with self.assertRaises(subprocess.TimeoutExpired):
                run_zuridurar("info", picture, timeout=0)
            self.assertEqual(run_zuridurar("info", picture).stdout, subprocess.run(
                [ZURIDURAR, "info", picture], capture_output=True, timeout=60).stdout)


if __name__ == "__main__":
    unittest.main()
