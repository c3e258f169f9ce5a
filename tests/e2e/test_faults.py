"""The sandbox's fault modes: what the client makes of a service that
misbehaves, in each interface. Every run still ends with exit code 0 and a
result file."""

import base64
import re
import unittest

from harness import ABNORMAL_END, SandboxTestCase
from sandbox.server import Fault


def element(text, name):
    """The first element of that local name, whatever its prefix, or None."""
    match = re.search(r"<(?:\w+:)?" + name + r">([^<]*)</(?:\w+:)?" + name + ">", text)
    return match.group(1) if match else None


class Faults(SandboxTestCase):
    status_endpoint = "queryInvoiceStatus"

    @property
    def full_run(self):
        return ["tokenExchange", "manageInvoice", self.status_endpoint]

    def run_with(self, mode, endpoint=""):
        self.sandbox.fault = Fault(mode, endpoint)
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        self.assertNotIn(ABNORMAL_END, outcome.stderr)
        self.assertEqual(self.endpoints(), self.full_run)
        return outcome, self.results()

    def test_http_500_body_is_the_answer(self):
        outcome, results = self.run_with("http-500", "tokenExchange")
        self.assertEqual(results["TokenExchange"], self.sandbox.received[0].answer.decode("utf-8"))
        self.assertEqual(element(results["TokenExchange"], "errorCode"), "INTERNAL_ERROR")
        self.assertIn(b"< HTTP/1.1 500", outcome.stderr)
        self.assertEqual((outcome.stdout, results["TOKENEXCHANGEKEY"]), (b"", ""))
        # The submission then goes without a token, and the service says so.
        self.assertIn(b"<exchangeToken></exchangeToken>", self.sandbox.received[1].body)
        self.assertEqual(element(results["ToManageInvoice"], "funcCode"), "ERROR")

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
        self.assertIsNotNone(element(results["ToManageInvoice"], "errorCode"))

    def test_request_read_then_connection_closed_is_never_sent_again(self):
        # The submission goes on a connection of its own; the status query
        # reuses that one, so that its close is a kept-alive connection's.
        for endpoint in ("manageInvoice", self.status_endpoint):
            with self.subTest(endpoint):
                self.sandbox.clear()
                outcome, results = self.run_with("close", endpoint)
                self.assertEqual(self.endpoints().count(endpoint), 1)
                if endpoint == "manageInvoice":
                    self.assertEqual((results["ToManageInvoice"], results["TRANSACTIONID"]), ("", ""))
                    self.assertIn(b"invoice-report: the invoice was sent, but no answer came back", outcome.stderr)
                    self.assertIn(b"check with the service before sending it again", outcome.stderr)
                else:
                    self.assertEqual(results["ToQueryInvoiceStatus"], "")
                    self.assertNotEqual(results["TRANSACTIONID"], "")
                    self.assertNotIn(b"invoice-report:", outcome.stderr)

    def test_submission_connection_is_opened_during_the_token_exchange_and_carries_it_alone(self):
        # The sandbox answers the token exchange only once another
        # connection is open; the submission then goes over that one, the
        # first request on it, and a close there still leaves it sent once.
        for mode in ("", "close"):
            with self.subTest(mode or "answered"):
                self.sandbox.clear()
                self.sandbox.hold_token_for_a_second_connection = True
                outcome, results = self.run_with(mode, "manageInvoice")
                token, submission = self.sandbox.received[0], self.sandbox.received[1]
                self.assertNotEqual(submission.peer, token.peer)
                events = self.sandbox.events
                self.assertLess(events.index(("accepted", submission.peer)), events.index(("answered", token.peer)))
                on_its_connection = [r.endpoint for r in self.sandbox.received if r.peer == submission.peer]
                self.assertEqual(on_its_connection[0], "manageInvoice")
                self.assertEqual(self.endpoints().count("manageInvoice"), 1)
                self.assertEqual(results["TRANSACTIONID"] == "", mode == "close")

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
        _, results = self.run_with("invalid-utf8", self.status_endpoint)
        answer = results["ToQueryInvoiceStatus"]
        self.assertIn("<!-- \ufffd\ufffd\ufffd -->", answer)
        self.assertEqual(answer, self.sandbox.received[2].answer.decode("utf-8", "replace"))

    def test_token_with_namespace_prefix(self):
        # 1.1 takes the token by its plain tags only; 3.0 reads the answer
        # by namespace, where a prefix changes nothing.
        outcome, results = self.run_with("prefixed-token", "tokenExchange")
        self.assertRegex(results["TokenExchange"], r"<ns2:encodedExchangeToken>|<encodedExchangeToken>")
        if self.interface == "1.1":
            self.assertEqual((outcome.stdout, results["TOKENEXCHANGEKEY"]), (b"", ""))
        else:
            self.assertNotEqual(results["TOKENEXCHANGEKEY"], "")

    def test_untrusted_certificate_is_refused(self):
        self.sandbox.fault = Fault("untrusted-certificate")
        outcome = self.run_report()
        self.assertEqual((outcome.exit_code, outcome.stdout), (0, b""))
        self.assertEqual(self.sandbox.received, [])  # no request got through
        self.assertRegex(outcome.stderr, rb"certificate")
        self.assertEqual(self.results(), {"TokenExchange": "", "ToManageInvoice": "", "ToQueryInvoiceStatus": "",
                                          "TRANSACTIONID": "", "TOKENEXCHANGEKEY": ""})


class Faults30(Faults):
    """The same faults in interface 3.0, whose answers come in both forms."""

    interface = "3.0"
    template_dir = "templates-3.0"
    status_endpoint = "queryTransactionStatus"



class AnswerCap(SandboxTestCase):
    """The largest answer a run keeps is 64 MiB; one byte more is dropped as a
    transfer that failed (one interface: the cap is the transfer's)."""

    def test_answers_up_to_64_mib_are_kept_and_larger_ones_dropped(self):
        for mode, kept in (("at-answer-cap", True), ("over-answer-cap", False)):
            with self.subTest(mode):
                self.setUp()
                self.sandbox.fault = Fault(mode, "queryInvoiceStatus")
                outcome = self.run_report()
                self.assertEqual(outcome.exit_code, 0, outcome.stderr)
                answer = self.sandbox.received[2].answer
                self.assertEqual(len(answer), 64 * 1024 * 1024 + (not kept))
                # Read by hand: a parser of INI files is slow on a line of 85 MB.
                with open(self.path("Output.ini"), "rb") as result_file:
                    lines = dict(line.rstrip(b"\r\n").split(b"=", 1) for line in result_file if b"=" in line)
                self.assertEqual(base64.b64decode(lines[b"ToQueryInvoiceStatus"]), answer if kept else b"")
                self.assertNotEqual(lines[b"TRANSACTIONID"], b"")


if __name__ == "__main__":
    unittest.main()
