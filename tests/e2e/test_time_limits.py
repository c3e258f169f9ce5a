"""A service that accepts the connection and never answers: each transfer
is given up after its time limit, and the run goes on."""

import unittest

from harness import ABNORMAL_END, SandboxTestCase
from sandbox.server import Fault


class TimeLimits(SandboxTestCase):
    def test_hanging_token_exchange_is_given_up_after_20_seconds(self):
        self.sandbox.fault = Fault("hang", "tokenExchange")
        outcome = self.run_report()
        self.assertEqual((outcome.exit_code, outcome.stdout), (0, b""), outcome.stderr)
        self.assertGreaterEqual(outcome.seconds, 19)
        self.assertLess(outcome.seconds, 28)  # the sandbox would hang for 30 s
        self.assertEqual(self.endpoints(), ["tokenExchange", "manageInvoice", "queryInvoiceStatus"])
        self.assertEqual((self.results()["TokenExchange"], self.results()["TOKENEXCHANGEKEY"]), ("", ""))

    def test_stalled_submission_is_given_up_and_its_part_is_not_used(self):
        # The answer stalls right behind its transaction ID.
        self.sandbox.fault = Fault("stall", "manageInvoice")
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        self.assertGreaterEqual(outcome.seconds, 19)
        self.assertLess(outcome.seconds, 28)
        self.assertEqual(self.endpoints(), ["tokenExchange", "manageInvoice", "queryInvoiceStatus"])
        results = self.results()
        self.assertEqual(results["ToManageInvoice"], "")  # neither the part nor the token exchange's answer
        self.assertEqual(results["TRANSACTIONID"], "")
        self.assertIn(b"<transactionId></transactionId>", self.sandbox.received[2].body)
        self.assertIn("<funcCode>OK</funcCode>", results["TokenExchange"])

    def test_hanging_status_query_is_given_up_after_a_minute(self):
        self.sandbox.hang_seconds = 90
        self.sandbox.fault = Fault("hang", "queryInvoiceStatus")
        outcome = self.run_report("ABC")
        self.assertEqual((outcome.exit_code, outcome.stdout), (0, b""))
        self.assertNotIn(ABNORMAL_END, outcome.stderr)
        self.assertGreaterEqual(outcome.seconds, 59)
        self.assertLess(outcome.seconds, 85)
        self.assertEqual(self.results()["ToQueryInvoiceStatus"], "")


if __name__ == "__main__":
    unittest.main()
