#!/usr/bin/python3
"""compare_shots.py on small made-up shots: alike, a pixel off, another size, other rows."""
import os
import sys
import unittest

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import compare_shots  # noqa: E402
from scratch import scratch_folder  # noqa: E402


def write_shot(folder, frame, rgb, rows="[x] Orrindale\n", kind="window"):
    os.makedirs(folder, exist_ok=True)
    Image.fromarray(rgb.astype(numpy.uint8), "RGB").save(f"{folder}/{kind}-{frame}.png")
    with open(f"{folder}/{kind}-{frame}.txt", "w", encoding="utf-8") as file:
        file.write(rows)


class CompareShots(unittest.TestCase):
    def setUp(self):
        scratch = scratch_folder()
        self.addCleanup(scratch.cleanup)
        self.dir = scratch.name
        self.a = f"{self.dir}/a"
        self.b = f"{self.dir}/b"
        self.picture = numpy.arange(6 * 4 * 3).reshape(4, 6, 3) % 256

    def run_compare(self, *options):
        return compare_shots.main([self.a, self.b, "--frames", "7", *options])

    def test_cases(self):
        one_pixel = self.picture.copy()
        one_pixel[2, 3, 1] += 1
        cases = [
            # name, picture b, rows b, options, exit status
            ("alike", self.picture, "[x] Orrindale\n", [], 0),
            ("one pixel off", one_pixel, "[x] Orrindale\n", [], 1),
            ("one pixel off, one allowed", one_pixel, "[x] Orrindale\n", ["--max-differing", "1"], 0),
            ("other size", self.picture[:, :5], "[x] Orrindale\n", ["--max-differing", "100"], 1),
            ("other rows", self.picture, "[x] Orrindale\nTime (ms) 1\n", [], 1),
        ]
        for name, picture_b, rows_b, options, status in cases:
            with self.subTest(name):
                write_shot(self.a, 7, self.picture)
                write_shot(self.b, 7, picture_b, rows_b)
                self.assertEqual(self.run_compare(*options), status)

    def test_scope_shots_are_compared_when_asked_for(self):
        other = self.picture.copy()
        other[0, 0, 0] += 1
        write_shot(self.a, 7, self.picture)
        write_shot(self.b, 7, self.picture)
        write_shot(self.a, 7, self.picture, "Telemetry scope at frame 7\n", "scope")
        write_shot(self.b, 7, other, "Telemetry scope at frame 7\n", "scope")
        self.assertEqual(self.run_compare(), 0)
        self.assertEqual(self.run_compare("--kinds", "window,scope"), 1)
        write_shot(self.b, 7, self.picture, "Telemetry scope at frame 8\n", "scope")
        self.assertEqual(self.run_compare("--kinds", "window,scope"), 1)
        write_shot(self.b, 7, self.picture, "Telemetry scope at frame 7\n", "scope")
        self.assertEqual(self.run_compare("--kinds", "window,scope"), 0)
        os.remove(f"{self.b}/scope-7.png")
        self.assertEqual(self.run_compare("--kinds", "window,scope"), 2)

    def test_a_missing_shot_is_an_error(self):
        write_shot(self.a, 7, self.picture)
        os.makedirs(self.b)
        self.assertEqual(self.run_compare(), 2)


if __name__ == "__main__":
    unittest.main()
