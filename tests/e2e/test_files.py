"""The run's files: templates, invoice and result file in the working
directory."""

import os
import unittest

from harness import ABNORMAL_END, SandboxTestCase

EARLIER = "[Response]\nTRANSACTIONID=earlier\n"


class Files(SandboxTestCase):
    def test_missing_template_ends_the_run_before_sending(self):
        os.unlink(self.path("templates/queryInvoiceStatus.xml"))
        self.write("Output.ini", EARLIER)
        outcome = self.run_report("ABC")
        self.assertEqual((outcome.exit_code, outcome.stdout, outcome.stderr), (3, b"", ABNORMAL_END))
        self.assertEqual(self.sandbox.received, [])
        with open(self.path("Output.ini")) as result_file:
            self.assertEqual(result_file.read(), EARLIER)

    def test_malformed_invoice_ends_the_run_after_the_token_line(self):
        self.write("templates/1.xml", "<Invoice><unclosed></Invoice>")
        self.write("Output.ini", EARLIER)
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 3)
        self.assertRegex(outcome.stdout, rb"^[A-Za-z0-9+/=]+\n$")
        self.assertTrue(outcome.stderr.endswith(ABNORMAL_END))
        self.assertEqual(self.endpoints(), ["tokenExchange"])
        with open(self.path("Output.ini")) as result_file:
            self.assertEqual(result_file.read(), EARLIER)

    def test_read_only_result_file_fails_and_stays(self):
        self.write("Output.ini", EARLIER)
        os.chmod(self.path("Output.ini"), 0o444)
        outcome = self.run_report("ABC")
        self.assertEqual((outcome.exit_code, outcome.stderr), (3, ABNORMAL_END))
        self.assertEqual(self.endpoints(), ["queryInvoiceStatus"])
        with open(self.path("Output.ini")) as result_file:
            self.assertEqual(result_file.read(), EARLIER)

    def test_existing_result_file_keeps_its_other_sections_and_keys(self):
        self.write("Output.ini", "; kept\r\n[Mine]\r\nkey=value\r\n[Response]\r\nTRANSACTIONID=old\r\nNote=mine\r\n")
        os.chmod(self.path("Output.ini"), 0o640)
        outcome = self.run_report("ABC")
        self.assertEqual(outcome.exit_code, 0)
        with open(self.path("Output.ini"), newline="") as result_file:
            text = result_file.read()
        self.assertTrue(text.startswith("; kept\r\n[Mine]\r\nkey=value\r\n[Response]\r\nTRANSACTIONID=ABC\r\nNote=mine\r\n"))
        self.assertNotIn("\n\n", text.replace("\r\n", "\n"))
        self.assertEqual(text.count("\n"), text.count("\r\n"))
        self.assertEqual(os.stat(self.path("Output.ini")).st_mode & 0o777, 0o640)
        results = self.results()
        self.assertEqual((results["TRANSACTIONID"], results["Note"], results["TokenExchange"]), ("ABC", "mine", ""))


if __name__ == "__main__":
    unittest.main()
