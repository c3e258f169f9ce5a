"""The sandbox's 3.0 queries, as a client meets them: answers valid against
the service's schema in both forms, from one state, with the service's
paging, ranges and errors. Expectations come from the invoices sent and
the service's documentation, not from the sandbox's code."""

import base64
import datetime
import gzip
import os
import unittest

from lxml import etree

from service_client import SOURCE_DIR, Client, start_sandbox, stamp, utc_now
from sandbox.answers import FORMS
from sandbox.sample_invoices import SAMPLE_CUSTOMER, SAMPLE_SUPPLIER, sample_invoice

TODAY = datetime.date.today()


def issue_dates(first, last):
    return [("invoiceIssueDate", [("dateFrom", first.isoformat()), ("dateTo", last.isoformat())])]


def digest_query(direction, mandatory, additional=None, page=1):
    return [("page", page), ("invoiceDirection", direction),
            ("invoiceQueryParams", [("mandatoryQueryParams", mandatory), ("additionalQueryParams", additional)])]


def number_query(number, direction, supplier=None, batch_index=None):
    return [("invoiceNumberQuery", [("invoiceNumber", number), ("invoiceDirection", direction),
                                    ("batchIndex", batch_index), ("supplierTaxNumber", supplier)])]


class SandboxCase(unittest.TestCase):
    """One sandbox server for the class, and a new life of its service for each test."""
    page_size = 2

    @classmethod
    def setUpClass(cls):
        cls.sandbox = start_sandbox(page_size=cls.page_size)

    @classmethod
    def tearDownClass(cls):
        cls.sandbox.stop()

    def setUp(self):
        self.sandbox.forget()
        self.client = Client(self.sandbox)
        self.schema = self.sandbox.service.api_schema

    def call(self, operation, pairs, **options):
        answer = self.client.call(operation, pairs, **options)
        self.assert_valid(answer)
        return answer

    def assert_valid(self, answer):
        if self.schema is not None:
            self.assertTrue(self.schema.validate(answer.document), self.schema.error_log.last_error)

    def report(self, *invoices, compressed=False):
        """Reports (operation, bytes) pairs in one transaction; its ID."""
        answer = self.client.submit(list(invoices), compressed=compressed)
        self.assertEqual(answer.status, 200, answer.body)
        return answer.text("transactionId")


class Queries(SandboxCase):
    def test_taxpayers_valid_struck_off_unknown_and_malformed(self):
        for number, validity, name in (("12345678", "true", SAMPLE_SUPPLIER.name),
                                       ("99887766", "false", "Megszűnt Fuvarozó Kft. v.a."),
                                       ("11112222", "false", None)):
            for form in FORMS:
                with self.subTest(number=number, form=form):
                    self.sandbox.service.answer_form = form
                    answer = self.call("queryTaxpayer", [("taxNumber", number)])
                    self.assertEqual(answer.status, 200)
                    self.assertEqual(answer.text("taxpayerValidity"), validity)
                    self.assertEqual(answer.text("taxpayerData/taxpayerName"), name)
                    if name:
                        detail = answer.find("taxpayerData/taxNumberDetail/taxpayerId")[0]
                        self.assertEqual((detail.text, etree.QName(detail).namespace),
                                         (number, "http://schemas.nav.gov.hu/OSA/3.0/base"))
        refused = self.call("queryTaxpayer", [("taxNumber", "1234567")])
        self.assertEqual((refused.status, refused.error_code), (400, "INVALID_REQUEST"))
        if self.schema is not None:
            self.assertEqual(refused.text("technicalValidationMessages/validationErrorCode"), "SCHEMA_VIOLATION")

    def test_transaction_list_pages_ranges_and_status(self):
        started = utc_now()
        ids = [self.report(("CREATE", sample_invoice(f"TL-{n}", TODAY.isoformat()))) for n in range(3)]
        hour = [("insDate", [("dateTimeFrom", stamp(started - datetime.timedelta(hours=1))),
                             ("dateTimeTo", stamp(utc_now()))])]
        pages = [self.call("queryTransactionList", [("page", page), *hour]) for page in (1, 2)]
        self.assertEqual([(p.text("transactionListResult/currentPage"), p.text("transactionListResult/availablePage"))
                          for p in pages], [("1", "2"), ("2", "2")])
        listed = [t for p in pages for t in p.texts("transactionListResult/transaction/transactionId")]
        self.assertEqual(listed, ids)
        first = pages[0].find("transactionListResult/transaction")[0]
        self.assertEqual([child.text for child in first][1:], [self.sandbox.service.user.login, "XML", ids[0],
                                                                "FINISHED", "false", "3.0", "1"])
        received = self.call("queryTransactionList", [("page", 1), *hour, ("requestStatus", "RECEIVED")])
        self.assertEqual((received.status, received.text("transactionListResult/availablePage"),
                          received.find("transactionListResult/transaction")), (200, "0", []))

        end = utc_now()
        for name, start, error_code in (("exactly 35 days", end - datetime.timedelta(days=35), None),
                                        ("35 days and a second", end - datetime.timedelta(days=35, seconds=1),
                                         "BAD_QUERY_PARAM_RANGE_EXCEEDED"),
                                        ("reversed", end + datetime.timedelta(seconds=1), "BAD_QUERY_PARAM_OVERLAP")):
            with self.subTest(name):
                answer = self.call("queryTransactionList", [
                    ("page", 1), ("insDate", [("dateTimeFrom", stamp(start)), ("dateTimeTo", stamp(end))])])
                self.assertEqual(answer.error_code, error_code)
                self.assertEqual(answer.status, 400 if error_code else 200)

    def test_outbound_digest_reads_the_invoice_itself_and_pages(self):
        # The shipped sample invoice: its fields as written in it.
        with open(os.path.join(SOURCE_DIR, "templates-3.0", "1.xml"), "rb") as source:
            sample = source.read()
        transaction_id = self.report(("CREATE", sample))
        for n in range(3):
            self.report(("CREATE", sample_invoice(f"OUT-{n}", "2026-12-01")))
        answer = self.call("queryInvoiceDigest", digest_query("OUTBOUND", issue_dates(datetime.date(2026, 12, 1),
                                                                                       datetime.date(2026, 12, 1))))
        digest = {child.tag.split("}")[1]: child.text for child in answer.find("invoiceDigestResult/invoiceDigest")[0]}
        self.assertEqual({key: digest.get(key) for key in (
            "invoiceNumber", "invoiceOperation", "invoiceCategory", "invoiceIssueDate", "supplierTaxNumber",
            "supplierName", "customerTaxNumber", "customerName", "paymentMethod", "currency", "invoiceNetAmount",
            "invoiceVatAmount", "transactionId", "index")},
            {"invoiceNumber": "SBX-2026-000001", "invoiceOperation": "CREATE", "invoiceCategory": "NORMAL",
             "invoiceIssueDate": "2026-12-01", "supplierTaxNumber": "12345678",
             "supplierName": "Árvíztűrő Tükörfúrógép Kft.", "customerTaxNumber": "87654321",
             "customerName": "Őszibarack Gyümölcsös Bt.", "paymentMethod": "TRANSFER", "currency": "HUF",
             "invoiceNetAmount": "100000", "invoiceVatAmount": "27000", "transactionId": transaction_id,
             "index": "1"})
        # Four invoices, two a page: every page followed gives each once, in the order reported.
        numbers, available = [], None
        for page in (1, 2):
            answer = self.call("queryInvoiceDigest", digest_query(
                "OUTBOUND", issue_dates(datetime.date(2026, 11, 27), datetime.date(2026, 12, 31)), page=page))
            available = answer.text("invoiceDigestResult/availablePage")
            numbers += answer.texts("invoiceDigestResult/invoiceDigest/invoiceNumber")
        self.assertEqual((available, numbers), ("2", ["SBX-2026-000001", "OUT-0", "OUT-1", "OUT-2"]))

    def test_digest_conditions_ranges_and_empty_answers(self):
        self.report(("CREATE", sample_invoice("BASE-1", TODAY.isoformat())))
        self.report(("MODIFY", sample_invoice("MOD-1", TODAY.isoformat(), modifies="BASE-1")))
        hour = [("insDate", [("dateTimeFrom", stamp(utc_now() - datetime.timedelta(hours=1))),
                             ("dateTimeTo", stamp(utc_now()))])]
        five_weeks = issue_dates(TODAY - datetime.timedelta(days=34), TODAY)
        cases = [
            # name, direction, mandatory, additional, numbers found or error code
            ("inbound, every supplier", "INBOUND", issue_dates(TODAY - datetime.timedelta(days=34), TODAY), None,
             ["KAL-2026-00417", "NAP/2026/1189", "2026/000123", "2026/000123"]),
            ("inbound, one supplier", "INBOUND", five_weeks, [("taxNumber", "24681357")],
             ["KAL-2026-00417", "2026/000123"]),
            ("inbound, name prefix", "INBOUND", five_weeks, [("name", "napraforgó")], ["NAP/2026/1189"]),
            ("inbound, currency", "INBOUND", five_weeks, [("currency", "EUR")], ["NAP/2026/1189"]),
            ("outbound, reported this hour", "OUTBOUND", hour, None, ["BASE-1", "MOD-1"]),
            ("outbound, by the number it modifies", "OUTBOUND", [("originalInvoiceNumber", "BASE-1")], None,
             ["MOD-1"]),
            ("outbound, payment method none has", "OUTBOUND", hour, [("paymentMethod", "CASH")], []),
            ("35 issue days", "OUTBOUND", issue_dates(TODAY - datetime.timedelta(days=34), TODAY), None,
             ["BASE-1", "MOD-1"]),
            ("36 issue days", "OUTBOUND", issue_dates(TODAY - datetime.timedelta(days=35), TODAY), None,
             "BAD_QUERY_PARAM_RANGE_EXCEEDED"),
            ("35 days and a second", "OUTBOUND", [("insDate", [
                ("dateTimeFrom", stamp(utc_now() - datetime.timedelta(days=35, seconds=1))),
                ("dateTimeTo", stamp(utc_now()))])], None, "BAD_QUERY_PARAM_RANGE_EXCEEDED"),
        ]
        for name, direction, mandatory, additional, expected in cases:
            with self.subTest(name):
                found, page, available = [], 1, 1
                while page <= available:
                    answer = self.call("queryInvoiceDigest", digest_query(direction, mandatory, additional, page))
                    if answer.error_code:
                        break
                    available = int(answer.text("invoiceDigestResult/availablePage"))
                    found += answer.texts("invoiceDigestResult/invoiceDigest/invoiceNumber")
                    page += 1
                if isinstance(expected, str):
                    self.assertEqual((answer.status, answer.error_code), (400, expected))
                else:
                    self.assertEqual((answer.status, answer.error_code, found), (200, None, expected))
                    if not expected:
                        self.assertEqual(answer.text("invoiceDigestResult/availablePage"), "0")

    def test_invoice_data_as_stored_compressed_or_not(self):
        invoice = sample_invoice("DATA-1", TODAY.isoformat())
        transaction_id = self.report(("CREATE", invoice), compressed=True)
        answer = self.call("queryInvoiceData", number_query("DATA-1", "OUTBOUND"))
        self.assertEqual(answer.text("invoiceDataResult/compressedContentIndicator"), "true")
        self.assertEqual(gzip.decompress(base64.b64decode(answer.text("invoiceDataResult/invoiceData"))), invoice)
        self.assertEqual((answer.text("invoiceDataResult/auditData/transactionId"),
                          answer.text("invoiceDataResult/auditData/index"),
                          answer.text("invoiceDataResult/auditData/source")), (transaction_id, "1", "XML"))

        incoming = self.call("queryInvoiceData", number_query("NAP/2026/1189", "INBOUND"))
        self.assertEqual(incoming.text("invoiceDataResult/compressedContentIndicator"), "true")
        document = etree.fromstring(gzip.decompress(base64.b64decode(incoming.text("invoiceDataResult/invoiceData"))))
        self.assertEqual(document.findtext("{http://schemas.nav.gov.hu/OSA/3.0/data}invoiceNumber"), "NAP/2026/1189")
        self.assertIsNone(incoming.text("invoiceDataResult/auditData/transactionId"))

        for name, query, result in (
                ("outbound with a supplier", number_query("DATA-1", "OUTBOUND", supplier="12345678"),
                 "BAD_QUERY_PARAM_SUPPLIER_NOT_EXPECTED"),
                ("inbound number of two suppliers", number_query("2026/000123", "INBOUND"),
                 "BAD_QUERY_PARAM_SUPPLIER_EXPECTED"),
                ("inbound with its supplier", number_query("2026/000123", "INBOUND", supplier="55511122"), "found"),
                ("unknown number", number_query("NONE-1", "OUTBOUND"), "nothing"),
                ("batch index of an invoice that is not a batch", number_query("DATA-1", "OUTBOUND", batch_index=1),
                 "nothing"),
                ("a trailing blank", number_query("DATA-1 ", "OUTBOUND"), "nothing")):
            with self.subTest(name):
                answer = self.call("queryInvoiceData", query)
                if result == "found":
                    self.assertEqual(answer.text("invoiceDataResult/compressedContentIndicator"), "false")
                elif result == "nothing":
                    self.assertEqual((answer.status, answer.error_code, answer.find("invoiceDataResult")),
                                     (200, None, []))
                else:
                    self.assertEqual((answer.status, answer.error_code), (400, result))

    def test_check_and_chain(self):
        self.report(("CREATE", sample_invoice("CH-1", TODAY.isoformat())))
        self.report(("MODIFY", sample_invoice("CH-1/1", TODAY.isoformat(), modifies="CH-1")),
                    ("STORNO", sample_invoice("CH-1/2", TODAY.isoformat(), modifies="CH-1", modification_index=2)))
        self.report(("CREATE", sample_invoice("TWICE", TODAY.isoformat())))
        self.report(("CREATE", sample_invoice("TWICE", TODAY.isoformat())))
        for number, expected in (("CH-1", "true"), ("NONE-1", "false"), ("TWICE", "false")):
            with self.subTest(number):
                self.assertEqual(self.call("queryInvoiceCheck", number_query(number, "OUTBOUND"))
                                 .text("invoiceCheckResult"), expected)
        self.assertEqual(self.call("queryInvoiceData", number_query("TWICE", "OUTBOUND")).error_code,
                         "MULTIPLE_QUERY_RESULT_FOUND")

        chain = []
        for page in (1, 2):
            answer = self.call("queryInvoiceChainDigest", [
                ("page", page), ("invoiceChainQuery", [("invoiceNumber", "CH-1"), ("invoiceDirection", "OUTBOUND")])])
            self.assertEqual(answer.text("invoiceChainDigestResult/availablePage"), "2")
            chain += answer.find("invoiceChainDigestResult/invoiceChainElement")
        read = lambda element, path: element.xpath("/".join(f"*[local-name()='{n}']" for n in path.split("/")))[0].text
        self.assertEqual([(read(e, "invoiceChainDigest/invoiceNumber"), read(e, "invoiceChainDigest/invoiceOperation"))
                          for e in chain], [("CH-1", "CREATE"), ("CH-1/1", "MODIFY"), ("CH-1/2", "STORNO")])
        # The modification adds line 2, as its line's modification reference says.
        self.assertEqual((read(chain[1], "invoiceReferenceData/modificationIndex"),
                          read(chain[1], "invoiceLines/newCreatedLines/lineNumberIntervalStart")), ("1", "2"))
        empty = self.call("queryInvoiceChainDigest", [
            ("page", 1), ("invoiceChainQuery", [("invoiceNumber", "NONE-1"), ("invoiceDirection", "OUTBOUND")])])
        self.assertEqual((empty.status, empty.text("invoiceChainDigestResult/availablePage")), (200, "0"))

    def test_status_with_its_original_and_of_an_unknown_transaction(self):
        invoice = sample_invoice("ST-1", TODAY.isoformat())
        transaction_id = self.report(("CREATE", invoice))
        answer = self.call("queryTransactionStatus", [("transactionId", transaction_id),
                                                      ("returnOriginalRequest", "true")])
        self.assertEqual(base64.b64decode(answer.text("processingResults/processingResult/originalRequest")), invoice)
        unknown = self.call("queryTransactionStatus", [("transactionId", "SBX0000000000000000")])
        self.assertEqual((unknown.status, unknown.text("result/funcCode"), unknown.find("processingResults")),
                         (200, "OK", []))

    def test_queries_are_checked_as_every_request(self):
        moment = utc_now()
        twice = self.client.request("queryTaxpayer", [("taxNumber", "12345678")], request_id="TWICE1234")
        cases = [
            ("signed with operations", self.client.request("queryTaxpayer", [("taxNumber", "12345678")],
                                                           operations=[("CREATE", "x")]),
             "INVALID_REQUEST_SIGNATURE"),
            ("two days old", self.client.request("queryTaxpayer", [("taxNumber", "12345678")],
                                                 moment=moment - datetime.timedelta(days=2)), "INVALID_TIMESTAMP"),
            ("first of a request ID", twice, None),
            ("its request ID again", twice, "REQUEST_ID_NOT_UNIQUE"),
        ]
        for name, body, error_code in cases:
            with self.subTest(name):
                answer = self.client.post("queryTaxpayer", body)
                self.assert_valid(answer)
                self.assertEqual(answer.error_code, error_code)


if __name__ == "__main__":
    unittest.main()
