"""Runs invoice-report in a scratch working directory against the sandbox."""

import base64
import configparser
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE_DIR = os.environ.get("INVOICE_REPORT_SOURCE_DIR",
                            os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
sys.path.insert(0, SOURCE_DIR)

from sandbox.server import Sandbox  # noqa: E402

BINARY = os.path.abspath(os.environ.get("INVOICE_REPORT_BINARY", os.path.join(SOURCE_DIR, "build", "invoice-report")))
RESULTS_BINARY = os.path.abspath(os.environ.get("INVOICE_RESULTS_BINARY", os.path.join(SOURCE_DIR, "build", "invoice-results")))
SERVICE_BINARY = os.path.abspath(os.environ.get("INVOICE_SERVICE_BINARY", os.path.join(SOURCE_DIR, "build", "invoice-service")))
# The Windows programs run under Wine: the runner comes first on their
# command lines, and the sandbox is named localhost (Windows' TLS checks
# names only).
WINDOWS = BINARY.endswith(".exe")
RUNNER = [os.environ["INVOICE_REPORT_RUNNER"]] if os.environ.get("INVOICE_REPORT_RUNNER") else []
REPORT = [*RUNNER, BINARY]
RESULTS = [*RUNNER, RESULTS_BINARY]
SERVICE = [*RUNNER, SERVICE_BINARY]
SANDBOX_HOST = "localhost" if WINDOWS else "127.0.0.1"
posix_only = unittest.skipIf(WINDOWS, "POSIX only: the Windows programs' counterpart is in tests/platform/windows")
RESULT_KEYS = ("TokenExchange", "ToManageInvoice", "ToQueryInvoiceStatus", "TRANSACTIONID", "TOKENEXCHANGEKEY")
ABNORMAL_END = b"\r\nAbnormal program termination\r\n"


class Outcome:
    def __init__(self, completed, seconds):
        self.exit_code = completed.returncode
        # Standard output is a text stream: on Windows each line feed goes
        # out as CR LF. The tests read it with line feeds.
        self.raw_stdout = completed.stdout
        self.stdout = completed.stdout.replace(b"\r\n", b"\n") if WINDOWS else completed.stdout
        self.stderr = completed.stderr
        self.seconds = seconds


def read_results(path):
    """Output.ini's "Response" keys, the three answers decoded from Base64."""
    parser = configparser.RawConfigParser(delimiters=("=",), interpolation=None)
    parser.optionxform = str
    with open(path, encoding="utf-8") as source:
        parser.read_file(source)
    values = dict(parser["Response"])
    for key in RESULT_KEYS[:3]:
        values[key] = base64.b64decode(values[key]).decode("utf-8") if key in values else None
    return values


class SandboxTestCase(unittest.TestCase):
    """One sandbox for the test class; a fresh working directory per test,
    with the shipped templates of the class's interface."""

    sandbox = None
    interface = "1.1"
    template_dir = "templates"
    processing_delay = 0.0
    page_size = None  # the sandbox's own (the service's) unless a class sets one

    @classmethod
    def setUpClass(cls):
        paging = {} if cls.page_size is None else {"page_size": cls.page_size}
        # Certificates made once for the whole test run, where CTest made them.
        certificates = os.environ.get("INVOICE_REPORT_SANDBOX_CERTIFICATES") or None
        cls.sandbox = Sandbox(hang_seconds=30, interface=cls.interface, processing_delay=cls.processing_delay,
                              host_name=SANDBOX_HOST, directory=certificates,
                              reuse_certificates=certificates is not None, **paging).__enter__()
        if not cls.sandbox.service.validates_schema:
            print("the service schema is absent: the sandbox's schema checks are skipped", file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.sandbox.stop()

    def setUp(self):
        self.sandbox.clear()
        self.workdir = tempfile.mkdtemp(prefix="invoice-report-e2e.")
        self.addCleanup(shutil.rmtree, self.workdir, ignore_errors=True)
        shutil.copytree(os.path.join(SOURCE_DIR, self.template_dir), self.path("templates"))
        self.write("config.ini", self.sandbox.client_config())

    def path(self, name):
        return os.path.join(self.workdir, name)

    def write(self, name, text, mode="w"):
        with open(self.path(name), mode) as out:
            out.write(text)

    def run_report(self, *arguments, env=None):
        started = time.monotonic()
        completed = subprocess.run([*REPORT, *arguments], cwd=self.workdir, capture_output=True,
                                   stdin=subprocess.DEVNULL, env=env, timeout=180)
        return Outcome(completed, time.monotonic() - started)

    def run_service(self, *arguments, env=None):
        """Runs invoice-service in the working directory."""
        started = time.monotonic()
        completed = subprocess.run([*SERVICE, *arguments], cwd=self.workdir, capture_output=True,
                                   stdin=subprocess.DEVNULL, env=env, timeout=180)
        return Outcome(completed, time.monotonic() - started)

    def results(self):
        return read_results(self.path("Output.ini"))

    def endpoints(self):
        return [received.endpoint for received in self.sandbox.received]

    def assert_request_accepted(self, received):
        """The sandbox checked declaration, schema, password hash, signature and timestamp."""
        self.assertEqual(received.status, 200, received.answer.decode("utf-8", "replace"))
        self.assertNotIn(b"%", received.body, "a placeholder was left unfilled")
        self.assertEqual(received.headers.get("Content-Type"), "application/xml")
        self.assertEqual(received.headers.get("Accept"), "application/xml")
        # The service takes a day's difference; a request stamped with local
        # time for UTC (this suite runs away from UTC) must still show.
        stamp = re.search(rb"<(?:\w+:)?timestamp>([^<]+)<", received.body).group(1).decode()
        moment = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)
        self.assertLess(abs(datetime.datetime.now(datetime.timezone.utc) - moment), datetime.timedelta(minutes=5))
