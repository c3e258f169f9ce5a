"""invoice-service submit, annul and find against the sandbox, in each of
the service's two answer forms: batches, compression, the annulment and its
approval, and the lost answer followed by the search."""

import datetime
import itertools
import json
import os
import re
import time
import unittest

from harness import SOURCE_DIR, WINDOWS, SandboxTestCase

from sandbox.server import Fault  # noqa: E402

with open(os.path.join(SOURCE_DIR, "templates-3.0", "1.xml"), encoding="utf-8") as sample:
    SAMPLE_INVOICE = sample.read()
LINE = re.search(r"\s*<line>.*?</line>", SAMPLE_INVOICE, re.S).group(0)

# Invoice numbers never used before in the sandbox's life.
_numbers = itertools.count(1)


def invoice(number, lines=1):
    """The shipped sample invoice with its own number and, for size, as many
    copies of its line as asked."""
    text = SAMPLE_INVOICE.replace("SBX-2026-000001", number)
    if lines > 1:
        copies = "".join(LINE.replace("<lineNumber>1<", f"<lineNumber>{n}<") for n in range(2, lines + 1))
        text = text.replace(LINE, LINE + copies, 1)
    return text


class Reporting(SandboxTestCase):
    interface = "3.0"
    template_dir = "templates-3.0"
    answer_form = None  # each subclass pins one of the service's two forms

    def setUp(self):
        super().setUp()
        self.sandbox.service.answer_form = self.answer_form

    def new_number(self):
        return f"E2E-{self.answer_form[:3].upper()}-{next(_numbers):05d}"

    def invoice_files(self, count, **kwargs):
        """(file name, invoice number) of `count` new invoices written to the working directory."""
        files = []
        for _ in range(count):
            number = self.new_number()
            name = f"{number}.xml"
            self.write(name, invoice(number, **kwargs))
            files.append((name, number))
        return files

    def run_json(self, *arguments):
        outcome = self.run_service("--json", *arguments)
        return outcome, json.loads(outcome.stdout) if outcome.stdout.strip() else None

    def transactions(self):
        return {t.transaction_id: t for t in self.sandbox.service.transactions()}

    def count(self, endpoint):
        return self.endpoints().count(endpoint)

    def submitted(self, count=1):
        """Invoices reported and processed (DONE): their numbers."""
        files = self.invoice_files(count)
        outcome = self.run_service("submit", *[name for name, _ in files], "--wait", "30")
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        return [number for _, number in files]

    # --- submit -------------------------------------------------------------

    def test_batch_of_three_with_mixed_operations_waited_for(self):
        (a, _), (b, _), (c, _) = self.invoice_files(3)
        # c is a new invoice sent as STORNO, which the service's rules refuse: not checked here.
        outcome, document = self.run_json("submit", "--no-validate", a, b, "--operation", "storno", c, "--wait", "30")
        self.assertEqual(self.endpoints()[:2], ["tokenExchange", "manageInvoice"])
        for received in self.sandbox.received:
            self.assert_request_accepted(received)
        [sent] = document["transactions"]
        taken = self.transactions()[sent["transactionId"]]
        self.assertEqual([item.operation for item in taken.items], ["CREATE", "CREATE", "STORNO"])
        self.assertFalse(taken.compressed)
        self.assertEqual([(i["index"], i["file"], i["operation"]) for i in sent["invoices"]],
                         [(1, a, "CREATE"), (2, b, "CREATE"), (3, c, "STORNO")])
        self.assertEqual([i["invoiceStatus"] for i in sent["invoices"]], [item.status for item in taken.items])
        self.assertEqual(outcome.exit_code, 0 if all(item.status == "DONE" for item in taken.items) else 1)

        # The text form names the transaction, the indexes and the files.
        (d, _), = self.invoice_files(1)
        text = self.run_service("submit", d)
        self.assertEqual(text.exit_code, 0, text.stderr)
        self.assertRegex(text.stdout.decode(), r"transaction \w+: 1 invoice\n.*\n1\s+CREATE\s+" + re.escape(d))

    def test_a_directory_stands_for_its_xml_files_in_name_order(self):
        os.mkdir(self.path("day"))
        # Byte order of the UTF-8 names: capitals before small letters, "é" after both.
        names = ["b.xml", "C.xml", "a.xml", "\u00e9.xml"]
        numbers = {}
        for name in names:
            numbers[name] = self.new_number()
            self.write(os.path.join("day", name), invoice(numbers[name]))
        self.write(os.path.join("day", "notes.txt"), "not an invoice")
        os.mkdir(self.path(os.path.join("day", "sub.xml")))  # a directory is no file, whatever its name
        os.mkdir(self.path(os.path.join("day", "nested")))
        self.write(os.path.join("day", "nested", "deeper.xml"), invoice(self.new_number()))
        if not WINDOWS:
            self.write(os.path.join("day", ".hidden.xml"), invoice(self.new_number()))  # not the shell's day/*.xml
        (first, first_number), = self.invoice_files(1)
        outcome, document = self.run_json("submit", "--no-validate", first, "--operation", "storno", "day")
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        [sent] = document["transactions"]
        in_order = ["C.xml", "a.xml", "b.xml", "\u00e9.xml"]
        joined = "day\\" if WINDOWS else "day/"
        self.assertEqual([(i["file"], i["invoiceNumber"], i["operation"]) for i in sent["invoices"]],
                         [(first, first_number, "CREATE")] +
                         [(joined + name, numbers[name], "STORNO") for name in in_order])
        self.assertEqual([item.number for item in self.transactions()[sent["transactionId"]].items],
                         [first_number] + [numbers[name] for name in in_order])

        # A directory without any *.xml file: refused, naming it, before anything is sent.
        os.mkdir(self.path("empty"))
        self.write(os.path.join("empty", "notes.txt"), "not an invoice")
        self.sandbox.clear()
        outcome = self.run_service("submit", first, "empty")
        self.assertEqual((outcome.exit_code, outcome.stderr),
                         (2, b'invoice-service: submit: the directory "empty" holds no *.xml file\n'))
        self.assertEqual(self.sandbox.received, [])

    def test_wildcards_are_expanded_by_the_shell_or_on_windows_by_the_program(self):
        (a, a_number), (b, b_number) = self.invoice_files(2)
        prefix = a[:a.index("-0")]  # E2E-API or E2E-COM, which the files of this case share
        if not WINDOWS:
            # The shell has expanded what it would: a name that holds "*" is a file of its own.
            literal = self.new_number()
            self.write(prefix + "-*.xml", invoice(literal))
            outcome, document = self.run_json("submit", prefix + "-*.xml")
            self.assertEqual(outcome.exit_code, 0, outcome.stderr)
            self.assertEqual([i["invoiceNumber"] for i in document["transactions"][0]["invoices"]], [literal])
            return
        # Letters of either case alike, "?" one character each.
        outcome, document = self.run_json("submit", prefix.lower() + "-0????.XML")
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        self.assertEqual([(i["file"], i["invoiceNumber"]) for i in document["transactions"][0]["invoices"]],
                         sorted([(a, a_number), (b, b_number)]))
        for command in ("submit", "validate"):
            with self.subTest(command):
                self.sandbox.clear()
                outcome = self.run_service(command, a, "nothing-*.xml")
                self.assertEqual((outcome.exit_code, outcome.stderr),
                                 (2, f'invoice-service: {command}: "nothing-*.xml" matches no file\n'.encode()))
                self.assertEqual(self.sandbox.received, [])

    def test_a_token_that_is_not_printable_ascii_of_1_to_50_sends_nothing_more(self):
        # What the token decrypts to, and whether the submission goes out.
        cases = (("S" * 50, True), ("S" * 51, False), ("SBX-\u00e9\u00e1", False), ("SBX-\x07bell", False))
        self.addCleanup(setattr, self.sandbox.service, "issued_token", None)
        for token, sent in cases:
            with self.subTest(repr(token)):
                self.sandbox.clear()
                self.sandbox.service.issued_token = token
                (name, _), = self.invoice_files(1)
                outcome = self.run_service("submit", name)
                if sent:
                    self.assertEqual(outcome.exit_code, 0, outcome.stderr)
                    self.assertEqual(self.endpoints()[:2], ["tokenExchange", "manageInvoice"])
                    continue
                self.assertEqual(outcome.exit_code, 3, outcome.stderr)
                self.assertTrue(outcome.stderr.startswith(b"invoice-service: the exchange token does not decrypt with "
                                                          b"config.ini [HEAD] XML_ChangeKey, which is likely wrong\n"), outcome.stderr)
                self.assertEqual(self.endpoints(), ["tokenExchange"])

    def test_101_files_go_as_100_and_1_each_with_its_own_token(self):
        files = self.invoice_files(101)
        outcome, document = self.run_json("submit", *[name for name, _ in files])
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        self.assertEqual(self.endpoints(), ["tokenExchange", "manageInvoice"] * 2)
        tokens = [re.search(rb"<exchangeToken>([^<]*)<", r.body).group(1)
                  for r in self.sandbox.received if r.endpoint == "manageInvoice"]
        self.assertNotEqual(tokens[0], tokens[1])
        sent = document["transactions"]
        self.assertEqual([len(t["invoices"]) for t in sent], [100, 1])
        self.assertEqual(sent[1]["invoices"][0],
                         {"index": 1, "file": files[100][0], "invoiceNumber": files[100][1], "operation": "CREATE"})
        taken = self.transactions()
        self.assertEqual([item.number for item in taken[sent[0]["transactionId"]].items],
                         [number for _, number in files[:100]])

    def test_the_next_batchs_connection_is_opened_while_an_answer_is_awaited(self):
        # The sandbox answers the first submission only once another connection is open (or
        # after 10 s): the second batch goes over that one, the first request on it. One held
        # idle longer than 10 s is not used: the second batch goes on a new one.
        for slow_answer, opened_ahead in ((0, True), (11, False)):
            with self.subTest(slow_answer=slow_answer):
                self.sandbox.clear()
                files = self.invoice_files(101)

                def hold(received):
                    if received.endpoint == "manageInvoice":
                        self.sandbox.on_request = None
                        if slow_answer:
                            time.sleep(slow_answer)
                        else:
                            self.sandbox.await_connection_besides({r.peer for r in self.sandbox.received})

                self.sandbox.on_request = hold
                outcome = self.run_service("submit", *[name for name, _ in files])
                self.assertEqual(outcome.exit_code, 0, outcome.stderr)
                first, second = [r for r in self.sandbox.received if r.endpoint == "manageInvoice"]
                self.assertNotEqual(second.peer, first.peer)
                events = self.sandbox.events
                self.assertEqual(events.index(("accepted", second.peer)) < events.index(("answered", first.peer)),
                                 opened_ahead)
                on_its_connection = [r.endpoint for r in self.sandbox.received if r.peer == second.peer]
                self.assertEqual(on_its_connection[0], "manageInvoice")

    def test_a_bad_file_is_refused_before_anything_is_sent(self):
        (good, _), = self.invoice_files(1)
        self.write("old.xml", '<InvoiceData xmlns="http://schemas.nav.gov.hu/OSA/1.0/data"/>')
        self.write("broken.xml", "<InvoiceData")
        for bad, said in (("old.xml", "old.xml: not an invoice of interface 3.0"),
                          ("broken.xml", "broken.xml: not well-formed XML"),
                          ("missing.xml", "missing.xml: no such file")):
            with self.subTest(bad):
                outcome = self.run_service("submit", good, bad)
                self.assertEqual(outcome.exit_code, 2, outcome.stderr)
                self.assertIn(said, outcome.stderr.decode())
                self.assertEqual(len(outcome.stderr.decode().strip().splitlines()), 1)
                self.assertEqual(self.sandbox.received, [])

    def test_each_index_has_its_own_result(self):
        (a, number), (b, _) = self.invoice_files(2)
        self.write("twice.xml", invoice(number))
        outcome, document = self.run_json("submit", a, b, "twice.xml", "--wait", "30")
        self.assertEqual(outcome.exit_code, 1, outcome.stderr)
        self.assertIsNotNone(document, outcome.stderr)
        invoices = document["transactions"][0]["invoices"]
        self.assertEqual([i["invoiceStatus"] for i in invoices],
                         [item.status for item in self.transactions()[document["transactions"][0]["transactionId"]].items])
        self.assertEqual(invoices[1]["invoiceStatus"], "DONE")
        self.assertEqual(invoices[2]["invoiceStatus"], "ABORTED")
        self.assertIn("DUPLICATE_IN_REQUEST", [m["validationErrorCode"] for m in invoices[2]["messages"]])

    def test_every_line_of_a_file_names_its_invoice_number(self):
        (a, a_number), (b, b_number) = self.invoice_files(2)
        outcome = self.run_service("submit", a, b, "--wait", "30")
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        said = outcome.stdout.decode()
        self.assertRegex(said, r"\bindex\s+operation\s+file\s+invoiceNumber\n")
        self.assertRegex(said, r"\n1\s+CREATE\s+" + re.escape(a) + r"\s+" + re.escape(a_number) + r"\n")
        self.assertRegex(said, r"\n2\s+CREATE\s+" + re.escape(b) + r"\s+" + re.escape(b_number) + r"\n")
        self.assertIn(f"\n  2  DONE  {b}  {b_number}\n", said)

        # 101 files: the first request refused by the service, the second never sent.
        files = self.invoice_files(101)
        self.sandbox.clear()
        self.sandbox.fault = Fault("http-500", "manageInvoice")
        outcome = self.run_service("submit", *[name for name, _ in files])
        self.assertEqual(outcome.exit_code, 1, outcome.stderr)
        said = outcome.stderr.decode()
        refused, not_sent = said.split("invoice-service: not sent")
        self.assertIn("refused by the service, which took none of them:\n", refused)
        for name, number in files[:100]:
            self.assertIn(f"\n  {name}  {number}\n", refused)
        self.assertTrue(not_sent.endswith(f"\n  {files[100][0]}  {files[100][1]}\n"), not_sent)

    def test_a_wait_that_ends_before_the_service_has_processed_exits_4_and_names_the_status_command(self):
        [reported] = self.submitted()
        self.sandbox.service.processing_delay = 60.0
        self.addCleanup(setattr, self.sandbox.service, "processing_delay", 0.0)
        (a, a_number), = self.invoice_files(1)
        outcome = self.run_service("submit", a, "--wait", "1")
        self.assertEqual(outcome.exit_code, 4, outcome.stderr)
        transaction_id = re.match(r"transaction (\w+): 1 invoice\n", outcome.stdout.decode()).group(1)
        self.assertIn(f"\n  1  RECEIVED  {a}  {a_number}\n", outcome.stdout.decode())
        self.assertEqual(outcome.stderr.decode(),
                         f"invoice-service: transaction {transaction_id} is not processed to the end yet; "
                         f"run later: invoice-service status {transaction_id}\n")
        (b, _), = self.invoice_files(1)
        outcome, document = self.run_json("submit", b, "--wait", "0")
        self.assertEqual(outcome.exit_code, 4, outcome.stderr)
        self.assertEqual(document["transactions"][0]["invoices"][0]["invoiceStatus"], "RECEIVED")
        self.assertEqual(document["error"]["exitCode"], 4)
        self.assertIn(b"run later: invoice-service status " + document["transactions"][0]["transactionId"].encode(),
                      outcome.stderr)
        # An annulment's wait ends the same way.
        outcome, document = self.run_json("annul", "--code", "ERRATIC_DATA", "--reason", "wrong", reported, "--wait", "1")
        self.assertEqual(outcome.exit_code, 4, outcome.stderr)
        self.assertEqual(document["annulments"][0]["invoiceStatus"], "RECEIVED")
        self.assertIn(b"run later: invoice-service status " + document["transactionId"].encode(), outcome.stderr)

    def test_a_batch_over_the_body_limit_goes_compressed_at_level_1(self):
        # 8 MB of invoice: over 10 MB as Base64, far under once gzipped.
        number = self.new_number()
        self.write("large.xml", invoice(number, lines=12000))
        (small, _), = self.invoice_files(1)
        outcome, document = self.run_json("submit", "large.xml", small, "--wait", "60")
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        [request] = [r for r in self.sandbox.received if r.endpoint == "manageInvoice"]
        self.assertLess(len(request.body), 10 * 1024 * 1024)
        self.assertIn(b"<compressedContent>true</compressedContent>", request.body)
        taken = self.transactions()[document["transactions"][0]["transactionId"]]
        self.assertTrue(taken.compressed)
        # Every invoice of the request gzipped at level 1: the sandbox notes
        # the header's XFL byte (4 for level 1, 0 for zlib's default level).
        self.assertEqual([item.gzip_xfl for item in taken.items], [4, 4])
        self.assertEqual([item.number for item in taken.items], [number, small[:-4]])

    # --- annul --------------------------------------------------------------

    def annul(self, *numbers, wait=True):
        arguments = ["annul", "--code", "ERRATIC_DATA", "--reason", "Hibás vevőadatok", *numbers]
        return self.run_json(*arguments, *(["--wait", "30"] if wait else []))

    def status_json(self, transaction_id):
        outcome, document = self.run_json("status", transaction_id)
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        return document

    def test_annulment_approved_or_rejected(self):
        for approve, verification in ((True, "VERIFICATION_DONE"), (False, "VERIFICATION_REJECTED")):
            with self.subTest(verification):
                [number] = self.submitted()
                self.sandbox.clear()
                outcome, document = self.annul(number)
                self.assertEqual(outcome.exit_code, 0, outcome.stderr)
                self.assertEqual(self.endpoints()[:2], ["tokenExchange", "manageAnnulment"])
                for received in self.sandbox.received:
                    self.assert_request_accepted(received)
                self.assertEqual(document["annulments"],
                                 [{"index": 1, "annulmentReference": number, "annulmentCode": "ERRATIC_DATA",
                                   "invoiceStatus": "DONE", "messages": []}])
                self.assertEqual(document["annulmentVerificationStatus"], "VERIFICATION_PENDING")
                transaction_id = document["transactionId"]
                self.sandbox.service.decide_annulment(transaction_id, approve)
                shown = json.dumps(self.status_json(transaction_id))
                self.assertIn(verification, shown)

        # The text form says that the taxpayer must approve it.
        [number] = self.submitted()
        outcome = self.run_service("annul", "--code", "ERRATIC_DATA", "--reason", "wrong", number)
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        self.assertIn("only once the taxpayer approves it on the service's web interface", outcome.stdout.decode())

    def test_a_reference_with_a_trailing_blank_is_refused_before_sending(self):
        [number] = self.submitted()
        self.sandbox.clear()
        outcome, _ = self.annul(number + " ")
        self.assertEqual(outcome.exit_code, 2)
        self.assertIn("ends with a blank", outcome.stderr.decode())
        self.assertEqual(self.sandbox.received, [])
        # A number the user never reported is the service's to refuse.
        outcome, document = self.annul("NEVER-REPORTED-1")
        self.assertEqual(outcome.exit_code, 1, outcome.stderr)
        self.assertEqual(document["annulments"][0]["invoiceStatus"], "ABORTED")
        self.assertEqual(document["annulments"][0]["messages"][0]["validationErrorCode"], "INVALID_ANNULMENT_REFERENCE")

    def test_annulment_in_progress(self):
        [number] = self.submitted()
        first, _ = self.annul(number)
        self.assertEqual(first.exit_code, 0, first.stderr)
        # The journal holds the first as taken: the second goes to the service only with --again.
        second, document = self.annul(number, "--again")
        self.assertEqual(second.exit_code, 1, second.stderr)
        self.assertEqual(document["annulments"][0]["messages"][0]["validationErrorCode"], "ANNULMENT_IN_PROGRESS")
        self.assertIn("ANNULMENT_IN_PROGRESS", self.run_service("annul", "--again", "--code", "ERRATIC_DATA", "--reason",
                                                                "x", number, "--wait", "30").stdout.decode())

    # --- lost answers and find ----------------------------------------------

    def test_lost_submission_answer_stops_and_find_finds_it(self):
        files = self.invoice_files(101)
        self.sandbox.fault = Fault("close", "manageInvoice")
        outcome, document = self.run_json("submit", *[name for name, _ in files])
        self.assertEqual(outcome.exit_code, 4, outcome.stderr)
        self.assertEqual(self.count("manageInvoice"), 1, "received once; the second batch was not sent")
        said = outcome.stderr.decode()
        for name, number in files[:100]:
            self.assertIn(name, said)
        self.assertIn("invoice-service find " + files[0][1], said)
        self.assertEqual([i["file"] for i in document["outcomeUnknown"]], [name for name, _ in files[:100]])
        self.assertEqual([i["invoiceNumber"] for i in document["outcomeUnknown"]], [number for _, number in files[:100]])
        self.assertEqual(document["notSent"],
                         [{"file": files[100][0], "invoiceNumber": files[100][1], "operation": "CREATE"}])
        self.assertEqual(document["transactions"], [])

        # The service took it: find tells which transaction carried it.
        self.sandbox.clear()
        [taken] = [t for t in self.transactions().values() if t.items and t.items[0].number == files[0][1]]
        outcome, document = self.run_json("find", files[0][1], files[99][1])
        self.assertEqual(outcome.exit_code, 0, (outcome.stderr, document))
        self.assertEqual([(f["invoiceNumber"], f["transactionId"], f["index"]) for f in document["found"]],
                         [(files[0][1], taken.transaction_id, 1), (files[99][1], taken.transaction_id, 100)])
        self.assertEqual(document["notFound"], [])

    def test_a_lost_answer_to_the_second_of_three_batches_stops_the_third(self):
        files = self.invoice_files(250)
        self.sandbox.fault = Fault("close", "manageInvoice", spare=1)
        outcome, document = self.run_json("submit", *[name for name, _ in files])
        self.assertEqual(outcome.exit_code, 4, outcome.stderr)
        self.assertEqual(self.count("manageInvoice"), 2, "the third batch was not sent")
        [sent] = document["transactions"]
        self.assertEqual([i["invoiceNumber"] for i in sent["invoices"]], [number for _, number in files[:100]])
        self.assertEqual([(i["index"], i["file"]) for i in document["outcomeUnknown"]],
                         [(index, name) for index, (name, _) in enumerate(files[100:200], 1)])
        self.assertEqual([i["invoiceNumber"] for i in document["notSent"]], [number for _, number in files[200:]])
        said = outcome.stderr.decode()
        self.assertIn("invoice-service find " + " ".join(number for _, number in files[100:200]) + "\n", said)
        # The service took the second request, whose answer was lost.
        taken = [t for t in self.transactions().values() if t.items and t.items[0].number == files[100][1]]
        self.assertEqual([len(t.items) for t in taken], [100])

    def test_a_file_changed_after_the_check_is_not_sent_nor_its_batch_nor_those_after(self):
        files = self.invoice_files(201)
        changed, number = files[150]

        def change_it(received):
            # Batch 2's file changes while batch 1's answer is awaited.
            if received.endpoint == "manageInvoice":
                self.sandbox.on_request = None
                self.write(changed, invoice(number, lines=2))

        self.sandbox.on_request = change_it
        outcome, document = self.run_json("submit", *[name for name, _ in files])
        said = outcome.stderr.decode()
        self.assertEqual(outcome.exit_code, 1, said)
        self.assertEqual(self.count("manageInvoice"), 1)
        self.assertEqual([len(t["invoices"]) for t in document["transactions"]], [100])
        self.assertEqual([i["file"] for i in document["notSent"]], [name for name, _ in files[100:]])
        self.assertNotIn("outcomeUnknown", document)
        self.assertEqual([line for line in said.splitlines() if "changed" in line],
                         [f"invoice-service: {changed} changed after it was checked: its batch and those after it "
                          "were not sent"])
        # The journal holds nothing of the batch that did not go: both files go now.
        self.sandbox.clear()
        again = self.run_service("submit", files[100][0], changed)
        self.assertEqual(again.exit_code, 0, again.stderr)
        self.assertEqual(self.count("manageInvoice"), 1)

    def test_lost_annulment_answer(self):
        [number] = self.submitted()
        self.sandbox.clear()
        self.sandbox.fault = Fault("close", "manageAnnulment")
        outcome = self.run_service("annul", "--code", "ERRATIC_DATA", "--reason", "wrong", number)
        self.assertEqual(outcome.exit_code, 4, outcome.stderr)
        self.assertEqual(self.count("manageAnnulment"), 1)
        self.assertIn(number, outcome.stderr.decode())

    def test_only_the_services_own_error_means_not_taken(self):
        # What comes back in place of the service's answer (sandbox/answer_faults.py): after a
        # submission or annulment left, the outcome is unknown (exit 4, with the find line); a
        # query ends with exit 3 and one line naming what came back.
        rows = (
            ("gateway-502-html", "manageInvoice", 4, "manageInvoice: HTTP 502 with a body that is not XML"),
            ("gateway-504-html", "manageInvoice", 4, "manageInvoice: HTTP 504 with a body that is not XML"),
            ("text-500", "manageInvoice", 4, "manageInvoice: HTTP 500 with a body that is not XML, not one of the "
                                             "service's answers: Internal Server Error"),
            ("redirect", "manageInvoice", 4, "the service answered with a redirect to "
                                             "https://maintenance.invalid/invoiceService/v3: check URL in config.ini"),
            ("no-transaction-id", "manageInvoice", 4, "manageInvoice: an OK answer without a transactionId"),
            ("two-transaction-ids", "manageInvoice", 4, "manageInvoice: an OK answer with 2 transactionId elements"),
            ("foreign-namespace", "manageInvoice", 4, "manageInvoice: HTTP 200 with ManageInvoiceResponse in the "
                                                      "namespace http://schemas.nav.gov.hu/OSA/2.0/api, where the "
                                                      "service answers ManageInvoiceResponse or an error"),
            ("gateway-504-html", "manageAnnulment", 4, "manageAnnulment: HTTP 504 with a body that is not XML"),
            ("no-transaction-id", "manageAnnulment", 4, "manageAnnulment: an OK answer without a transactionId"),
            ("text-500", "queryTaxpayer", 3, "invoice-service: queryTaxpayer: HTTP 500 with a body that is not XML"),
            ("redirect", "queryTaxpayer", 3, "invoice-service: the service answered with a redirect to "
                                             "https://maintenance.invalid/invoiceService/v3: check URL in config.ini"),
            ("foreign-namespace", "queryTaxpayer", 3, "invoice-service: queryTaxpayer: HTTP 200 with "
                                                      "QueryTaxpayerResponse in the namespace "
                                                      "http://schemas.nav.gov.hu/OSA/2.0/api"),
        )
        for mode, endpoint, exit_code, line in rows:
            with self.subTest(mode=mode, endpoint=endpoint):
                self.sandbox.clear()
                self.sandbox.fault = Fault(mode, endpoint)
                (name, number), = self.invoice_files(1)
                command = {"manageInvoice": ["submit", name],
                           "manageAnnulment": ["annul", "--code", "ERRATIC_DATA", "--reason", "wrong", number],
                           "queryTaxpayer": ["taxpayer", "11111111"]}[endpoint]
                outcome = self.run_service(*command)
                said = outcome.stderr.decode()
                self.assertEqual(outcome.exit_code, exit_code, said)
                self.assertIn(line, said)
                self.assertEqual(self.count(endpoint), 1)
                self.assertNotIn("not sent", said)
                if endpoint == "manageInvoice":
                    self.assertIn("invoice-service find " + number + "\n", said)
                elif endpoint == "manageAnnulment":
                    self.assertIn("lists it, with technicalAnnulment true, if it was taken", said)
                else:
                    self.assertEqual(said.count("\n"), 1, said)

    def test_a_query_that_meets_a_closed_kept_alive_connection_goes_once_more_on_a_fresh_one(self):
        # The status query goes on a connection kept open by the requests before it, which the
        # sandbox closes once it has read the query; a submission is never sent again (above).
        (name, _), = self.invoice_files(1)
        self.sandbox.fault = Fault("close", "queryTransactionStatus")
        outcome = self.run_service("submit", name, "--wait", "5")
        self.assertEqual(outcome.exit_code, 3, outcome.stderr)
        self.assertRegex(outcome.stdout.decode(), r"transaction \w+: 1 invoice")
        self.assertEqual(self.endpoints(), ["tokenExchange", "manageInvoice"] + ["queryTransactionStatus"] * 2)
        kept_open = {r.peer for r in self.sandbox.received[:2]}
        first, again = self.sandbox.received[2:]
        self.assertIn(first.peer, kept_open)
        self.assertNotIn(again.peer, kept_open | {first.peer})

    def test_find_a_number_in_one_transaction_in_two_or_in_none(self):
        [once] = self.submitted()
        [twice] = self.submitted()
        self.write("again.xml", invoice(twice))
        # Reported twice on purpose: the journal lets it go only with --again.
        self.assertEqual(self.run_service("submit", "again.xml", "--again", "--wait", "30").exit_code, 0)
        outcome, document = self.run_json("find", once, twice, "NOT-REPORTED-9", "--since", "10")
        self.assertEqual(outcome.exit_code, 1, outcome.stderr)
        found = {}
        for f in document["found"]:
            found.setdefault(f["invoiceNumber"], []).append(f)
        self.assertEqual(len(found[once]), 1)
        self.assertEqual(len(found[twice]), 2)
        self.assertEqual(len({f["transactionId"] for f in found[twice]}), 2)
        self.assertEqual(found[once][0]["invoiceStatus"], "DONE")
        self.assertEqual(document["notFound"], ["NOT-REPORTED-9"])
        text = self.run_service("find", "NOT-REPORTED-9")
        self.assertEqual(text.exit_code, 1)
        self.assertIn("NOT-REPORTED-9: not found in this window", text.stdout.decode())

    def test_find_reaches_back_the_span_or_to_the_moment_given_and_a_minute_ahead(self):
        # The window ends 60 s after now, for a transaction taken by a
        # service whose clock runs a little ahead. 50,400 minutes are 35
        # days, the longest span.
        def stamps(name):
            return [datetime.datetime.fromisoformat(m.decode().replace("Z", "+00:00"))
                    for r in self.sandbox.received if r.endpoint == "queryTransactionList"
                    for m in re.findall(rb"<(?:\w+:)?" + name + rb">([^<]*)<", r.body)]

        def local_midnight(days_back):
            day = datetime.date.today() - datetime.timedelta(days=days_back)
            return datetime.datetime.combine(day, datetime.time()).astimezone(datetime.timezone.utc)

        rows = (("50400", lambda end: end - datetime.timedelta(minutes=50400, seconds=60)),
                ("2h", lambda end: end - datetime.timedelta(hours=2, seconds=60)),
                ("3d", lambda end: end - datetime.timedelta(days=3, seconds=60)),
                ("today", lambda end: local_midnight(0)),
                ("yesterday", lambda end: local_midnight(1)),
                ("now", lambda end: end - datetime.timedelta(seconds=60)))
        for since, start_of in rows:
            with self.subTest(since):
                self.sandbox.clear()
                before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
                outcome = self.run_service("find", "NOT-REPORTED-9", "--since", since)
                after = datetime.datetime.now(datetime.timezone.utc)
                self.assertEqual(outcome.exit_code, 1, outcome.stderr)
                start, end = min(stamps(b"dateTimeFrom")), max(stamps(b"dateTimeTo"))
                self.assertLessEqual(before + datetime.timedelta(seconds=60), end)
                self.assertLessEqual(end, after + datetime.timedelta(seconds=61))
                # Where the run and this test read the local day alike: not
                # Wine's C runtime under the suite's odd TZ, and not when the
                # day turned during the run.
                if (not WINDOWS or since[0].isdigit()) and datetime.date.today() == before.astimezone().date():
                    self.assertEqual(start, start_of(end))
                self.assertLess(start, end)
        for since, said in (("50401", b'"50401" is no span or time'), ("36d", b'"36d" is no span or time'),
                            ("2099-01-01", b'"2099-01-01" is later than now')):
            with self.subTest(since):
                self.sandbox.clear()
                refused = self.run_service("find", "NOT-REPORTED-9", "--since", since)
                self.assertEqual(refused.exit_code, 2)
                self.assertTrue(refused.stderr.startswith(b"invoice-service: find: --since " + said), refused.stderr)
                self.assertEqual(refused.stderr.count(b"\n"), 1)
                self.assertEqual(self.sandbox.received, [])


class ReportingApiDefault(Reporting):
    answer_form = "api-default"


class ReportingCommonDefault(Reporting):
    answer_form = "common-default"


del Reporting  # only its two forms run

if __name__ == "__main__":
    unittest.main()
