"""Hostile files are refused at once: with the library's message, within a
second of processor time, and without taking more memory than a small
picture would (the peak resident size of the process, as the kernel
accounts it)."""
import os
import subprocess
import tempfile
import unittest

from hostile import CASES
from oracle import ZURIDURAR, DifferentialCase

# Far below what any of these files claims (a gigabyte or more), far above
# what the tool itself needs, sanitizers included.
MOST_RESIDENT_KB = 128 * 1024
# What a refusal may cost, the sanitizers' start included (0.1 to 0.2 s).
MOST_SECONDS = 1


class Hostile(DifferentialCase):
    def test_each_is_refused_with_little_memory(self):
        with tempfile.TemporaryDirectory() as tmp:
            for name, (extension, make, message) in CASES.items():
                with self.subTest(name):
                    path = os.path.join(tmp, f"{name}.{extension}")
                    with open(path, "wb") as f:
                        f.write(make())
                    process = subprocess.Popen([ZURIDURAR, "convert", path, os.path.join(tmp, "out.pam")],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    err = process.stderr.read()
                    _, status, usage = os.wait4(process.pid, 0)
                    process.returncode = os.waitstatus_to_exitcode(status)
                    result = subprocess.CompletedProcess(process.args, process.returncode, b"", err)
                    self.assertCleanRun(result, name)
                    self.assertEqual(result.returncode, 1, f"{name}: loaded")
                    if message is not None:
                        self.assertTrue(err.decode().startswith(message), err.decode())
                    self.assertLess(usage.ru_maxrss, MOST_RESIDENT_KB, f"{name}: peak of {usage.ru_maxrss} KB")
                    seconds = usage.ru_utime + usage.ru_stime
                    self.assertLess(seconds, MOST_SECONDS, f"{name}: {seconds:.2f} s of processor time")


if __name__ == "__main__":
    unittest.main()
