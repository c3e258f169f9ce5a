"""The sandbox's batches and technical annulments, as the service takes
them: per-index results, the background refusals, the annulment's
approval on the web interface (the sandbox's own command), and the gzip
level it noted."""

import base64
import datetime
import json
import os
import subprocess
import sys
import tempfile
import unittest

from service_client import SOURCE_DIR, Client
from sandbox.sample_invoices import Party, sample_invoice
from sandbox.server import Fault
from test_queries import SandboxCase, number_query

TODAY = datetime.date.today().isoformat()


def invoice(number, **options):
    return sample_invoice(number, TODAY, **options)


class Batches(SandboxCase):
    def statuses(self, transaction_id):
        answer = self.call("queryTransactionStatus", [("transactionId", transaction_id)])
        results = answer.find("processingResults/processingResult")
        read = lambda result, name: [e.text for e in result.xpath(f".//*[local-name()='{name}']")]
        return [(read(r, "index")[0], read(r, "invoiceStatus")[0], read(r, "validationErrorCode")) for r in results]

    def test_batch_results_each_index_on_its_own(self):
        broken = invoice("B-3").replace(b"<currencyCode>HUF</currencyCode>", b"<currencyCode>FORINT</currencyCode>")
        cases = [
            ("mixed operations", [("CREATE", invoice("B-1")), ("CREATE", invoice("B-2")),
                                  ("MODIFY", invoice("B-1/1", modifies="B-1"))],
             [("1", "DONE", []), ("2", "DONE", []), ("3", "DONE", [])]),
            ("one breaks the data schema", [("CREATE", invoice("B-4")), ("CREATE", broken)],
             [("1", "DONE", []), ("2", "ABORTED", ["SCHEMA_VIOLATION"])]),
            ("one number twice", [("CREATE", invoice("B-5")), ("CREATE", invoice("B-6")), ("STORNO", invoice("B-5"))],
             [("1", "ABORTED", ["DUPLICATE_IN_REQUEST"]), ("2", "DONE", []),
              ("3", "ABORTED", ["DUPLICATE_IN_REQUEST"])]),
        ]
        for name, invoices, expected in cases:
            with self.subTest(name):
                if self.sandbox.service.data_schema is None and "schema" in name:
                    continue
                self.assertEqual(self.statuses(self.report(*invoices)), expected)
        self.assertEqual(self.call("queryInvoiceCheck", number_query("B-6", "OUTBOUND")).text("invoiceCheckResult"),
                         "true")
        self.assertEqual(self.call("queryInvoiceCheck", number_query("B-5", "OUTBOUND")).text("invoiceCheckResult"),
                         "false")

    def test_blocking_rules_abort_with_the_element_pointed_at(self):
        """The service's blocking validations: the index is ABORTED, each
        finding a business validation message pointing at the element (its
        path as the service marks it, its value, the invoice line); the
        warnings the invoice meets as well are answered WARN beside them."""
        line_path = "InvoiceData/invoiceMain/invoice/invoiceLines/line/"
        other_supplier = Party("24681357", "2", "07", "Kalapács és Társa Kereskedelmi Kft.")
        cases = [
            ("a blank after the number", "CREATE", invoice("R-1 "),
             [("INVALID_INVOICE_NUMBER", "InvoiceData/invoiceNumber", "R-1 ", None)], set()),
            ("a VAT rate the service does not take", "CREATE",
             invoice("R-2").replace(b"<vatPercentage>0.27<", b"<vatPercentage>0.26<", 1),
             [("INVALID_VAT_DATA", line_path + "lineAmountsNormal/lineVatRate/vatPercentage", "0.26", 1)],
             # The summary still states the line at 0.27.
             {"INCORRECT_SUMMARY_DATA_VAT_PERCENTAGE", "INCORRECT_SUMMARY_CALCULATION_VAT_RATE_NET_AMOUNT_LINE",
              "INCORRECT_SUMMARY_CALCULATION_VAT_RATE_NET_AMOUNT_HUF_LINE"}),
            ("a cancellation without its references", "STORNO", invoice("R-3"),
             [("INVOICE_REFERENCE_EXPECTED", "InvoiceData/invoiceMain/invoice/invoiceReference", None, None),
              ("LINE_MODIFICATION_EXPECTED", line_path + "lineNumber", "1", 1)], set()),
            ("another supplier's invoice", "CREATE", invoice("R-4", supplier=other_supplier),
             [("SUPPLIER_TAX_NUMBER_MISMATCH",
               "InvoiceData/invoiceMain/invoice/invoiceHead/supplierInfo/supplierTaxNumber/taxpayerId", "24681357",
               None)], set()),
        ]
        for name, operation, data, expected, warnings in cases:
            with self.subTest(name):
                answer = self.call("queryTransactionStatus", [("transactionId", self.report((operation, data)))])
                [result] = answer.find("processingResults/processingResult")
                read = lambda element, name: next((e.text for e in element.xpath(f"*[local-name()='{name}']")), None)
                self.assertEqual(read(result, "invoiceStatus"), "ABORTED")
                messages = result.xpath("*[local-name()='businessValidationMessages']")
                found, warned = [], set()
                for message in messages:
                    if read(message, "validationResultCode") == "WARN":
                        warned.add(read(message, "validationErrorCode"))
                        continue
                    self.assertEqual(read(message, "validationResultCode"), "ERROR")
                    [pointer] = message.xpath("*[local-name()='pointer']")
                    line = read(pointer, "line")
                    found.append((read(message, "validationErrorCode"), read(pointer, "tag"), read(pointer, "value"),
                                  int(line) if line else None))
                self.assertEqual(found, expected)
                self.assertEqual(warned, warnings)
        self.assertEqual(self.call("queryInvoiceCheck", number_query("R-2", "OUTBOUND")).text("invoiceCheckResult"),
                         "false")

    def test_a_hundred_are_taken_and_a_hundred_and_one_refused(self):
        for count, error_code in ((100, None), (101, "INVALID_REQUEST")):
            with self.subTest(count):
                answer = self.client.submit([("CREATE", invoice(f"H-{count}-{n}")) for n in range(count)])
                self.assert_valid(answer)
                self.assertEqual(answer.error_code, error_code)
                if error_code:
                    self.assertEqual(answer.status, 400)
                else:
                    statuses = self.statuses(answer.text("transactionId"))
                    self.assertEqual([s for _, s, _ in statuses], ["DONE"] * 100)

    def test_indexes_out_of_order_are_refused(self):
        data = [base64.b64encode(invoice(f"O-{n}")).decode() for n in range(2)]
        items = "".join(f"<invoiceOperation><index>{index}</index><invoiceOperation>CREATE</invoiceOperation>"
                        f"<invoiceData>{d}</invoiceData></invoiceOperation>" for index, d in zip((2, 1), data))
        body = self.client.request("manageInvoice", [], [("CREATE", d) for d in data], raw_body=(
            f"<exchangeToken>{self.client.token()}</exchangeToken><invoiceOperations>"
            f"<compressedContent>false</compressedContent>{items}</invoiceOperations>"))
        answer = self.client.post("manageInvoice", body)
        self.assert_valid(answer)
        self.assertEqual((answer.status, answer.error_code), (400, "INDEX_NOT_SEQUENTIAL"))
        self.assertEqual(self.sandbox.service.transactions(), [])

    def test_gzip_level_noted_from_the_header(self):
        # The XFL byte of the gzip header: 4 for the fastest level, 2 for the best, 0 otherwise (RFC 1952).
        for level, xfl in ((1, 4), (6, 0), (9, 2)):
            with self.subTest(level):
                answer = self.client.submit([("CREATE", invoice(f"Z-{level}"))], compressed=True, level=level)
                transaction = self.sandbox.service.transaction(answer.text("transactionId"))
                self.assertEqual([item.gzip_xfl for item in transaction.items], [xfl])
                self.assertEqual(self.statuses(transaction.transaction_id), [("1", "DONE", [])])

    def test_lost_answer_the_request_was_taken(self):
        self.sandbox.fault = Fault("close", "manageInvoice")
        with self.assertRaises(OSError):  # the connection closed without an answer
            self.client.submit([("CREATE", invoice("LOST-1"))])
        self.sandbox.fault = Fault()
        self.assertEqual([t.items[0].number for t in self.sandbox.service.transactions()], ["LOST-1"])

    def test_token_is_good_once(self):
        token = self.client.token()
        self.assertIsNone(self.client.submit([("CREATE", invoice("T-1"))], token=token).error_code)
        self.assertEqual(self.client.submit([("CREATE", invoice("T-2"))], token=token).error_code,
                         "INVALID_EXCHANGE_TOKEN")


class Annulments(SandboxCase):
    def annulment_status(self, transaction_id):
        answer = self.call("queryTransactionStatus", [("transactionId", transaction_id)])
        return (answer.text("processingResults/annulmentData/annulmentVerificationStatus"),
                answer.texts("processingResults/processingResult/invoiceStatus"),
                answer.texts("processingResults/processingResult/technicalValidationMessages/validationErrorCode"))

    def annul(self, *references):
        answer = self.client.annul(list(references))
        self.assert_valid(answer)
        self.assertEqual(answer.status, 200, answer.body)
        return answer.text("transactionId")

    def check(self, number):
        return self.call("queryInvoiceCheck", number_query(number, "OUTBOUND")).text("invoiceCheckResult")

    def test_approved_annulment_removes_the_invoice_and_frees_its_number(self):
        self.report(("CREATE", invoice("A-1")))
        self.report(("MODIFY", invoice("A-1/1", modifies="A-1")))
        annulment = self.annul("A-1")
        self.assertEqual(self.annulment_status(annulment), ("VERIFICATION_PENDING", ["DONE"], []))
        self.assertEqual(self.check("A-1"), "true")
        # While it awaits approval: a second annulment, and a modification or a new report of the number.
        second = self.annul("A-1")
        self.assertEqual(self.annulment_status(second), ("NOT_VERIFIABLE", ["ABORTED"], ["ANNULMENT_IN_PROGRESS"]))
        for operation, number in (("MODIFY", "A-1/2"), ("STORNO", "A-1/3"), ("CREATE", "A-1")):
            with self.subTest(operation):
                transaction_id = self.report((operation, invoice(number, modifies="A-1" if number != "A-1" else None,
                                                                 modification_index=2)))
                self.assertEqual(self.annulment_status(transaction_id),
                                 (None, ["ABORTED"], ["ANNULMENT_IN_PROGRESS"]))

        self.approve("approve", annulment, 0, f"{annulment}: VERIFICATION_DONE\n")
        status = self.call("queryTransactionStatus", [("transactionId", annulment)])
        self.assertEqual(status.text("processingResults/annulmentData/annulmentVerificationStatus"),
                         "VERIFICATION_DONE")
        self.assertIsNotNone(status.text("processingResults/annulmentData/annulmentDecisionDate"))
        self.assertEqual((self.check("A-1"), self.check("A-1/1")), ("false", "false"))
        digest = self.call("queryInvoiceDigest", [("page", 1), ("invoiceDirection", "OUTBOUND"), ("invoiceQueryParams", [
            ("mandatoryQueryParams", [("invoiceIssueDate", [("dateFrom", TODAY), ("dateTo", TODAY)])])])])
        self.assertEqual(digest.find("invoiceDigestResult/invoiceDigest"), [])
        # Its number is free again.
        self.report(("CREATE", invoice("A-1")))
        self.assertEqual(self.check("A-1"), "true")
        self.approve("approve", annulment, 1, "")

    def test_rejected_annulment_leaves_the_invoice(self):
        self.report(("CREATE", invoice("R-1")))
        annulment = self.annul("R-1")
        self.approve("reject", annulment, 0, f"{annulment}: VERIFICATION_REJECTED\n")
        self.assertEqual(self.annulment_status(annulment), ("VERIFICATION_REJECTED", ["DONE"], []))
        self.assertEqual(self.check("R-1"), "true")
        self.approve("approve", "SBX0000000000000000", 1, "")

    def test_references_that_are_not_a_done_invoice_of_the_user(self):
        self.report(("CREATE", invoice("REF-1")))
        self.report(("CREATE", invoice("REF-2").replace(b"<currencyCode>HUF<", b"<currencyCode>FORINT<")))
        for reference in ("REF-1 ", " REF-1", "REF-2", "NONE-1", "KAL-2026-00417"):
            with self.subTest(reference):
                self.assertEqual(self.annulment_status(self.annul(reference)),
                                 ("NOT_VERIFIABLE", ["ABORTED"], ["INVALID_ANNULMENT_REFERENCE"]))

    def test_annulment_request_checks(self):
        self.report(("CREATE", invoice("C-1")))
        moment = "2026-12-15T10:00:00Z"
        bad_code = base64.b64encode(
            f'<InvoiceAnnulment xmlns="http://schemas.nav.gov.hu/OSA/3.0/annul"><annulmentReference>C-1'
            f"</annulmentReference><annulmentTimestamp>{moment}</annulmentTimestamp><annulmentCode>OOPS"
            f"</annulmentCode><annulmentReason>x</annulmentReason></InvoiceAnnulment>".encode()).decode()
        token = self.client.token()
        item = (f"<annulmentOperation><index>1</index><annulmentOperation>ANNUL</annulmentOperation>"
                f"<invoiceAnnulment>{bad_code}</invoiceAnnulment></annulmentOperation>")
        body = f"<exchangeToken>{token}</exchangeToken><annulmentOperations>{item}</annulmentOperations>"
        cases = [
            ("signed as a CREATE", self.client.request("manageAnnulment", [], [("CREATE", bad_code)], raw_body=body),
             "INVALID_REQUEST_SIGNATURE"),
            ("an annulment breaking its schema", self.client.request("manageAnnulment", [], [("ANNUL", bad_code)],
                                                                     raw_body=body), None),
            ("the token again", self.client.request("manageAnnulment", [], [("ANNUL", bad_code)], raw_body=body),
             "INVALID_EXCHANGE_TOKEN"),
        ]
        for name, request, error_code in cases:
            with self.subTest(name):
                answer = self.client.post("manageAnnulment", request)
                self.assert_valid(answer)
                self.assertEqual(answer.error_code, error_code)
        if self.sandbox.service.annulment_schema is not None:  # the one taken: its code is not one of the four
            taken = self.sandbox.service.transactions()[-1].transaction_id
            self.assertEqual(self.annulment_status(taken), ("NOT_VERIFIABLE", ["ABORTED"], ["SCHEMA_VIOLATION"]))

    def approve(self, command, transaction_id, exit_code, output):
        """The web interface's approval, through the sandbox's command and its ready file."""
        with tempfile.TemporaryDirectory() as scratch:
            ready = os.path.join(scratch, "sandbox.json")
            with open(ready, "w") as out:
                json.dump({"url": self.sandbox.url, "ca_file": self.sandbox.ca_file}, out)
            done = subprocess.run([sys.executable, "-m", "sandbox", "--ready-file", ready, command, transaction_id],
                                  cwd=SOURCE_DIR, capture_output=True, text=True, timeout=60)
        self.assertEqual((done.returncode, done.stdout), (exit_code, output), done.stderr)


if __name__ == "__main__":
    unittest.main()
