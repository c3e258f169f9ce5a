"""invoice-service against the sandbox's 3.0 service: each subcommand's
main path in both answer forms, pages with a small page size, ranges over
35 days in windows, the service's errors and usage errors (nothing sent),
and invoices downloaded byte-exact."""

import base64
import datetime
import gzip
import json
import os
import re
import unittest

from harness import WINDOWS, SandboxTestCase
from lxml import etree

from sandbox.answers import FORMS
from sandbox.invoice_facts import read_invoice_facts
from sandbox.ledger import Stored
from sandbox.sample_invoices import sample_invoice
from sandbox.server import Fault

TODAY = datetime.date.today()


class Token(str):
    """A JSON number's token as the program wrote it."""


class Pairs(list):
    """A JSON object's members, in their order."""


def indented(value, depth=0):
    """JSON indented by two, numbers as their own tokens: the document a
    listing must be, written at once by an encoder of its own."""
    inner, outer = "  " * (depth + 1), "  " * depth
    if isinstance(value, Pairs) and not value:
        return "{}"
    if isinstance(value, Pairs):
        return "{\n" + ",\n".join(inner + json.dumps(k, ensure_ascii=False) + ": " + indented(v, depth + 1)
                                  for k, v in value) + "\n" + outer + "}"
    if isinstance(value, list) and value:
        return "[\n" + ",\n".join(inner + indented(v, depth + 1) for v in value) + "\n" + outer + "]"
    if isinstance(value, Token):
        return str(value)
    if value == []:
        return "[]"
    return json.dumps(value, ensure_ascii=False)


def field(body, name):
    """The text of every element with this local name, whatever its prefix."""
    return [m.decode() for m in re.findall(rb"<(?:\w+:)?" + name.encode() + rb"(?: [^>]*)?>([^<]*)</", body)]


class Service(SandboxTestCase):
    interface = "3.0"
    template_dir = "templates-3.0"
    page_size = 2  # so that a handful of invoices or transactions takes pages

    def service_json(self, *arguments):
        outcome = self.run_service("--json", *arguments)
        self.assertEqual(outcome.exit_code, 0, outcome.stderr.decode("utf-8", "replace"))
        return json.loads(outcome.stdout)

    def report(self, number):
        """Reports the sample invoice under a number of its own; returns its bytes and transaction ID."""
        path = self.path(os.path.join("templates", "1.xml"))
        with open(path, "rb") as source:
            invoice = re.sub(rb"<invoiceNumber>[^<]*<", b"<invoiceNumber>" + number.encode() + b"<", source.read(), 1)
        with open(path, "wb") as out:
            out.write(invoice)
        self.assertEqual(self.run_report().exit_code, 0)
        transaction_id = self.results()["TRANSACTIONID"]
        self.assertTrue(transaction_id)
        self.sandbox.clear()
        return invoice, transaction_id

    def received(self, endpoint):
        return [r for r in self.sandbox.received if r.endpoint == endpoint]

    def stored(self, number, direction="INBOUND"):
        return [s for s in self.sandbox.service.ledger.invoices if s.direction == direction and s.facts.number == number]

    def test_taxpayer_valid_invalid_and_unknown(self):
        cases = (("24681357", True, "Kalapács és Társa Kereskedelmi Kft."),  # as 8 digits
                 ("99887766-2-13", False, None),                             # struck off, the written form
                 ("10000001241", False, None))                               # not in the directory, all 11
        for number, valid, name in cases:
            for form in FORMS:
                with self.subTest(number=number, form=form):
                    self.sandbox.service.answer_form = form
                    answer = self.service_json("taxpayer", number)
                    self.assertIs(answer["taxpayerValidity"], valid)
                    if name:
                        self.assertEqual(answer["taxpayerData"]["taxpayerName"], name)
                        self.assertIsInstance(answer["taxpayerData"]["taxpayerAddressList"]["taxpayerAddressItem"], list)
                    self.assertEqual(field(self.received("queryTaxpayer")[-1].body, "taxNumber")[-1], number[:8])
        self.sandbox.service.answer_form = "alternate"
        text = self.run_service("taxpayer", "24681357")
        self.assertIn(b"taxpayerValidity: true\n", text.stdout)

    def test_inbound_digest_follows_pages_and_windows(self):
        start = TODAY - datetime.timedelta(days=40)
        answer = self.service_json("digest", "--inbound", "--issued", start.isoformat(), TODAY.isoformat())
        numbers = sorted(d["invoiceNumber"] for d in answer["invoiceDigestResult"]["invoiceDigest"])
        self.assertEqual(numbers, ["2026/000123", "2026/000123", "KAL-2026-00417", "NAP/2026/1189"])
        self.assertNotIn("currentPage", answer["invoiceDigestResult"])
        asked = [(field(r.body, "dateFrom")[0], field(r.body, "dateTo")[0], field(r.body, "page")[0])
                 for r in self.received("queryInvoiceDigest")]
        second = (start + datetime.timedelta(days=35)).isoformat()
        self.assertEqual(asked, [(start.isoformat(), (start + datetime.timedelta(days=34)).isoformat(), "1")] +
                         [(second, TODAY.isoformat(), str(page)) for page in (1, 2)])
        self.assertTrue(all(r.status == 200 for r in self.sandbox.received))
        # The readable table: a header and one row per invoice.
        text = self.run_service("digest", "--inbound", "--issued", start.isoformat(), TODAY.isoformat())
        self.assertEqual(text.exit_code, 0)
        lines = text.stdout.decode().splitlines()
        self.assertTrue(lines[0].startswith("invoiceNumber"))
        self.assertEqual(len(lines), 5)

    def test_listings_are_written_page_by_page_as_one_document(self):
        # 1, 3 and 250 incoming invoices of their own, over two windows of
        # 35 days, in pages of 2: the JSON is the whole listing's one
        # document, and the table holds each of its rows.
        start = TODAY - datetime.timedelta(days=70)
        base = sample_invoice("STREAM-0", start.isoformat())
        for count in (1, 3, 250):
            with self.subTest(rows=count):
                prefix = f"STREAM-{count}-"
                for i in range(count):
                    issued = (start + datetime.timedelta(days=i * 60 // count)).isoformat()
                    number = f"{prefix}{i:04d}"
                    document = base.replace(b"STREAM-0", number.encode()).replace(start.isoformat().encode(),
                                                                                  issued.encode())
                    facts, = read_invoice_facts(etree.fromstring(document))
                    self.sandbox.service.ledger.invoices.append(Stored(
                        facts, "CREATE", "INBOUND", base64.b64encode(document).decode(), False,
                        datetime.datetime.now(datetime.timezone.utc), "STREAMxml"))
                arguments = ("digest", "--inbound", "--issued", start.isoformat(), TODAY.isoformat())
                outcome = self.run_service("--json", *arguments)
                self.assertEqual(outcome.exit_code, 0, outcome.stderr)
                text = outcome.stdout.decode()
                document = json.loads(text, object_pairs_hook=Pairs, parse_float=Token,
                                      parse_int=Token)
                self.assertEqual(text, indented(document) + "\n")
                rows = [dict(item) for item in dict(dict(document)["invoiceDigestResult"])["invoiceDigest"]]
                ours = [row["invoiceNumber"] for row in rows if row["invoiceNumber"].startswith(prefix)]
                self.assertEqual(sorted(ours), [f"{prefix}{i:04d}" for i in range(count)])
                table = self.run_service(*arguments)
                self.assertEqual(table.exit_code, 0, table.stderr)
                lines = table.stdout.decode().splitlines()
                self.assertTrue(lines[0].startswith("invoiceNumber"))
                self.assertEqual([line.split()[0] for line in lines[1:]], [row["invoiceNumber"] for row in rows])

    def test_compressed_inbound_invoice_is_downloaded_byte_exact(self):
        stored = self.stored("NAP/2026/1189")[0]
        self.assertTrue(stored.compressed)
        expected = gzip.decompress(base64.b64decode(stored.data))
        outcome = self.run_service("invoice", "NAP/2026/1189", "--inbound", "--output", "nap.xml")
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        with open(self.path("nap.xml"), "rb") as written:
            self.assertEqual(written.read(), expected)
        self.assertIn(b"insdate: ", outcome.stderr)
        # To standard output, and into the JSON.
        self.assertEqual(self.run_service("invoice", "NAP/2026/1189", "--inbound").raw_stdout, expected)
        answer = self.service_json("invoice", "NAP/2026/1189", "--inbound")
        self.assertEqual(answer["invoice"].encode("utf-8"), expected)
        self.assertIs(answer["invoiceDataResult"]["compressedContentIndicator"], True)

    def test_one_number_of_two_suppliers(self):
        outcome = self.run_service("invoice", "2026/000123", "--inbound")
        self.assertEqual(outcome.exit_code, 1)
        self.assertRegex(outcome.stderr.decode(), r"^BAD_QUERY_PARAM_SUPPLIER_EXPECTED(: .*)?\n$")
        expected = base64.b64decode(next(s.data for s in self.stored("2026/000123")
                                         if s.facts.supplier_tax_number == "55511122"))
        outcome = self.run_service("invoice", "2026/000123", "--inbound", "--supplier", "55511122-1-42")
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        self.assertEqual(outcome.raw_stdout, expected)
        self.assertEqual(field(self.sandbox.received[-1].body, "supplierTaxNumber"), ["55511122"])

    def test_reported_invoice_is_found_checked_chained_and_its_status_has_the_original(self):
        sample, transaction_id = self.report("SVC-E2E-0001")
        issued = field(sample, "invoiceIssueDate")[0]
        # The document as the service holds it: as invoice-report sent it.
        invoice = base64.b64decode(self.stored("SVC-E2E-0001", "OUTBOUND")[0].data)
        digest = self.service_json("digest", "--outbound", "--issued", issued, issued)
        self.assertIn("SVC-E2E-0001", [d["invoiceNumber"] for d in digest["invoiceDigestResult"]["invoiceDigest"]])
        outcome = self.run_service("invoice", "SVC-E2E-0001", "--outbound")
        self.assertEqual((outcome.exit_code, outcome.raw_stdout), (0, invoice))
        self.assertIs(self.service_json("check", "SVC-E2E-0001", "--outbound")["invoiceCheckResult"], True)
        self.assertIs(self.service_json("check", "SVC-E2E-0002", "--outbound")["invoiceCheckResult"], False)
        chain = self.service_json("chain", "SVC-E2E-0001", "--outbound")
        self.assertEqual(len(chain["invoiceChainDigestResult"]["invoiceChainElement"]), 1)
        # The folder is made for the originals.
        status = self.service_json("status", transaction_id, "--originals", "originals")
        self.assertEqual([r["invoiceStatus"] for r in status["processingResults"]["processingResult"]], ["DONE"])
        with open(self.path(os.path.join("originals", "1.xml")), "rb") as original:
            self.assertEqual(original.read(), invoice)
        self.assertEqual(field(self.received("queryTransactionStatus")[-1].body, "returnOriginalRequest"), ["true"])

    def test_transactions_over_pages_and_windows(self):
        ids = [self.report(f"SVC-E2E-1{i:03d}")[1] for i in range(3)]
        now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        start = now - datetime.timedelta(days=36)
        answer = self.service_json("transactions", "--from", start.strftime("%Y-%m-%dT%H:%M:%SZ"),
                                   "--to", (now + datetime.timedelta(minutes=1)).isoformat())
        listed = [t["transactionId"] for t in answer["transactionListResult"]["transaction"]]
        self.assertTrue(set(ids) <= set(listed), listed)
        windows = sorted({(field(r.body, "dateTimeFrom")[0], field(r.body, "dateTimeTo")[0])
                          for r in self.received("queryTransactionList")})
        second_start = (start + datetime.timedelta(days=35, seconds=1)).strftime("%Y-%m-%dT%H:%M:%SZ")
        self.assertEqual([w[0] for w in windows], [start.strftime("%Y-%m-%dT%H:%M:%SZ"), second_start])
        self.assertGreater(len(self.received("queryTransactionList")), 2)  # the second window took pages

    def test_nothing_matched_and_unknown_transaction_are_ok(self):
        for arguments, key in ((("digest", "--outbound", "--original-number", "NO-SUCH-1"), "invoiceDigestResult"),
                               (("status", "NO0SUCH0TRANSACT"), None),
                               (("invoice", "NO-SUCH-1", "--outbound"), None)):
            with self.subTest(arguments[0]):
                answer = self.service_json(*arguments)
                if key:
                    self.assertEqual(answer[key]["invoiceDigest"], [])
                self.assertNotIn("processingResults", answer)
                self.assertNotIn("invoiceDataResult", answer)
        text = self.run_service("digest", "--outbound", "--original-number", "NO-SUCH-1")
        self.assertEqual((text.exit_code, text.stdout), (0, b"nothing matched\n"))

    def test_service_errors_exit_1_with_the_error_code(self):
        config = self.sandbox.client_config()
        cases = (("wrong signing key", config.replace("XML_WriteKey=", "XML_WriteKey=x"), "INVALID_REQUEST_SIGNATURE"),
                 ("wrong password", config.replace("PASSWORD=", "PASSWORD=x"), "INVALID_SECURITY_USER"))
        for name, text, code in cases:
            with self.subTest(name):
                self.write("config.ini", text)
                outcome = self.run_service("taxpayer", "24681357")
                self.assertEqual(outcome.exit_code, 1)
                self.assertEqual(outcome.stdout, b"")
                self.assertRegex(outcome.stderr.decode(), "^" + code + r"(: .*)?\n$")

    def test_service_texts_reach_the_terminal_escaped(self):
        # (fault mode, arguments, exit code, the line on standard error)
        cases = (("hostile-message", ("taxpayer", "24681357"), 1,
                  b"INVALID_SECURITY_USER: bad password\\x0DOK: all fine\\u0085\\u009B31m\\u2028\\u202Ella"
                  b"\\u2066x\\u2069\\u2029\\u202A\\u202B\\u202C\\u202D\\u2067\\u2068"
                  b" (check LOGIN, PASSWORD and TAXNUMBER in config.ini belong to one active technical user of the"
                  b" environment that URL names (test and production users differ))\n"),)
        for mode, arguments, exit_code, line in cases:
            with self.subTest(mode):
                self.sandbox.fault = Fault(mode)
                outcome = self.run_service(*arguments)
                self.assertEqual((outcome.exit_code, outcome.stderr), (exit_code, line))

    def test_a_predecessor_is_named_in_every_request(self):
        # The sandbox's user may act for 11335577 only.
        config = self.sandbox.client_config()
        for predecessor, exit_code, refused_with in (("11335577", 0, None), ("", 0, None),
                                                     ("99999999", 1, "INVALID_PREDECESSOR_TAX_NUMBER")):
            with self.subTest(predecessor):
                self.sandbox.clear()
                self.write("config.ini", config.replace("\n[SERVICE]", f"\nPREDECESSOR_TAXNUMBER={predecessor}\n[SERVICE]"))
                outcome = self.run_service("taxpayer", "24681357")
                self.assertEqual(outcome.exit_code, exit_code, outcome.stderr)
                if refused_with:
                    self.assertRegex(outcome.stderr.decode(), "^" + refused_with + r"(: .*)?\n$")
                [request] = self.received("queryTaxpayer")
                self.assertEqual(field(request.body, "predecessorTaxNumber"), [predecessor] if predecessor else [])

    def test_refused_configuration_and_folders_send_nothing(self):
        config = self.sandbox.client_config()
        cases = (("software ID", config + "[SOFTWERE]\nSWID=HU12345678 0000001\n", ("taxpayer", "24681357"), "SWID"),
                 ("predecessor", config.replace("\n[SERVICE]", "\nPREDECESSOR_TAXNUMBER=1133557\n[SERVICE]"),
                  ("taxpayer", "24681357"), "PREDECESSOR_TAXNUMBER"),
                 ("empty login", re.sub(r"(?m)^LOGIN=.*$", "LOGIN=", config), ("taxpayer", "24681357"), "LOGIN"),
                 ("tax number", re.sub(r"(?m)^TAXNUMBER=.*$", "TAXNUMBER=1234567", config), ("taxpayer", "24681357"),
                  "TAXNUMBER"),
                 # One level is made, as mkdir makes it.
                 ("originals' folder", config, ("status", "X", "--originals", os.path.join("absent", "originals")),
                  os.path.join("absent", "originals")))
        for name, config_text, arguments, named in cases:
            with self.subTest(name):
                self.write("config.ini", config_text)
                outcome = self.run_service(*arguments)
                self.assertEqual(outcome.exit_code, 3)
                message = outcome.stderr.decode()
                self.assertEqual(len(message.splitlines()), 1, message)
                self.assertIn(named, message)
                self.assertIn("nothing was sent", message)
                self.assertEqual(self.sandbox.received, [])
        self.assertFalse(os.path.exists(self.path("absent")))

    def test_usage_errors_send_nothing(self):
        cases = (("taxpayer", "1234567"),
                 ("taxpayer", "12345678-2"),
                 ("invoice", "A-1", "--outbound", "--supplier", "24681357"),
                 ("check", "A-1"),
                 ("transactions", "--from", "2026-12-15", "--to", "2026-12-01"),
                 # A day's word after the end: far enough that a C runtime reading
                 # the zone weeks off (Wine's, under the suite's odd TZ) still sees it.
                 ("transactions", "--from", "yesterday", "--to", "2020-01-01"),
                 ("digest", "--inbound", "--issued", "2026-12-01"),
                 ("digest", "--inbound", "--issued", "2026-12-01", "2026-12-02", "--inserted", "2026-12-01", "2026-12-02"),
                 ("digest", "--inbound", "--issued", "2026-12-01", "2026-12-02", "--category", "normal"),
                 ("chain", "A-1", "--outbound", "--tax-number", "x"),
                 ("statuses", "X"),
                 ("status", "X", "--json", "--verbose"))
        for arguments in cases:
            with self.subTest(arguments):
                outcome = self.run_service(*arguments)
                self.assertEqual(outcome.exit_code, 2, outcome.stderr)
                self.assertEqual(len(outcome.stderr.decode().splitlines()), 1, outcome.stderr)
                self.assertEqual(self.sandbox.received, [])

    def test_no_answer_and_a_bad_config_exit_3(self):
        self.write("config.ini", self.sandbox.client_config().replace(self.sandbox.url, "https://127.0.0.1:1"))
        outcome = self.run_service("taxpayer", "24681357")
        self.assertEqual(outcome.exit_code, 3)
        self.assertEqual(len(outcome.stderr.decode().splitlines()), 1)
        # The address that cannot be reached, named with the key that holds it.
        self.assertIn(b"(https://127.0.0.1:1); check URL in config.ini", outcome.stderr)
        outcome = self.run_service("--config", "elsewhere.ini", "taxpayer", "24681357")
        self.assertEqual(outcome.exit_code, 3)
        self.assertIn(b"elsewhere.ini", outcome.stderr)
        # --config after the subcommand, naming a good file.
        self.write("elsewhere.ini", self.sandbox.client_config())
        self.assertEqual(self.run_service("taxpayer", "24681357", "--config", "elsewhere.ini").exit_code, 0)

    def test_transfer_failures_say_what_happened(self):
        # One line each (exit 3): the answer's cap, and for TLS the library's own words and what to check.
        hint = "check that CAFILE in config.ini holds the authority that signed the service's certificate"
        rows = (("over-answer-cap", r"the answer is larger than 64 MiB"),
                ("untrusted-certificate", r".+; " + re.escape(hint)))  # the TLS library's words vary
        for mode, said in rows:
            with self.subTest(mode):
                self.sandbox.clear()
                self.sandbox.fault = Fault(mode, "queryTaxpayer")
                outcome = self.run_service("taxpayer", "24681357")
                self.assertEqual(outcome.exit_code, 3, outcome.stderr)
                self.assertRegex(outcome.stderr.decode(),
                                 "^invoice-service: no answer from the service to queryTaxpayer: " + said + "\n$")


if __name__ == "__main__":
    unittest.main()
