"""Interface 3.0 against the sandbox's 3.0 mode: the same runs, files and
console as 1.1, on the v3 endpoints with 3.0's templates and signature."""

import base64
import datetime
import json
import os
import re
import shutil
import ssl
import subprocess
import unittest
import urllib.error
import urllib.request

from lxml import etree

from harness import ABNORMAL_END, RESULTS, SOURCE_DIR, SandboxTestCase
from sandbox.answers import FORMS
from sandbox.interfaces import V3_0

FULL_RUN = ["tokenExchange", "manageInvoice", "queryTransactionStatus"]
EARLIER = "[Response]\nTRANSACTIONID=earlier\n"


def stale_timestamp():
    moment = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(days=2)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.000Z")


def field(body, name):
    """The text of the first element with this local name, whatever its prefix."""
    match = re.search(rb"<(?:\w+:)?" + name.encode() + rb"(?: [^>]*)?>([^<]*)</", body)
    return match.group(1).decode() if match else None


class Interface30(SandboxTestCase):
    interface = "3.0"
    template_dir = "templates-3.0"

    def show_results(self):
        return subprocess.run([*RESULTS], cwd=self.workdir, capture_output=True, text=True)

    def assert_answers_valid(self):
        schema = self.sandbox.service.api_schema
        if schema is None:
            return
        for received in self.sandbox.received:
            answer = etree.fromstring(received.answer)
            self.assertTrue(schema.validate(answer), f"{received.endpoint}: {schema.error_log.last_error}")

    def test_full_run_and_status_only_run(self):
        # The service writes its answers in two forms; each run here meets one.
        for form in FORMS:
            with self.subTest(form):
                self.sandbox.service.answer_form = form
                self.sandbox.clear()
                self.full_run_and_status_only_run()
        self.sandbox.service.answer_form = "alternate"

    def full_run_and_status_only_run(self):
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        self.assertEqual(self.endpoints(), FULL_RUN)
        for request in self.sandbox.received:
            self.assert_request_accepted(request)
            self.assertEqual(field(request.body, "requestVersion"), "3.0")
            self.assertRegex(field(request.body, "requestId"), r"^D\d{17}_[A-Za-z0-9]{10}$")
            self.assertIn(b'cryptoType="SHA3-512"', request.body)
        self.assert_answers_valid()
        self.assertEqual(re.findall(rb"> POST (\S+)", outcome.stderr), [b"/invoiceService/v3/tokenExchange"])
        token = field(self.sandbox.received[0].answer, "encodedExchangeToken")
        self.assertEqual(outcome.stdout, (token + "\n").encode())

        results = self.results()
        transaction_id = field(self.sandbox.received[1].answer, "transactionId")
        self.assertEqual(results["TRANSACTIONID"], transaction_id)
        self.assertRegex(results["TOKENEXCHANGEKEY"], r"^SBX-[0-9a-f]{24}$")
        self.assertEqual(field(results["ToQueryInvoiceStatus"].encode(), "invoiceStatus"), "DONE")
        shown = self.show_results()
        self.assertEqual(shown.returncode, 0, shown.stdout)
        self.assertRegex(shown.stdout, r"Invoice submission +OK\n  transaction +" + transaction_id)
        self.assertRegex(shown.stdout, r"invoice #1 +DONE")

        self.sandbox.clear()
        status = self.run_report(transaction_id)
        self.assertEqual((status.exit_code, status.stdout, status.stderr), (0, b"", b""))
        self.assertEqual(self.endpoints(), ["queryTransactionStatus"])
        self.assert_request_accepted(self.sandbox.received[0])
        self.assertEqual(field(self.results()["ToQueryInvoiceStatus"].encode(), "invoiceStatus"), "DONE")

        # The service refuses a request ID it has seen: send the same request again.
        request = self.sandbox.received[0]
        context = ssl.create_default_context(cafile=self.sandbox.ca_file)
        repeat = urllib.request.Request(self.sandbox.url + "/invoiceService/v3/queryTransactionStatus",
                                        data=request.body, headers={"Content-Type": "application/xml"})
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(repeat, context=context, timeout=30)
        self.assertIn(b"REQUEST_ID_NOT_UNIQUE", refused.exception.read())

    def test_every_operation_is_signed_in_index_order(self):
        template = self.path("templates/manageInvoiceTemplate.xml")
        with open(template, encoding="utf-8") as source:
            text = source.read()
        one = re.search(r"\s*<invoiceOperation>\s*<index>1</index>.*?</invoiceData>\s*</invoiceOperation>\n", text,
                        re.S).group(0)
        two_operations = one.replace("CREATE", "MODIFY") + one.replace("<index>1</index>", "<index>2</index>")
        for name, operations, error_code in (("MODIFY then CREATE", two_operations, ""),
                                             ("indexes out of sequence", two_operations.replace(
                                                 "<index>1</index>", "<index>3</index>"), "INDEX_NOT_SEQUENTIAL")):
            with self.subTest(name):
                self.sandbox.clear()
                with open(template, "w", encoding="utf-8") as out:
                    out.write(text.replace(one, operations))
                self.assertEqual(self.run_report().exit_code, 0)
                submission = self.sandbox.received[1]
                self.assertEqual(submission.error_code, error_code, submission.answer)
                if not error_code:
                    self.assertIn(b"<invoiceOperation>MODIFY</invoiceOperation>", submission.body)
                    # Both indexes were taken; the one invoice twice in a request is then
                    # refused in the background, each index on its own.
                    status = self.results()["ToQueryInvoiceStatus"]
                    self.assertEqual(re.findall(r"<(?:ns2:)?invoiceStatus>(\w+)<", status), ["ABORTED"] * 2)
                    self.assertEqual(status.count("DUPLICATE_IN_REQUEST"), 2)

    def test_wrong_signing_key_is_refused(self):
        self.write("config.ini", self.sandbox.client_config().replace("XML_WriteKey=", "XML_WriteKey=x"))
        self.assertEqual(self.run_report().exit_code, 0)
        self.assertEqual([r.error_code for r in self.sandbox.received][:1], ["INVALID_REQUEST_SIGNATURE"])
        self.assertIn("INVALID_REQUEST_SIGNATURE", self.results()["TokenExchange"])
        self.assert_answers_valid()

    def test_a_predecessor_is_named_in_every_request(self):
        # The sandbox's user may act for 11335577 only.
        config = self.sandbox.client_config()
        for predecessor, refused_with in (("11335577", None), ("99999999", "INVALID_PREDECESSOR_TAX_NUMBER")):
            with self.subTest(predecessor):
                self.sandbox.clear()
                self.write("config.ini", config.replace("\n[SERVICE]", f"\nPREDECESSOR_TAXNUMBER={predecessor}\n[SERVICE]"))
                self.assertEqual(self.run_report().exit_code, 0)
                for request in self.sandbox.received:
                    self.assertEqual(field(request.body, "predecessorTaxNumber"), predecessor)
                if refused_with:
                    self.assertEqual([r.error_code for r in self.sandbox.received][:1], [refused_with])
                    self.assertIn(refused_with, self.results()["TokenExchange"])
                else:
                    self.assertEqual(self.endpoints(), FULL_RUN)
                    for request in self.sandbox.received:
                        self.assert_request_accepted(request)

    def test_invoice_breaking_the_data_schema_is_aborted(self):
        if self.sandbox.service.data_schema is None:
            self.skipTest("the service schema is absent: data schema checks skipped")
        with open(self.path("templates/1.xml"), encoding="utf-8") as source:
            invoice = source.read()
        self.write("templates/1.xml", invoice.replace("<currencyCode>HUF</currencyCode>", "<currencyCode>FORINT</currencyCode>"))
        # The local check would refuse it before sending: here the service's own answer is tested.
        self.write("config.ini", self.sandbox.client_config() + "VALIDATE=off\n")
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        self.assertEqual(field(self.results()["ToQueryInvoiceStatus"].encode(), "invoiceStatus"), "ABORTED")
        self.assert_answers_valid()
        shown = self.show_results()
        self.assertEqual(shown.returncode, 1)
        self.assertRegex(shown.stdout, r"invoice #1 +ABORTED\n    ERROR SCHEMA_VIOLATION: .*currencyCode")

    def test_sandbox_refuses_what_the_service_refuses(self):
        path = self.path("templates/TokenExchangeTemplate.xml")
        with open(path, encoding="utf-8") as source:
            text = source.read()
        for name, changed, error_code in (
                ("signature cryptoType", text.replace('cryptoType="SHA3-512"', 'cryptoType="SHA-512"'),
                 "INVALID_REQUEST_SIGNATURE_HASH_CRYPTO"),
                ("password hash cryptoType", text.replace('cryptoType="SHA-512"', 'cryptoType="SHA3-512"'),
                 "INVALID_PASSWORD_HASH_CRYPTO"),
                ("request version 1.1", text.replace("%REQUESTVERSION%", "1.1"), "INVALID_REQUEST_VERSION"),
                ("timestamp two days old", text.replace("%TIMESTAMP%", stale_timestamp()), "INVALID_TIMESTAMP")):
            with self.subTest(name):
                self.sandbox.clear()
                self.write("templates/TokenExchangeTemplate.xml", changed)
                self.assertEqual(self.run_report().exit_code, 0)
                self.assertEqual(self.sandbox.received[0].error_code, error_code)
                self.assertEqual(self.sandbox.received[0].status, 400)
                self.assert_answers_valid()

    def test_refused_configuration_and_templates_send_nothing(self):
        config = self.sandbox.client_config()
        cases = [
            ("bad INTERFACE value", config.replace("INTERFACE=3.0", "INTERFACE= 2.0 "), None,
             b'config.ini: [SERVICE] INTERFACE is "2.0"; it must be 1.1 or 3.0'),
            ("1.1 template with INTERFACE=3.0", config, "templates/manageInvoiceTemplate.xml",
             b"templates/manageInvoiceTemplate.xml is written for interface 1.x, but config.ini [SERVICE] INTERFACE is 3.0"),
            ("3.0 templates with INTERFACE absent", config.replace("INTERFACE=3.0\n", ""), None,
             b"templates/TokenExchangeTemplate.xml is written for interface 3.0, but config.ini [SERVICE] INTERFACE is 1.1"),
            ("a software ID the service refuses", config + "[SOFTWERE]\nSWID=HU12345678-00001\n", None,
             b'config.ini: [SOFTWERE] SWID is "HU12345678-00001"; it must be 18 characters of 0-9, A-Z and -'),
            ("an empty LOGIN", re.sub(r"(?m)^LOGIN=.*$", "LOGIN=", config), None,
             b"config.ini: [HEAD] LOGIN is empty; it must be the technical user's login"),
            ("a TAXNUMBER of 11 digits", re.sub(r"(?m)^TAXNUMBER=.*$", "TAXNUMBER=12345678-2-41", config), None,
             b'config.ini: [HEAD] TAXNUMBER is "12345678-2-41"; it must be the taxpayer\'s 8-digit tax number'),
        ]
        for name, config_text, old_template, message in cases:
            with self.subTest(name):
                self.sandbox.clear()
                self.write("config.ini", config_text)
                self.write("Output.ini", EARLIER)
                if old_template:
                    shutil.copy(os.path.join(SOURCE_DIR, old_template), self.path(old_template))
                outcome = self.run_report()
                self.assertEqual(outcome.exit_code, 3)
                self.assertEqual(outcome.stderr, b"invoice-report: " + message + b"; nothing was sent\n" + ABNORMAL_END)
                self.assertEqual(self.sandbox.received, [])
                with open(self.path("Output.ini")) as result_file:
                    self.assertEqual(result_file.read(), EARLIER)
                if old_template:
                    shutil.copy(os.path.join(SOURCE_DIR, "templates-3.0", os.path.basename(old_template)),
                                self.path(old_template))


class Interface30Limits(SandboxTestCase):
    """The service's size limits and the compressed invoice."""

    interface = "3.0"
    template_dir = "templates-3.0"

    def invoice_with_comment(self, size):
        """The sample invoice with comments that make it about `size` bytes larger."""
        with open(os.path.join(SOURCE_DIR, "templates-3.0", "1.xml"), encoding="utf-8") as source:
            invoice = source.read()
        piece = 1024 * 1024
        comments = "".join("<!-- " + "x" * (piece - 9) + " -->" for _ in range(size // piece))
        self.write("templates/1.xml", invoice.replace("?>", "?>\n" + comments, 1))

    def compress_in_template(self):
        path = self.path("templates/manageInvoiceTemplate.xml")
        with open(path, encoding="utf-8") as source:
            text = source.read()
        self.write("templates/manageInvoiceTemplate.xml",
                   text.replace("<compressedContent>false<", "<compressedContent>true<"))

    def test_compressed_submission_is_processed(self):
        self.compress_in_template()
        self.invoice_with_comment(9 * 1024 * 1024)  # too large to go uncompressed
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        submission = self.sandbox.received[1]
        self.assert_request_accepted(submission)
        self.assertLess(len(submission.body), 1024 * 1024)
        self.assertEqual(field(self.results()["ToQueryInvoiceStatus"].encode(), "invoiceStatus"), "DONE")
        self.assertEqual(field(self.results()["ToQueryInvoiceStatus"].encode(), "compressedContentIndicator"), "true")

        # Asked for the original (by the template), invoice-results shows it uncompressed.
        query = self.path("templates/queryTransactionStatus.xml")
        with open(query, encoding="utf-8") as source:
            text = source.read()
        self.write("templates/queryTransactionStatus.xml", text.replace("%RETURNORIGINAL%", "true"))
        self.assertEqual(self.run_report(self.results()["TRANSACTIONID"]).exit_code, 0)
        shown = subprocess.run([*RESULTS, "--xml"], cwd=self.workdir, capture_output=True, text=True)
        self.assertEqual(shown.returncode, 0, shown.stdout)
        self.assertRegex(shown.stdout, r"invoice #1 +DONE \(sent compressed\)")
        original = shown.stdout.split("== original request of invoice #1 ==\n", 1)[1]
        self.assertTrue(original.startswith('<?xml version="1.0" encoding="UTF-8"?>\n<!-- xxx'), original[:80])
        self.assertIn("</InvoiceData>", original)

    def test_over_the_service_limits_nothing_is_sent(self):
        template = "templates/manageInvoiceTemplate.xml"
        cases = [
            ("invoice over 15 MB", 16 * 1024 * 1024, True,
             rb"^invoice-report: templates/1\.xml: the invoice is 16 MB, over the service's limit of 15 MB for an "
             rb"invoice; nothing was sent\n"),
            ("submission over 10 MB, compression would fit it", 8 * 1024 * 1024, False,
             rb"^invoice-report: templates/1\.xml: the submission would be 11 MB, over the service's limit of "
             rb"10 MB for a request; compressed it would be [\d.]+ [KM]B: set <compressedContent>true</compressedContent> "
             rb"in templates/manageInvoiceTemplate\.xml; nothing was sent\n"),
        ]
        for name, size, compressed, message in cases:
            with self.subTest(name):
                self.sandbox.clear()
                shutil.copy(os.path.join(SOURCE_DIR, "templates-3.0", "manageInvoiceTemplate.xml"), self.path(template))
                if compressed:
                    self.compress_in_template()
                self.invoice_with_comment(size)
                self.write("Output.ini", EARLIER)
                outcome = self.run_report()
                self.assertEqual(outcome.exit_code, 3)
                self.assertRegex(outcome.stderr, message + re.escape(ABNORMAL_END) + b"$")
                self.assertEqual(self.sandbox.received, [])
                with open(self.path("Output.ini")) as result_file:
                    self.assertEqual(result_file.read(), EARLIER)

    def test_sandbox_refuses_a_body_over_10_mb(self):
        context = ssl.create_default_context(cafile=self.sandbox.ca_file)
        request = urllib.request.Request(self.sandbox.url + "/invoiceService/v3/tokenExchange",
                                         data=b"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + b" " * (10 * 1024 * 1024),
                                         headers={"Content-Type": "application/xml"})
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(request, context=context, timeout=60)
        self.assertEqual(refused.exception.code, 400)
        self.assertEqual(field(refused.exception.read(), "errorCode"), "INVALID_REQUEST")

    def test_wrong_exchange_key_stops_before_the_submission(self):
        self.write("config.ini", self.sandbox.client_config().replace("XML_ChangeKey=", "XML_ChangeKey=Wrong"))
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 3)
        self.assertRegex(outcome.stdout, rb"^[A-Za-z0-9+/=]+\n$")
        self.assertTrue(outcome.stderr.endswith(
            b"\ninvoice-report: the exchange token in the service's answer does not decrypt with config.ini [HEAD] "
            b"XML_ChangeKey, which is likely wrong; the answer is in Output.ini, and the invoice was not sent\n"
            + ABNORMAL_END), outcome.stderr[-400:])
        self.assertEqual(self.endpoints(), ["tokenExchange"])
        results = self.results()
        self.assertEqual(results["TokenExchange"], self.sandbox.received[0].answer.decode())
        self.assertEqual((results["ToManageInvoice"], results["TRANSACTIONID"], results["TOKENEXCHANGEKEY"]), ("", "", ""))


class Interface30WhileProcessing(SandboxTestCase):
    """The real service processes a submission after answering it."""

    interface = "3.0"
    template_dir = "templates-3.0"
    processing_delay = 60.0

    def test_status_right_after_the_submission_is_received(self):
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        self.assertEqual(field(self.results()["ToQueryInvoiceStatus"].encode(), "invoiceStatus"), "RECEIVED")
        shown = subprocess.run([*RESULTS], cwd=self.workdir, capture_output=True, text=True)
        self.assertEqual(shown.returncode, 4)  # still being processed: ask again later
        self.assertRegex(shown.stdout, r"invoice #1 +RECEIVED")


class Interface30WaitingForTheStatus(SandboxTestCase):
    """[SERVICE] STATUSWAIT: the full run asks again until the invoice is processed."""

    interface = "3.0"
    template_dir = "templates-3.0"
    processing_delay = 2.0

    def test_status_is_asked_again_until_done(self):
        self.write("config.ini", self.sandbox.client_config() + "STATUSWAIT=20\n")
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        statuses = [field(r.answer, "invoiceStatus") for r in self.sandbox.received if r.endpoint == "queryTransactionStatus"]
        # Right after the submission, after 1 s, after 2 s more.
        self.assertEqual(statuses, ["RECEIVED", "PROCESSING", "DONE"])
        self.assertEqual(field(self.results()["ToQueryInvoiceStatus"].encode(), "invoiceStatus"), "DONE")
        # A status-only run asks once.
        self.sandbox.clear()
        self.assertEqual(self.run_report(self.results()["TRANSACTIONID"]).exit_code, 0)
        self.assertEqual(self.endpoints(), ["queryTransactionStatus"])


if __name__ == "__main__":
    unittest.main()
