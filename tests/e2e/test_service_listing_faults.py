"""invoice-service against a service whose listings or downloads go wrong:
a failed page or status query, pages that contradict each other, corrupt
invoice content and an amount no double holds. Each is one row: the fault,
the command, the exit code and the line that says what happened. Nothing
incomplete may read as complete, nothing corrupt may be written."""

import datetime
import json
import os
import re
import unittest

from harness import SandboxTestCase
from sandbox.server import Fault


def field(body, name):
    return [m.decode() for m in re.findall(rb"<(?:\w+:)?" + name.encode() + rb"(?: [^>]*)?>([^<]*)</", body)]


class ListingAndDownloadFaults(SandboxTestCase):
    interface = "3.0"
    template_dir = "templates-3.0"
    page_size = 2  # three transactions take two pages

    def report(self, number):
        """Reports the sample invoice under a number of its own; returns its issue date and transaction ID."""
        path = self.path(os.path.join("templates", "1.xml"))
        with open(path, "rb") as source:
            invoice = re.sub(rb"<invoiceNumber>[^<]*<", b"<invoiceNumber>" + number.encode() + b"<", source.read(), 1)
        with open(path, "wb") as out:
            out.write(invoice)
        self.assertEqual(self.run_report().exit_code, 0)
        return field(invoice, "invoiceIssueDate")[0], self.results()["TRANSACTIONID"]

    def test_each_fault_is_told_and_nothing_is_shown_as_complete(self):
        numbers = ["LF-E2E-1", "LF-E2E-2", "LF-E2E-3"]
        reported = [self.report(number) for number in numbers]
        issued, first = reported[0]
        now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        window = ("--from", (now - datetime.timedelta(hours=1)).isoformat(),
                  "--to", (now + datetime.timedelta(minutes=1)).isoformat())
        os.mkdir(self.path("originals"))
        unknown = r": cannot tell: the search failed at "
        server_error = r" \(INTERNAL_ERROR: Szerverhiba történt \(sandbox fault\)\.\)"
        # (fault, endpoint, command, exit code, stream, the line)
        cases = (
            ("error-after-first", "queryTransactionList", ("find", *numbers), 3, "stdout",
             "LF-E2E-3" + unknown + "page 2 of 2 of queryTransactionList" + server_error),
            ("error-after-first", "queryTransactionList", ("--json", "find", *numbers), 3, "stdout",
             r'  "unknown": \[\n    "LF-E2E-3"\n  \],'),
            ("error-after-first", "queryTransactionStatus", ("find", *numbers), 3, "stdout",
             "LF-E2E-2" + unknown + r"the status of transaction \w+" + server_error + ", and 1 more failure"),
            ("bad-base64", "queryTransactionStatus", ("find", *numbers), 3, "stdout",
             "LF-E2E-1" + unknown + r"the status of transaction \w+, index 1 \(its original cannot be read\), "
             "and 2 more failures"),
            ("bad-base64", "queryInvoiceData", ("invoice", "LF-E2E-1", "--outbound", "--output", "out.xml"), 3, "stderr",
             r"invoice-service: the invoice LF-E2E-1: the invoice's content is not valid Base64 \(asked twice\); "
             r"nothing was written"),
            ("corrupt-gzip", "queryInvoiceData", ("invoice", "NAP/2026/1189", "--inbound", "--output", "out.xml"), 3,
             "stderr", r"invoice-service: the invoice NAP/2026/1189: the invoice's compressed content is not whole gzip "
                       r"data .*\(asked twice\); nothing was written"),
            ("bad-base64", "queryTransactionStatus", ("status", first, "--originals", "originals"), 3, "stderr",
             "invoice-service: the originals of " + first + r": index 1: the invoice's content is not valid Base64 "
             r"\(asked twice\); nothing was written"),
            ("error-after-first", "queryTransactionList", ("--json", "transactions", *window), 3, "stdout",
             r'  "incomplete": true,'),
            ("growing-pages", "queryTransactionList", ("transactions", *window), 3, "stderr",
             "inconsistent pages: availablePage changed from 2 to 3"),
            ("page-one-again", "queryTransactionList", ("transactions", *window), 3, "stderr",
             "inconsistent pages: currentPage is 1 where page 2 was asked for"),
            ("repeated-page", "queryTransactionList", ("transactions", *window), 3, "stderr",
             "inconsistent pages: the page repeats an earlier page"),
            ("huge-amount", "queryInvoiceDigest", ("--json", "digest", "--outbound", "--issued", issued, issued), 0,
             "stdout", r' +"invoiceNetAmount": 9{401},'),
        )
        for mode, endpoint, command, exit_code, stream, line in cases:
            with self.subTest(mode=mode, command=command[:2]):
                self.sandbox.clear()
                self.sandbox.fault = Fault(mode, endpoint)
                outcome = self.run_service(*command)
                shown = getattr(outcome, stream).decode("utf-8", "replace")
                self.assertEqual(outcome.exit_code, exit_code, outcome.stderr)
                self.assertRegex(shown, re.compile("^" + line + "$", re.MULTILINE))
                self.assertNotIn("not found", shown)
                if command[0] == "--json":  # one document, even when it ends early
                    self.assertIsInstance(json.loads(outcome.stdout), dict)
                # Nothing corrupt was written, and the download was asked for twice.
                self.assertFalse(os.path.exists(self.path("out.xml")))
                self.assertEqual(os.listdir(self.path("originals")), [])
                if command[0] in ("invoice", "status"):
                    self.assertEqual([r.endpoint for r in self.sandbox.received], [endpoint, endpoint])
                # What the pages before the failure held is still shown.
                if command[0] == "transactions":
                    self.assertEqual(outcome.stdout.decode().count("\n"), 3, outcome.stdout)  # header and page 1
                if command[0] == "find":
                    self.assertEqual(outcome.stdout.decode().count("LF-E2E-1"), 1)
        # The amount's digits, as a JSON reader other than ours takes them.
        amounts = [d["invoiceNetAmount"] for d in json.loads(outcome.stdout)["invoiceDigestResult"]["invoiceDigest"]]
        self.assertEqual(amounts, [int("9" * 401)] * len(numbers))


if __name__ == "__main__":
    unittest.main()
