"""The Windows programs on a console, under Wine: a taxpayer's accented
name as the console shows it (Wine's console in a pseudo-terminal, made by
script(1), draws the screen's text in UTF-8), and the same answer
redirected, as an ERP reads it: UTF-8 bytes, line feeds as CR LF."""

import os
import re
import shlex
import subprocess
import unittest

from harness import RUNNER, SERVICE, WINDOWS, SandboxTestCase

NAME = "Őszibarack Gyümölcsös"  # the sandbox's taxpayer 87654321
# A console's drawing on the terminal: a cursor moved forward is blanks; the
# rest of the escape sequences draw nothing.
CURSOR_FORWARD = re.compile(r"\x1b\[(\d*)C")
ESCAPE = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")


def screen_text(drawn):
    text = CURSOR_FORWARD.sub(lambda m: " " * int(m.group(1) or 1), drawn.decode("utf-8", "replace"))
    return ESCAPE.sub("", text).replace("\r", "")


@unittest.skipUnless(WINDOWS and RUNNER, "a Windows console: the .exe files under Wine only")
class WindowsConsole(SandboxTestCase):
    interface = "3.0"
    template_dir = "templates-3.0"

    def test_the_console_shows_the_accented_name(self):
        command = " ".join(shlex.quote(part) for part in [*SERVICE, "taxpayer", "87654321"])
        # A screen large enough that nothing scrolls or wraps.
        shown = subprocess.run(["script", "-qec", f"stty rows 200 cols 250; {command}", "/dev/null"],
                               cwd=self.workdir, capture_output=True, stdin=subprocess.DEVNULL, timeout=180,
                               env={**os.environ, "LANG": "C.UTF-8"})
        self.assertEqual(shown.returncode, 0, shown.stdout + shown.stderr)
        self.assertIn(f"taxpayerName: {NAME} Bt.\n", screen_text(shown.stdout))

    def test_a_redirected_output_is_utf8_bytes(self):
        shown = self.run_service("taxpayer", "87654321")
        self.assertEqual(shown.exit_code, 0, shown.stderr)
        self.assertIn(f"taxpayerName: {NAME} Bt.\r\n".encode("utf-8"), shown.raw_stdout)


if __name__ == "__main__":
    unittest.main()
