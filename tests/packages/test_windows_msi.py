"""The MSI as an office's administrator deploys it: its tables and files as
msiinfo and msiextract read them, then, under Wine in a fresh prefix, a
silent per-machine install over an older version, the programs found on
the machine's PATH by a new process, one entry in Apps, and a clean
uninstall that leaves the files it did not install as they were."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import uuid
import zipfile

from packed import package

UPGRADE_CODE = "{F2A8759A-79BD-4C25-A2F5-FDE596411AB7}"  # never changes
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"


def table(msi, name):
    """The rows of one of the MSI's tables, as msiinfo exports them."""
    exported = subprocess.run(["msiinfo", "export", msi, name], capture_output=True, text=True, check=True).stdout
    return [line.split("\t") for line in exported.splitlines()[3:]]


class WindowsInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.msi, cls.version = package("invoice-report-*-windows-x86_64.msi")
        cls.zip, _ = package("invoice-report-*-windows-x86_64.zip")
        cls.scratch = tempfile.mkdtemp(prefix="invoice-report-msi.")
        cls.env = {key: value for key, value in os.environ.items()
                   if key not in ("WINEPATH", "WINEDLLPATH", "WINEDLLOVERRIDES", "WINELOADER")}
        cls.env.update(WINEPREFIX=os.path.join(cls.scratch, "prefix"), WINEDEBUG="-all")
        os.mkdir(cls.env["WINEPREFIX"])
        subprocess.run(["wineserver", "-p"], env=cls.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        subprocess.run(["wineboot", "--init"], env=cls.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        cls.folder = os.path.join(cls.env["WINEPREFIX"], "drive_c", "Program Files", "invoice-report")

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, stderr=subprocess.DEVNULL, timeout=30)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def wine(self, *command):
        return subprocess.run(["wine", *command], env=self.env, capture_output=True, stdin=subprocess.DEVNULL,
                              timeout=300)

    def machine_path(self):
        """The PATH a new process gets, as Wine makes it from the registry."""
        return self.wine("cmd", "/c", "echo %PATH%").stdout.decode("utf-8", "replace").strip()

    def apps_entries(self):
        """The versions of the entries named invoice-report in Apps."""
        listed = self.wine("reg", "query", UNINSTALL_KEY, "/s").stdout.decode("utf-8", "replace")
        versions = []
        for entry in re.split(r"^HKEY_", listed.replace("\r", ""), flags=re.M):
            if re.search(r"^\s+DisplayName\s+REG_SZ\s+invoice-report$", entry, re.M):
                version = re.search(r"^\s+DisplayVersion\s+REG_SZ\s+(\S+)$", entry, re.M)
                versions.append(version.group(1) if version else None)
        return versions

    def older_msi(self):
        """The same MSI as an earlier version: its own product and package
        codes, the same UpgradeCode."""
        older = os.path.join(self.scratch, "older.msi")
        shutil.copy(self.msi, older)
        product = "{" + str(uuid.uuid4()).upper() + "}"
        subprocess.run(["msibuild", older,
                        "-q", "UPDATE Property SET Value = '0.0.1' WHERE Property = 'ProductVersion'",
                        "-q", f"UPDATE Property SET Value = '{product}' WHERE Property = 'ProductCode'",
                        "-s", "invoice-report 0.0.1", "the invoice-report authors", "x64;1033",
                        "{" + str(uuid.uuid4()).upper() + "}"], check=True)
        return older

    def test_it_holds_the_zips_files_for_every_user_of_the_machine(self):
        # The zip's files, under the one folder it unpacks into.
        with zipfile.ZipFile(self.zip) as packed:
            in_zip = {"invoice-report/" + name.split("/", 1)[1] for name in packed.namelist()
                      if not name.endswith("/")}
        listed = subprocess.run(["msiextract", "-l", self.msi], capture_output=True, text=True, check=True).stdout
        self.assertEqual(set(listed.split()), in_zip)
        for name in ("invoice-report.exe", "invoice-results.exe", "invoice-service.exe", "templates/1.xml",
                     "templates-1.1/1.xml", "config.ini.example", "README.txt", "LICENSE.txt",
                     "THIRD-PARTY-NOTICES.txt"):
            self.assertIn("invoice-report/" + name, in_zip)
        properties = dict(row[:2] for row in table(self.msi, "Property"))
        self.assertEqual((properties["ProductVersion"], properties["UpgradeCode"], properties["ALLUSERS"]),
                         (self.version, UPGRADE_CODE, "1"))

    def test_silent_upgrade_path_and_uninstall(self):
        self.assertEqual(self.wine("msiexec", "/i", self.older_msi(), "/qn").returncode, 0)
        # A working directory's files beside the programs: not the installer's.
        kept = {"config.ini": b"[HEAD]\r\nLOGIN=office01\r\n", "Output.ini": b"[Response]\r\nTRANSACTIONID=X\r\n"}
        for name, content in kept.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(content)

        installed = self.wine("msiexec", "/i", self.msi, "/qn")
        self.assertEqual(installed.returncode, 0, installed.stderr)
        self.assertEqual(self.apps_entries(), [self.version])
        # Found on the machine's PATH by a new process: Wine's loader searches
        # it as CreateProcess does. (Wine's cmd.exe gives the programs it
        # starts no standard output that a pipe receives, so no shell here.)
        self.assertIn("C:\\Program Files\\invoice-report", self.machine_path())
        started = self.wine("invoice-service", "--version")
        self.assertEqual((started.returncode, started.stdout), (0, f"invoice-service {self.version}\r\n".encode()))

        removed = self.wine("msiexec", "/x", self.msi, "/qn")
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertEqual(self.apps_entries(), [])
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(kept))
        for name, content in kept.items():
            with open(os.path.join(self.folder, name), "rb") as f:
                self.assertEqual(f.read(), content)
        self.assertNotIn("invoice-report", self.machine_path())


if __name__ == "__main__":
    unittest.main()
