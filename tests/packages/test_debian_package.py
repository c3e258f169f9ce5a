"""The .deb as a Debian user gets it: unpacked into a scratch root, its
programs run from there against the sandbox, its man pages read with man,
the package checked by lintian."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from packed import SOURCE_DIR, RunChecks, Sandbox, filled_config, package

# The libraries the programs load (their NEEDED entries), each as the
# copyright file names it; a library not listed here is one the copyright
# file does not name yet.
NAMED_AS = {"libcurl": "libcurl", "libcrypto": "OpenSSL's libcrypto", "libxml2": "libxml2", "libsqlite3": "SQLite",
            "libz": "zlib",
            "libstdc++": "the GNU C++ library", "libgcc_s": "GCC's libgcc", "libc": "the GNU C library",
            "libm": "the GNU C library"}
# Compiled in, so in no NEEDED entry.
COMPILED_IN = ["nlohmann-json"]


def names_in_text(names):
    """A pattern that finds the source tree's top-level names in a text: a
    folder's followed by a slash (scripts/), a file's whole (LICENSE)."""
    def pattern(name):
        folder = name == "dist" or os.path.isdir(os.path.join(SOURCE_DIR, name))
        return rf"(?<![\w.-]){re.escape(name)}" + ("/" if folder else r"(?![\w.])")
    return re.compile("|".join(pattern(name) for name in names))


class DebianPackage(RunChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb, cls.version = package("invoice-report_*_amd64.deb")
        cls.root = tempfile.mkdtemp(prefix="invoice-report-deb.")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)
        cls.bin = os.path.join(cls.root, "usr", "bin")
        cls.programs = sorted(os.listdir(cls.bin))
        cls.share = os.path.join(cls.root, "usr", "share")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_lintian_reports_no_error(self):
        checked = subprocess.run(["lintian", "--fail-on", "error", self.deb], capture_output=True, text=True)
        errors = [line for line in checked.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual((checked.returncode, errors), (0, []), checked.stdout + checked.stderr)

    def test_the_copyright_file_is_machine_readable_and_names_every_library(self):
        with open(os.path.join(self.share, "doc", "invoice-report", "copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertRegex(copyright_text, r"Files: \*\nCopyright: 2026 the invoice-report authors\nLicense: MIT\n")
        self.assertIn("Copyright: 2019 Nemzeti Adó - és Vámhivatal", copyright_text)
        text = " ".join(copyright_text.split())  # as read, whatever the line breaks
        needed = set()
        for program in self.programs:
            dump = subprocess.run(["objdump", "-p", os.path.join(self.bin, program)], capture_output=True, text=True,
                                  check=True).stdout
            needed |= {re.sub(r"\.so.*", "", name) for name in re.findall(r"NEEDED\s+(\S+)", dump)}
        for library in sorted(needed) + COMPILED_IN:
            with self.subTest(library):
                self.assertIn(library, NAMED_AS.keys() | set(COMPILED_IN), "a library the copyright file does not name")
                self.assertIn(NAMED_AS.get(library, library), text)

    def test_the_documentation_names_only_what_the_package_holds(self):
        """The README and the manual's pages in the package: every link and
        every page named leads to a file of the package, and no file or
        folder of the source tree that the package does not hold is named."""
        doc = os.path.join(self.share, "doc", "invoice-report")
        held = set()
        for _, folders, files in os.walk(self.root):
            held.update(folders, files)
        source_only = sorted(name for name in os.listdir(SOURCE_DIR) + ["dist"]
                             if not name.startswith((".", "build")) and name not in held)
        self.assertIn("scripts", source_only)
        named = names_in_text(source_only)
        pages = [os.path.join(folder, name) for folder, _, files in os.walk(doc) for name in files
                 if name.endswith(".md")]
        self.assertIn(os.path.join(doc, "README.md"), pages)
        for page in pages:
            with self.subTest(os.path.relpath(page, doc)), open(page, encoding="utf-8") as source:
                text = source.read()
                self.assertNotIn("<!--", text)
                self.assertEqual(sorted({m.group(0) for m in named.finditer(text)}), [])
                targets = re.findall(r"\]\(([^)#:]+)(?:#[^)]*)?\)", text)
                targets += [os.path.relpath(os.path.join(doc, t), os.path.dirname(page))
                            for t in re.findall(r"`(docs/[\w.-]+\.md)`", text)]
                for target in targets:
                    self.assertTrue(os.path.exists(os.path.join(os.path.dirname(page), target)), target)

    def test_invoice_report_names_the_templates_folder_the_package_holds(self):
        """What a run without templates/ points to, where the package is installed."""
        installed = "/usr/share/invoice-report/templates"
        self.assertTrue(os.path.isfile(os.path.join(self.root, installed.lstrip("/"), "1.xml")))
        with open(os.path.join(self.bin, "invoice-report"), "rb") as program:
            self.assertIn(installed.encode() + b"\0", program.read())

    def test_every_program_starts_and_has_a_man_page(self):
        self.assertIn("invoice-report", self.programs)
        for program in self.programs:
            with self.subTest(program):
                shown = subprocess.run([os.path.join(self.bin, program), "--version"], capture_output=True, text=True)
                self.assertEqual((shown.returncode, shown.stdout), (0, f"{program} {self.version}\n"), shown.stderr)
                page = os.path.join(self.share, "man", "man1", f"{program}.1.gz")
                read = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                                      env={**os.environ, "MANWIDTH": "80", "MAN_KEEP_FORMATTING": ""})
                self.assertEqual((read.returncode, read.stderr), (0, ""))
                self.assertRegex(read.stdout, rf"NAME\n +{program} +- +\w")
                self.assertRegex(read.stdout, rf"SYNOPSIS\n +{program}")
                for section in ("OPTIONS", "EXIT STATUS", "EXAMPLES", "SEE ALSO"):
                    self.assertRegex(read.stdout, rf"\n{section}\n")
                if program == "invoice-service":
                    self.assert_a_section_per_subcommand(read.stdout)

    def assert_a_section_per_subcommand(self, page):
        """Each subcommand's section of the page starts with what its own --help says."""
        program = os.path.join(self.bin, "invoice-service")
        listed = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
        names = re.findall(r"^  ([a-z]+) ", listed.split("Subcommands:\n")[1].split("\n\n")[0], re.M)
        self.assertIn("submit", names)
        for name in names:
            with self.subTest(name):
                shown = subprocess.run([program, name, "--help"], capture_output=True, text=True, check=True).stdout
                first_lines = "\n".join(line.strip() for line in shown.splitlines()[1:3])
                self.assertIn(f"\n   {name}\n       usage: invoice-service {name} ", page)
                self.assertIn(first_lines, "\n".join(line.strip() for line in page.splitlines()))

    def test_full_run_with_the_packaged_templates_and_config(self):
        with Sandbox(interface="3.0") as sandbox, tempfile.TemporaryDirectory(prefix="invoice-report-deb-run.") as work:
            shutil.copytree(os.path.join(self.share, "invoice-report", "templates"), os.path.join(work, "templates"))
            example = os.path.join(self.share, "doc", "invoice-report", "config.ini.example")
            with open(os.path.join(work, "config.ini"), "w", encoding="utf-8") as config:
                config.write(filled_config(example, sandbox, "3.0"))

            def run(program, *arguments):
                return subprocess.run([os.path.join(self.bin, program), *arguments], cwd=work, capture_output=True,
                                      stdin=subprocess.DEVNULL, timeout=180)

            self.assert_full_run(run("invoice-report"), work, sandbox)
            self.assert_results_shown(run("invoice-results"))


if __name__ == "__main__":
    unittest.main()
