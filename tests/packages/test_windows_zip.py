"""The zip as a Windows user gets it: unpacked into a scratch directory,
one folder with every file under it, its guide in Windows' terms, every .exe checked to need only Windows' own DLLs and to carry its version
and manifest, the programs run under Wine, in a fresh prefix where no
toolchain DLL can be found, against the sandbox."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

from packed import RunChecks, Sandbox, filled_config, package

# What Windows 10 itself has: a program that imports anything else (the
# compiler's libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll) does
# not start there.
WINDOWS_DLLS = {"advapi32.dll", "bcrypt.dll", "crypt32.dll", "kernel32.dll", "msvcrt.dll", "user32.dll", "ws2_32.dll"}
LONG_PATH_AWARE = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}longPathAware"

# What the static programs hold besides the project's own code, each known
# by a line of its own licence text, which the notices must carry.
LINKED_IN = {
    "OpenSSL (Apache 2.0)": r"Apache License\s+Version 2\.0",
    "curl": r"COPYRIGHT AND PERMISSION NOTICE\s+Copyright \(c\) 1996 - \d+, Daniel Stenberg",
    "libxml2": r"Copyright \(C\) 1998-\d+ Daniel Veillard",
    "SQLite (public domain)": r"The author disclaims copyright to this source code",
    "zlib": r"Jean-loup Gailly and Mark Adler",
    "nlohmann-json": r"Niels Lohmann",
    "the MinGW-w64 runtime": r"the mingw-w64 project",
    "winpthreads": r"mingw-w64-libraries/winpthreads",
    "GCC's runtime exception": r"GCC RUNTIME LIBRARY EXCEPTION",
    "the service's samples (templates)": r"Copyright \(c\) 2019 Nemzeti Adó - és Vámhivatal",
}


def imported_dlls(exe):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True, text=True, check=True)
    return {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump.stdout)}


def resources(exe):
    """The version resource's strings and numbers, and the manifest, as
    windres reads them back from the program."""
    # (windres fails on a program without resources: nothing is found.)
    rc = subprocess.run(["x86_64-w64-mingw32-windres", "-J", "coff", "-O", "rc", "-i", exe], capture_output=True,
                        text=True).stdout
    strings = dict(re.findall(r'VALUE "(\w+)", "([^"]*)"', rc))
    numbers = re.search(r"FILEVERSION (\d+), (\d+), (\d+), \d+", rc)
    manifest_block = re.search(r"^1 24 .*?\nBEGIN\n(.*?)\nEND", rc, re.S | re.M)
    manifest = ""
    if manifest_block:
        for line in manifest_block.group(1).splitlines():
            literal = line.strip()[1:-1].replace('""', '"')
            manifest += literal.encode("latin-1").decode("unicode_escape")
    return strings, numbers and ".".join(numbers.groups()), manifest


class WindowsZip(RunChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.zip, cls.version = package("invoice-report-*-windows-x86_64.zip")
        cls.scratch = tempfile.mkdtemp(prefix="invoice-report-zip.")
        cls.folder = f"invoice-report-{cls.version}"
        with zipfile.ZipFile(cls.zip) as packed:
            cls.names = packed.namelist()
            packed.extractall(os.path.join(cls.scratch, "unpacked"))
        cls.unpacked = os.path.join(cls.scratch, "unpacked", cls.folder)
        cls.programs = sorted(glob.glob(os.path.join(cls.unpacked, "*.exe")))
        # A prefix of this test's own with one server; no path from the
        # caller's environment leads Wine to DLLs.
        cls.env = {key: value for key, value in os.environ.items()
                   if key not in ("WINEPATH", "WINEDLLPATH", "WINEDLLOVERRIDES", "WINELOADER")}
        cls.env.update(WINEPREFIX=os.path.join(cls.scratch, "prefix"), WINEDEBUG="-all")
        os.mkdir(cls.env["WINEPREFIX"])
        subprocess.run(["wineserver", "-p"], env=cls.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        subprocess.run(["wineboot", "--init"], env=cls.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        # A first start can hang: warm Wine up, each try with a time limit.
        for _ in range(3):
            try:
                subprocess.run(["wine", "cmd", "/c", "exit"], env=cls.env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
                break
            except subprocess.TimeoutExpired:
                pass

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, stderr=subprocess.DEVNULL, timeout=30)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def wine(self, exe, *arguments, cwd=None):
        return subprocess.run(["wine", exe, *arguments], cwd=cwd, env=self.env, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=180)

    def test_the_zip_unpacks_into_one_folder(self):
        self.assertEqual(sorted({name.split("/", 1)[0] for name in self.names}), [self.folder])
        self.assertIn(f"{self.folder}/invoice-report.exe", self.names)
        self.assertIn(f"{self.folder}/templates/1.xml", self.names)

    def test_its_guide_and_example_speak_windows(self):
        """README.txt and config.ini.example: the programs by their .exe
        names, paths with backslashes, config.ini kept private with icacls
        (no chmod), and the folder the zip unpacks into."""
        texts = {}
        for name in ("README.txt", "config.ini.example"):
            with open(os.path.join(self.unpacked, name), encoding="utf-8") as f:
                texts[name] = f.read()
        self.assertIn(f"{self.folder}\\invoice-report.exe", texts["README.txt"])
        for name, text in texts.items():
            with self.subTest(name):
                self.assertNotIn("chmod", text)
                self.assertRegex(text, r'icacls config\.ini /inheritance:r /grant:r "%USERNAME%":F')
                # A program named without .exe: a command as a Unix shell writes it.
                self.assertEqual(re.findall(r"\binvoice-(?:results|service)\b(?![.\w])|\binvoice-report (?=--|[A-Z]{2})",
                                            text), [])
                # The zip's own folders named with a slash.
                folders = sorted({n.split("/")[1] for n in self.names if n.count("/") > 1})
                self.assertEqual([f for f in folders if f + "/" in text], [])
                self.assertIn("templates\\1.xml", text)

    def test_the_zip_holds_the_programs_and_no_dll(self):
        names = [os.path.basename(exe) for exe in self.programs]
        self.assertIn("invoice-report.exe", names)
        self.assertIn("invoice-results.exe", names)
        self.assertEqual(glob.glob(os.path.join(self.unpacked, "**", "*.dll"), recursive=True), [])

    def test_the_licence_and_the_notices_of_every_library_linked_in(self):
        with open(os.path.join(self.unpacked, "LICENSE.txt"), encoding="utf-8") as f:
            licence = f.read()
        self.assertIn("MIT License", licence)
        self.assertIn("Copyright (c) 2026 the invoice-report authors", licence)
        with open(os.path.join(self.unpacked, "THIRD-PARTY-NOTICES.txt"), encoding="utf-8") as f:
            notices = f.read()
        for library, line in LINKED_IN.items():
            with self.subTest(library):
                self.assertRegex(notices, line)
        # The texts of the very source packages that were built.
        for package in ("openssl", "curl", "libxml2", "sqlite3"):
            with self.subTest(package):
                self.assertRegex(notices, rf"{package} \d\S* \(Debian 12 source package\)")

    def test_every_program_imports_only_windows_own_dlls(self):
        for exe in self.programs:
            with self.subTest(os.path.basename(exe)):
                self.assertLessEqual(imported_dlls(exe), WINDOWS_DLLS)

    def test_every_program_carries_its_version_and_a_long_path_manifest(self):
        for exe in self.programs:
            name = os.path.basename(exe)
            with self.subTest(name):
                strings, numbers, manifest = resources(exe)
                self.assertEqual(numbers, self.version)
                self.assertEqual((strings.get("ProductName"), strings.get("ProductVersion"),
                                  strings.get("FileVersion"), strings.get("OriginalFilename")),
                                 ("invoice-report", self.version, self.version, name))
                self.assertTrue(strings.get("FileDescription"))
                self.assertTrue(manifest, "no application manifest")
                long_path = ElementTree.fromstring(manifest).find(f".//{LONG_PATH_AWARE}")
                self.assertEqual(long_path is not None and long_path.text, "true", manifest)

    def test_every_program_starts_in_a_fresh_prefix(self):
        for exe in self.programs:
            name = os.path.basename(exe)
            with self.subTest(name):
                shown = self.wine(exe, "--version")
                # A missing DLL ends the start with Wine's exit code 53.
                self.assertEqual((shown.returncode, shown.stdout),
                                 (0, f"{name[:-4]} {self.version}\r\n".encode()), shown.stderr)

    def test_full_and_status_only_runs_in_each_interface(self):
        for interface, templates in (("3.0", "templates"), ("1.1", "templates-1.1")):
            with self.subTest(interface), Sandbox(interface=interface, host_name="localhost") as sandbox, \
                    tempfile.TemporaryDirectory(prefix="invoice-report-zip-run.") as parent:
                # Unpacked where the user works; a 1.1 user puts the
                # templates of templates-1.1 in templates.
                work = os.path.join(parent, "work")
                shutil.copytree(self.unpacked, work)
                if templates != "templates":
                    shutil.rmtree(os.path.join(work, "templates"))
                    shutil.copytree(os.path.join(work, templates), os.path.join(work, "templates"))
                with open(os.path.join(work, "config.ini"), "w", encoding="utf-8") as config:
                    config.write(filled_config(os.path.join(work, "config.ini.example"), sandbox, interface))
                report = os.path.join(work, "invoice-report.exe")
                results = os.path.join(work, "invoice-results.exe")

                transaction_id = self.assert_full_run(self.wine(report, cwd=work), work, sandbox)
                self.assert_results_shown(self.wine(results, cwd=work))
                sandbox.clear()
                self.assert_status_run(self.wine(report, transaction_id, cwd=work), work, sandbox, transaction_id)
                self.assert_results_shown(self.wine(results, cwd=work))


if __name__ == "__main__":
    unittest.main()
