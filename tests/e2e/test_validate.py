"""invoice-service validate: the exit codes, the two output forms and
validation.ini, on the service's own samples and small edits of them. It
sends nothing, so no sandbox runs."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest
from unittest import TestCase

from harness import ABNORMAL_END, SERVICE, SOURCE_DIR, SandboxTestCase

SAMPLES = os.path.join(SOURCE_DIR, "..", "shared", "service-samples-3.0", "data")
VALID = "belfoldi-termekertekesites.xml"


@unittest.skipUnless(os.path.isdir(SAMPLES), "../shared/service-samples-3.0 is absent: validate is not run")
class ValidateTestCase(TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="validate-")
        self.addCleanup(shutil.rmtree, self.workdir)
        with open(os.path.join(SAMPLES, VALID), encoding="utf-8") as sample:
            self.valid = sample.read()
        self.write("valid.xml", self.valid)
        # The invoice number ends with a blank (INVALID_INVOICE_NUMBER, an
        # error); the net total is off (a warning).
        self.write("invalid.xml", self.valid.replace("<invoiceNumber>2021/000123<", "<invoiceNumber>2021/000123 <"))
        self.write("warned.xml", self.valid.replace("<invoiceNetAmount>", "<invoiceNetAmount>1"))

    def write(self, name, text):
        with open(os.path.join(self.workdir, name), "w", encoding="utf-8") as out:
            out.write(text)

    def validate(self, *arguments):
        return subprocess.run([*SERVICE, "validate", *arguments], cwd=self.workdir, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=120)

    def test_exit_codes(self):
        for arguments, code in [
            (["valid.xml"], 0),
            (["warned.xml"], 0),
            (["valid.xml", "invalid.xml"], 1),
            (["--operation", "sideways", "valid.xml"], 2),
            ([], 2),
            (["--bogus", "valid.xml"], 2),
            (["missing.xml"], 3),
            (["invalid.xml", "missing.xml"], 3),
        ]:
            with self.subTest(arguments=arguments):
                completed = self.validate(*arguments)
                self.assertEqual(completed.returncode, code, completed.stdout + completed.stderr)

    def test_text_lines(self):
        completed = self.validate("invalid.xml", "warned.xml")
        lines = completed.stdout.decode().splitlines()
        self.assertIn("invalid.xml:4: ERROR INVALID_INVOICE_NUMBER: ", lines[0])
        self.assertTrue(lines[0].endswith("(InvoiceData/invoiceNumber)"), lines[0])
        self.assertEqual(lines[1], "invalid.xml: not valid, 1 error, 0 warnings")
        self.assertTrue(lines[2].startswith("warned.xml:"), lines[2])
        self.assertIn(" WARN INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT: ", lines[2])
        self.assertTrue(lines[-1].startswith("warned.xml: valid, 0 errors, "), lines[-1])

    def test_json_shape(self):
        completed = self.validate("--json", "valid.xml", "invalid.xml")
        self.assertEqual(completed.returncode, 1)
        reports = json.loads(completed.stdout)
        self.assertEqual([report["file"] for report in reports], ["valid.xml", "invalid.xml"])
        self.assertEqual([report["valid"] for report in reports], [True, False])
        self.assertEqual(reports[0]["messages"], [])
        self.assertEqual(reports[1]["messages"], [{
            "severity": "ERROR", "code": "INVALID_INVOICE_NUMBER", "path": "InvoiceData/invoiceNumber", "line": 4,
            "message": reports[1]["messages"][0]["message"]}])

    def test_validation_ini_makes_a_warning_an_error(self):
        self.write("validation.ini", "[SEVERITY]\nINCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT=ERROR\n")
        completed = self.validate("warned.xml")
        self.assertEqual(completed.returncode, 1, completed.stdout)
        self.assertIn(b" ERROR INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT: ", completed.stdout)

    def test_validation_ini_unknown_code_refused(self):
        self.write("validation.ini", "[SEVERITY]\nNO_SUCH_CODE=WARN\n")
        completed = self.validate("valid.xml")
        self.assertNotEqual(completed.returncode, 0)
        self.assertEqual(len(completed.stderr.decode().strip().splitlines()), 1, completed.stderr)
        self.assertIn(b"unknown validation code NO_SUCH_CODE", completed.stderr)

    def test_rules_listed(self):
        completed = self.validate("--rules")
        self.assertEqual(completed.returncode, 0)
        text = completed.stdout.decode()
        self.assertRegex(text, r"(?m)^INVALID_VAT_DATA +ERROR ")
        self.assertRegex(text, r"(?m)^INCORRECT_LINE_CALCULATION_NET_AMOUNT +WARN ")


with open(os.path.join(SOURCE_DIR, "templates-3.0", "1.xml"), encoding="utf-8") as shipped:
    SHIPPED_INVOICE = shipped.read()


class SubmitValidates(SandboxTestCase):
    """submit runs the same checks before anything is sent."""
    interface = "3.0"
    template_dir = "templates-3.0"

    def invoice(self, name, number, edit=lambda text: text):
        self.write(name, edit(SHIPPED_INVOICE.replace("SBX-2026-000001", number)))
        return name

    def test_an_error_sends_nothing(self):
        good = self.invoice("good.xml", "VAL-ERR-1")
        bad = self.invoice("bad.xml", "VAL-ERR-2 ")  # a trailing blank: INVALID_INVOICE_NUMBER
        outcome = self.run_service("submit", good, bad)
        self.assertEqual(outcome.exit_code, 1, outcome.stdout + outcome.stderr)
        self.assertEqual(self.endpoints(), [])
        self.assertIn(b"bad.xml:3: ERROR INVALID_INVOICE_NUMBER: ", outcome.stdout)
        self.assertIn(b"nothing was sent", outcome.stderr)

        outcome = self.run_service("--json", "submit", good, bad)
        self.assertEqual(outcome.exit_code, 1)
        document = json.loads(outcome.stdout)
        self.assertEqual(document["transactions"], [])
        self.assertEqual([(row["file"], [m["code"] for m in row["validation"]]) for row in document["notSent"]],
                         [("good.xml", []), ("bad.xml", ["INVALID_INVOICE_NUMBER"])])

    def test_warnings_are_shown_and_sent(self):
        warned = self.invoice("warned.xml", "VAL-WARN-1",
                              lambda text: text.replace("<invoiceNetAmount>", "<invoiceNetAmount>1", 1))
        outcome = self.run_service("--json", "submit", warned)
        self.assertEqual(outcome.exit_code, 0, outcome.stdout + outcome.stderr)
        self.assertIn("manageInvoice", self.endpoints())
        [row] = json.loads(outcome.stdout)["transactions"][0]["invoices"]
        self.assertIn(("WARN", "INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT"),
                      [(m["severity"], m["code"]) for m in row["validation"]])

    def test_no_validate_sends_what_the_rules_would_refuse(self):
        bad = self.invoice("bad.xml", "VAL-NOVAL-1")
        outcome = self.run_service("submit", "--operation", "storno", bad)
        self.assertEqual(outcome.exit_code, 1)
        self.assertIn(b"ERROR INVOICE_REFERENCE_EXPECTED", outcome.stdout)
        self.assertEqual(self.endpoints(), [])
        outcome = self.run_service("submit", "--no-validate", "--operation", "storno", bad)
        self.assertIn("manageInvoice", self.endpoints(), outcome.stdout + outcome.stderr)


class ReportValidates(SandboxTestCase):
    """invoice-report in interface 3.0 checks templates/1.xml before the
    token exchange, as config.ini's [SERVICE] VALIDATE says."""
    interface = "3.0"
    template_dir = "templates-3.0"

    def test_validate_refuse_warn_off(self):
        earlier = "[Response]\nTRANSACTIONID=earlier\n"
        # A trailing blank in the invoice number: INVALID_INVOICE_NUMBER.
        self.write("templates/1.xml", SHIPPED_INVOICE.replace("SBX-2026-000001", "VAL-REPORT-1 "))
        config = self.sandbox.client_config()
        for setting, sent, told in [("", False, None), ("VALIDATE=refuse\n", False, None),
                                    ("VALIDATE=warn\n", True, b"templates/1.xml:3: ERROR INVALID_INVOICE_NUMBER: "),
                                    ("VALIDATE=off\n", True, None)]:
            with self.subTest(setting=setting):
                self.sandbox.clear()
                self.write("config.ini", config + setting)
                self.write("Output.ini", earlier)
                outcome = self.run_report()
                if not sent:
                    self.assertEqual(outcome.exit_code, 3)
                    self.assertEqual(self.sandbox.received, [])
                    self.assertTrue(outcome.stderr.startswith(
                        b"invoice-report: templates/1.xml:3: the service would refuse the invoice: INVALID_INVOICE_NUMBER: "),
                        outcome.stderr)
                    self.assertTrue(outcome.stderr.endswith(b"; nothing was sent\n" + ABNORMAL_END), outcome.stderr)
                    with open(self.path("Output.ini")) as result_file:
                        self.assertEqual(result_file.read(), earlier)
                    continue
                self.assertIn("manageInvoice", self.endpoints(), outcome.stderr)
                if told:
                    self.assertIn(told, outcome.stderr)
                else:
                    self.assertNotIn(b"INVALID_INVOICE_NUMBER", outcome.stderr)

    def test_unknown_validate_value_refused(self):
        self.write("config.ini", self.sandbox.client_config() + "VALIDATE=maybe\n")
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 3)
        self.assertIn(b'config.ini: [SERVICE] VALIDATE is "maybe"; it must be refuse, warn or off', outcome.stderr)
        self.assertEqual(self.sandbox.received, [])


if __name__ == "__main__":
    unittest.main()
