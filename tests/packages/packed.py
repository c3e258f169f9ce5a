"""What the tests of the packed files share: finding a package in dist/,
filling the packaged config.ini.example as a user does, and checking the
runs against the sandbox."""

import glob
import os
import re
import sys

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DIST_DIR = os.environ.get("INVOICE_REPORT_DIST", os.path.join(SOURCE_DIR, "dist"))
sys.path.insert(0, SOURCE_DIR)
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))

from harness import read_results  # noqa: E402
from sandbox.server import Sandbox  # noqa: E402,F401

# The service's test environment, where a new user starts.
TEST_ENVIRONMENT = "https://api-test.onlineszamla.nav.gov.hu"
INVOICE_DONE = re.compile(r"<(?:\w+:)?invoiceStatus>DONE</(?:\w+:)?invoiceStatus>")


def package(pattern):
    """The one package in dist/ that matches, and its version."""
    found = glob.glob(os.path.join(DIST_DIR, pattern))
    if len(found) != 1:
        raise AssertionError(f"{DIST_DIR}: expected one {pattern}, found {found}: run scripts/release.sh first")
    version = re.search(r"invoice-report[-_](\d+\.\d+\.\d+)", os.path.basename(found[0])).group(1)
    return found[0], version


def filled_config(example_path, sandbox, interface):
    """The packaged config.ini.example with the sandbox's technical user and
    address filled in, as a user fills in their own; the interface is the
    example's own unless another is asked for."""
    with open(example_path, encoding="utf-8") as source:
        text = source.read()
    assert re.search(rf"^URL={re.escape(TEST_ENVIRONMENT)}$", text, re.M), "the example does not name the test environment"
    values = dict(re.findall(r"^(\w+)=(.*)$", sandbox.client_config(), re.M))
    values.pop("INTERFACE", None)
    if interface != "3.0":
        values["INTERFACE"] = interface
    for key, value in values.items():
        text, count = re.subn(rf"^{key}=.*$", lambda _: f"{key}={value}", text, flags=re.M)
        assert count == 1, f"config.ini.example has no key {key}"
    return text


class RunChecks:
    """Checks of a full run and a status-only run, mixed into a TestCase."""

    def assert_full_run(self, outcome, workdir, sandbox):
        self.assertEqual(outcome.returncode, 0, outcome.stderr.decode(errors="replace"))
        self.assertEqual([r.status for r in sandbox.received], [200, 200, 200])
        results = read_results(os.path.join(workdir, "Output.ini"))
        self.assertTrue(results["TRANSACTIONID"])
        self.assertIn(f"{results['TRANSACTIONID']}</", sandbox.received[1].answer.decode())
        self.assertRegex(results["ToQueryInvoiceStatus"], INVOICE_DONE)
        return results["TRANSACTIONID"]

    def assert_status_run(self, outcome, workdir, sandbox, transaction_id):
        self.assertEqual(outcome.returncode, 0, outcome.stderr.decode(errors="replace"))
        self.assertEqual([r.status for r in sandbox.received], [200])
        results = read_results(os.path.join(workdir, "Output.ini"))
        self.assertEqual((results["TRANSACTIONID"], results["TokenExchange"]), (transaction_id, ""))
        self.assertRegex(results["ToQueryInvoiceStatus"], INVOICE_DONE)

    def assert_results_shown(self, outcome):
        self.assertEqual(outcome.returncode, 0, outcome.stdout.decode(errors="replace"))
        self.assertRegex(outcome.stdout.decode(), r"DONE")
