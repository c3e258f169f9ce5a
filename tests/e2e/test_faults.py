"""The sandbox's fault modes: what the client makes of a service that
misbehaves. Every run still ends with exit code 0 and a result file."""

import unittest

from harness import ABNORMAL_END, SandboxTestCase
from sandbox.server import Fault

FULL_RUN = ["tokenExchange", "manageInvoice", "queryInvoiceStatus"]


class Faults(SandboxTestCase):
    def run_with(self, mode, endpoint=""):
        self.sandbox.fault = Fault(mode, endpoint)
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        self.assertNotIn(ABNORMAL_END, outcome.stderr)
        self.assertEqual(self.endpoints(), FULL_RUN)
        return outcome, self.results()

    def test_http_500_body_is_the_answer(self):
        outcome, results = self.run_with("http-500", "tokenExchange")
        self.assertEqual(results["TokenExchange"], self.sandbox.received[0].answer.decode("utf-8"))
        self.assertIn("<errorCode>INTERNAL_ERROR</errorCode>", results["TokenExchange"])
        self.assertIn(b"< HTTP/1.1 500", outcome.stderr)
        self.assertEqual((outcome.stdout, results["TOKENEXCHANGEKEY"]), (b"", ""))
        # The submission then goes without a token, and the service says so.
        self.assertIn(b"<exchangeToken></exchangeToken>", self.sandbox.received[1].body)
        self.assertIn("<funcCode>ERROR</funcCode>", results["ToManageInvoice"])

    def test_answers_in_many_chunks_are_joined_and_decoded_whole(self):
        outcome, results = self.run_with("chunked")
        for key, received in zip(("TokenExchange", "ToManageInvoice", "ToQueryInvoiceStatus"), self.sandbox.received):
            self.assertEqual(results[key], received.answer.decode("utf-8"))
            self.assertIn("Árvíztűrő tükörfúrógép", results[key])
        self.assertNotEqual(results["TRANSACTIONID"], "")
        self.assertNotEqual(outcome.stdout, b"")

    def test_connection_closed_without_answer(self):
        outcome, results = self.run_with("close", "tokenExchange")
        self.assertEqual((outcome.stdout, results["TokenExchange"], results["TOKENEXCHANGEKEY"]), (b"", "", ""))
        self.assertIn("<errorCode>", results["ToManageInvoice"])

    def test_answer_cut_off_is_not_used(self):
        for endpoint in ("tokenExchange", "manageInvoice"):
            with self.subTest(endpoint):
                self.sandbox.clear()
                # The sandbox closes the connection right behind the token or the transaction ID.
                outcome, results = self.run_with("cut", endpoint)
                key = {"tokenExchange": "TokenExchange", "manageInvoice": "ToManageInvoice"}[endpoint]
                self.assertEqual(results[key], "")
                if endpoint == "tokenExchange":
                    self.assertEqual((outcome.stdout, results["TOKENEXCHANGEKEY"]), (b"", ""))
                else:
                    self.assertNotEqual(outcome.stdout, b"")
                    self.assertEqual(results["TRANSACTIONID"], "")
                    self.assertIn(b"<transactionId></transactionId>", self.sandbox.received[2].body)

    def test_hostile_header_lines_are_escaped_and_capped(self):
        outcome, results = self.run_with("hostile-headers", "tokenExchange")
        self.assertNotIn(b"\x1b", outcome.stderr)
        self.assertNotIn(b"\x07", outcome.stderr)
        self.assertIn(b"X-Note: \\x1B]0;owned\\x07", outcome.stderr)
        self.assertLess(len(outcome.stderr), 80 * 1024)  # the headers were 200 KB
        self.assertIn(b"trace is left out", outcome.stderr)
        self.assertNotEqual(results["TOKENEXCHANGEKEY"], "")  # the answer itself is fine

    def test_invalid_utf8_becomes_replacement_characters(self):
        _, results = self.run_with("invalid-utf8", "queryInvoiceStatus")
        answer = results["ToQueryInvoiceStatus"]
        self.assertIn("<!-- \ufffd\ufffd\ufffd -->", answer)
        self.assertEqual(answer, self.sandbox.received[2].answer.decode("utf-8", "replace"))

    def test_token_with_namespace_prefix_is_not_found(self):
        outcome, results = self.run_with("prefixed-token", "tokenExchange")
        self.assertIn("<ns2:encodedExchangeToken>", results["TokenExchange"])
        self.assertEqual((outcome.stdout, results["TOKENEXCHANGEKEY"]), (b"", ""))

    def test_untrusted_certificate_is_refused(self):
        self.sandbox.fault = Fault("untrusted-certificate")
        outcome = self.run_report()
        self.assertEqual((outcome.exit_code, outcome.stdout), (0, b""))
        self.assertEqual(self.sandbox.received, [])  # no request got through
        self.assertRegex(outcome.stderr, rb"certificate")
        self.assertEqual(self.results(), {"TokenExchange": "", "ToManageInvoice": "", "ToQueryInvoiceStatus": "",
                                          "TRANSACTIONID": "", "TOKENEXCHANGEKEY": ""})


if __name__ == "__main__":
    unittest.main()
