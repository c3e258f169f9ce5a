"""Two runs of scripts/windows/build-dependencies.sh at once, against an
empty cache: one builds, the other waits for it, says so, and reuses its
prefix, which appears in the cache only when complete.

The build itself is a stand-in (INVOICE_REPORT_DEPENDENCY_BUILD_STAND_IN)
that fills the prefix with one file, and holds until the test lets it
finish: what is shown is the locking and the rename, not OpenSSL's build."""

import glob
import os
import subprocess
import tempfile
import time
import unittest

SOURCE_DIR = os.environ.get("INVOICE_REPORT_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", "..", ".."))
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "windows", "build-dependencies.sh")
STAND_IN = """#!/bin/sh
echo "$1" >>"$SCRATCH/builds"
mkdir -p "$1/lib" && echo built >"$1/lib/libstand-in.a"
touch "$SCRATCH/started"
while [ ! -e "$SCRATCH/release" ]; do sleep 0.05; done
[ ! -e "$SCRATCH/fail" ]
"""
LIMIT = 60  # seconds, against a hang only


class BuildDependenciesSideBySide(unittest.TestCase):
    def setUp(self):
        self.scratch_dir = tempfile.TemporaryDirectory(prefix="build-dependencies-")
        self.scratch = self.scratch_dir.name
        self.cache = os.path.join(self.scratch, "cache")
        os.mkdir(self.cache)
        stand_in = os.path.join(self.scratch, "stand-in")
        with open(stand_in, "w") as f:
            f.write(STAND_IN)
        os.chmod(stand_in, 0o755)
        self.env = dict(os.environ, WIN_CACHE=self.cache, SCRATCH=self.scratch,
                        INVOICE_REPORT_DEPENDENCY_BUILD_STAND_IN=stand_in)

    def tearDown(self):
        self.scratch_dir.cleanup()

    def start(self):
        return subprocess.Popen(["bash", SCRIPT], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)

    def touch(self, name):
        open(os.path.join(self.scratch, name), "w").close()

    def await_file(self, name):
        deadline = time.monotonic() + LIMIT
        while not os.path.exists(os.path.join(self.scratch, name)):
            self.assertLess(time.monotonic(), deadline, f"the stand-in build never made {name}")
            time.sleep(0.05)

    def prefixes(self):
        return glob.glob(os.path.join(self.cache, "windows-deps-*", "x86_64-w64-mingw32"))

    def builds(self):
        with open(os.path.join(self.scratch, "builds")) as f:
            return f.read().splitlines()

    def test_the_second_run_waits_and_reuses_the_first_ones_prefix(self):
        first = self.start()
        self.await_file("started")
        # Built in a private folder: nothing in the cache's place yet.
        self.assertEqual(self.prefixes(), [])
        second = self.start()
        waiting = second.stderr.readline()
        self.assertIn("waiting for another build of the Windows dependencies", waiting)
        self.assertIn(os.path.join(self.cache, "windows-deps.lock"), waiting)
        self.touch("release")
        first_out, first_err = first.communicate(timeout=LIMIT)
        second_out, second_err = second.communicate(timeout=LIMIT)
        self.assertEqual(first.returncode, 0, first_err)
        self.assertEqual(second.returncode, 0, second_err)

        [prefix] = self.prefixes()
        self.assertEqual(first_out, prefix + "\n")
        self.assertEqual(second_out, prefix + "\n")
        self.assertEqual(len(self.builds()), 1)
        self.assertTrue(os.path.isfile(os.path.join(prefix, ".complete")))
        with open(os.path.join(prefix, "lib", "libstand-in.a")) as f:
            self.assertEqual(f.read(), "built\n")
        # The cache holds the lock file and the one prefix's folder; the
        # build's private folder is gone.
        self.assertEqual(sorted(os.listdir(self.cache)),
                         sorted(["windows-deps.lock", os.path.basename(os.path.dirname(prefix))]))

    def test_a_failed_build_leaves_no_prefix_and_the_next_run_builds(self):
        self.touch("release")
        self.touch("fail")
        failed = subprocess.run(["bash", SCRIPT], env=self.env, capture_output=True, text=True, timeout=LIMIT)
        self.assertNotEqual(failed.returncode, 0)
        self.assertEqual(failed.stdout, "")
        self.assertEqual(self.prefixes(), [])

        os.remove(os.path.join(self.scratch, "fail"))
        built = subprocess.run(["bash", SCRIPT], env=self.env, capture_output=True, text=True, timeout=LIMIT)
        self.assertEqual(built.returncode, 0, built.stderr)
        [prefix] = self.prefixes()
        self.assertEqual(built.stdout, prefix + "\n")
        self.assertEqual(len(self.builds()), 2)
        self.assertFalse(glob.glob(os.path.join(self.cache, "windows-deps-work.*")))


if __name__ == "__main__":
    unittest.main()
