"""scripts/sandbox as a newcomer runs it, from a scratch working directory:
started in the background, a fault set and cleared through its own
commands, stopped; a wrong --directory refused in one line."""

import json
import os
import shutil
import socket
import ssl
import subprocess
import tempfile
import unittest
import urllib.error
import urllib.request

SOURCE_DIR = os.environ.get("INVOICE_REPORT_SOURCE_DIR",
                            os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "sandbox")


class SandboxScript(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="invoice-report-sandbox-script.")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def run_script(self, *arguments):
        return subprocess.run([SCRIPT, *arguments], cwd=self.work, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=120)

    def transactions_as_a_client(self, ready):
        """The sandbox's transactions, asked by a client that trusts only the
        authority the client config names, as the programs do."""
        context = ssl.create_default_context(cafile=ready["ca_file"])
        with urllib.request.urlopen(ready["url"] + "/sandbox/transactions", context=context, timeout=30) as answer:
            return json.load(answer)

    def test_start_fault_and_stop(self):
        directory = os.path.join(self.work, "sandbox here")
        os.mkdir(directory)
        started = self.run_script("start", "--directory", directory)
        self.addCleanup(self.run_script, "stop", "--directory", directory)
        self.assertEqual(started.returncode, 0, started.stderr)
        ready_file = os.path.join(directory, "sandbox.json")
        with open(ready_file, encoding="utf-8") as source:
            ready = json.load(source)
        self.assertIn(f"serving {ready['url']}\n", started.stdout)
        self.assertIn(f"ready file {ready_file}\n", started.stdout)
        with open(os.path.join(directory, "config.ini"), encoding="utf-8") as source:
            config = source.read()
        self.assertIn(f"URL={ready['url']}\n", config)
        self.assertIn("INTERFACE=3.0\n", config)
        self.assertEqual(self.transactions_as_a_client(ready), [])

        faulted = self.run_script("fault", "untrusted-certificate", "--directory", directory)
        self.assertEqual((faulted.returncode, faulted.stdout), (0, "fault mode: untrusted-certificate\n"),
                         faulted.stderr)
        with self.assertRaises(urllib.error.URLError) as refused:
            self.transactions_as_a_client(ready)
        self.assertIsInstance(refused.exception.reason, ssl.SSLCertVerificationError)
        # The sandbox's own commands still reach it, to clear the fault.
        cleared = self.run_script("fault", "none", "--directory", directory)
        self.assertEqual((cleared.returncode, cleared.stdout), (0, "fault mode: none\n"), cleared.stderr)
        self.assertEqual(self.transactions_as_a_client(ready), [])

        stopped = self.run_script("stop", "--directory", directory)
        self.assertEqual(stopped.returncode, 0, stopped.stderr)
        self.assertFalse(os.path.exists(ready_file))
        port = int(ready["url"].rsplit(":", 1)[1])
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=10).close()
        unreached = self.run_script("fault", "none", "--directory", directory)
        self.assertEqual(unreached.returncode, 3)

    def test_a_wrong_directory_is_refused_in_one_line(self):
        a_file = os.path.join(self.work, "a-file")
        open(a_file, "w").close()
        for name, directory, said in (("missing", os.path.join(self.work, "missing"), "no such directory"),
                                      ("a file", a_file, "not a directory")):
            for command in (["start"], ["stop"], ["fault", "none"]):
                with self.subTest(name, command=command[0]):
                    refused = self.run_script(*command, "--directory", directory)
                    self.assertEqual((refused.returncode, refused.stdout), (2, ""))
                    self.assertEqual(refused.stderr, f"sandbox: --directory {directory}: {said}\n")
        self.assertEqual(os.listdir(self.work), ["a-file"])


if __name__ == "__main__":
    unittest.main()
