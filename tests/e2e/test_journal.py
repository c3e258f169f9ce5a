"""invoice-service's journal against the sandbox: whatever a caller retries,
an invoice is reported at most once. Each case is a run of commands in one
working directory (so one journal), with the sandbox's fault for each, the
exit code expected, how many reporting requests reached the sandbox, and a
text the command must say."""

import datetime
import itertools
import json
import os
import re
import shlex
import sqlite3
import subprocess
import unittest

from harness import SERVICE, SOURCE_DIR, SandboxTestCase

from sandbox.server import Fault  # noqa: E402

with open(os.path.join(SOURCE_DIR, "templates-3.0", "1.xml"), encoding="utf-8") as sample:
    SAMPLE_INVOICE = sample.read()

_numbers = itertools.count(1)

# One step: the command (placeholders filled per case), the fault set for
# the reporting endpoints while it runs, its exit code, the reporting
# requests (manageInvoice, manageAnnulment) it sends, and what it says.
ANNUL = "annul --code ERRATIC_DATA --reason wrong {number}"
CASES = (
    ("a lost answer, then the same submit", (
        ("submit {file}", "close", 4, 1, "invoice-service find {number}"),
        ("submit {file}", None, 4, 0, "its outcome is unknown"),
        ("journal --number {number}", None, 0, 0, "unknown"),
    )),
    ("find finds it, then submit", (
        ("submit {file}", "close", 4, 1, "invoice-service find {number}"),
        ("find {number}", None, 0, 0, "{taken}"),
        ("submit {file}", None, 1, 0, "taken already, in transaction {taken} at index 1"),
    )),
    ("never arrived: a complete search does not find it, then submit sends", (
        ("submit {file}", "drop", 4, 1, "invoice-service find {number}"),
        ("backdate", None, 0, 0, ""),
        ("submit {file}", None, 4, 0, "invoice-service find {number} --from "),
        ("{find}", None, 1, 0, "not found in this window"),
        ("submit {file}", None, 0, 1, "transaction {taken}: 1 invoice"),
        ("journal --number {number}", None, 0, 0, "not taken"),
    )),
    ("a search that does not reach five minutes after the request settles nothing", (
        ("submit {file}", "drop", 4, 1, "invoice-service find {number}"),
        ("find {number}", None, 1, 0, "not found in this window"),
        ("submit {file}", None, 4, 0, "its outcome is unknown"),
    )),
    ("an ABORTED invoice fixed and sent again", (
        ("submit --no-validate {broken} --wait 30", None, 1, 1, "ABORTED"),
        ("submit {file} --wait 30", None, 0, 1, "DONE"),
        ("journal --number {number}", None, 0, 0, "DONE"),
    )),
    ("taken, then --again", (
        ("submit {file} --wait 30", None, 0, 1, "DONE"),
        ("submit {file}", None, 1, 0, "(--again reports it anyway)"),
        ("submit --again {file}", None, 0, 1, "1 invoice"),
    )),
    ("the user's word settles an unknown outcome", (
        ("submit {file}", "drop", 4, 1, "invoice-service find {number}"),
        ("journal settle {number} --not-taken", None, 0, 0, "settled as not taken, in the word of "),
        ("submit {file}", None, 0, 1, "1 invoice"),
    )),
    ("a lost annulment answer, then the same annulment", (
        ("submit {file} --wait 30", None, 0, 1, "DONE"),
        (ANNUL, "close", 4, 1, "{number}"),
        (ANNUL, None, 4, 0, "ANNUL {number}: the request of "),
    )),
)


def backdate(journal, minutes):
    """Moves every request of the journal `minutes` into the past, as if it
    had been sent then."""
    with sqlite3.connect(journal) as db:
        for row_id, sent_ms in db.execute("SELECT id, sent_ms FROM request").fetchall():
            moved = sent_ms - minutes * 60000
            text = datetime.datetime.fromtimestamp(moved // 1000, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
            db.execute("UPDATE request SET sent_ms = ?, sent_at = ? WHERE id = ?", (moved, text, row_id))
    db.close()


class Journal(SandboxTestCase):
    interface = "3.0"
    template_dir = "templates-3.0"

    def reporting_requests(self):
        return sum(r.endpoint in ("manageInvoice", "manageAnnulment") for r in self.sandbox.received)

    def taken_by(self, number):
        """The last sandbox transaction that carried the number as an invoice."""
        carried = [t.transaction_id for t in self.sandbox.service.transactions()
                   if not t.annulment and any(item.number == number for item in t.items)]
        return carried[-1] if carried else "(none)"

    def test_retries_are_refused_or_sent_once(self):
        for name, steps in CASES:
            with self.subTest(case=name):
                number = f"E2E-JRN-{next(_numbers):05d}"
                values = {"file": f"{number}.xml", "broken": f"{number}-broken.xml", "number": number, "find": ""}
                self.write(values["file"], SAMPLE_INVOICE.replace("SBX-2026-000001", number))
                # Not a date: the service's schema refuses it, and the sandbox aborts the index.
                self.write(values["broken"], SAMPLE_INVOICE.replace("SBX-2026-000001", number)
                           .replace("<invoiceIssueDate>2026-12-01<", "<invoiceIssueDate>2026-12-41<"))
                for command, fault, exit_code, requests, said in steps:
                    if command == "backdate":
                        backdate(self.path("invoice-service.journal"), 10)
                        continue
                    self.sandbox.clear()
                    endpoint = "manageAnnulment" if command.startswith("annul") else "manageInvoice"
                    self.sandbox.fault = Fault(fault, endpoint) if fault else Fault()
                    arguments = shlex.split(command.format(**values))
                    if arguments[0] == "invoice-service":
                        arguments = arguments[1:]
                    outcome = self.run_service(*arguments)
                    self.sandbox.fault = Fault()
                    told = outcome.stdout.decode() + outcome.stderr.decode()
                    values["taken"] = self.taken_by(number)
                    step = f"{name}: {command}"
                    self.assertEqual(outcome.exit_code, exit_code, (step, told))
                    self.assertEqual(self.reporting_requests(), requests, (step, told))
                    self.assertIn(said.format(**values), told, step)
                    self.assertNotIn("locked", told, step)
                    found = re.search(r"invoice-service find \S+ --from \S+ --to \S+", told)
                    if found:
                        values["find"] = found.group(0)

    def test_two_runs_at_once_on_one_journal(self):
        runs = []
        for run in range(3):
            names = []
            for _ in range(5):
                number = f"E2E-JRN-{next(_numbers):05d}"
                self.write(f"{number}.xml", SAMPLE_INVOICE.replace("SBX-2026-000001", number))
                names.append(f"{number}.xml")
            runs.append(names)
        processes = [subprocess.Popen([*SERVICE, "submit", "--no-validate", *names], cwd=self.workdir,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                     for names in runs]
        for process in processes:
            out, err = process.communicate(timeout=120)
            self.assertEqual(process.returncode, 0, err.decode())
            self.assertNotIn(b"locked", err)
        listed = self.run_service("--json", "journal")
        self.assertEqual(listed.exit_code, 0, listed.stderr)
        entries = json.loads(listed.stdout)["entries"]
        self.assertEqual(sorted(e["file"] for e in entries), sorted(n for names in runs for n in names))
        self.assertEqual({e["outcome"] for e in entries}, {"taken"})
        self.assertEqual(len({e["transactionId"] for e in entries}), 3)

    def test_invoice_report_keeps_the_journal_only_where_config_names_it(self):
        for journal in ("report.journal", None):
            with self.subTest(journal=journal):
                number = f"E2E-JRN-{next(_numbers):05d}"
                self.write(os.path.join("templates", "1.xml"), SAMPLE_INVOICE.replace("SBX-2026-000001", number))
                config = self.sandbox.client_config()
                if journal:
                    config = config.replace("[SERVICE]\n", f"[SERVICE]\nJOURNAL={journal}\n")
                self.write("config.ini", config)
                self.sandbox.clear()
                self.sandbox.fault = Fault("close", "manageInvoice")
                lost = self.run_report()
                self.sandbox.fault = Fault()
                self.assertIn(b"the service may have taken it", lost.stderr)
                self.sandbox.clear()
                again = self.run_report()
                sent = self.endpoints().count("manageInvoice")
                if journal:
                    self.assertNotEqual(again.exit_code, 0)
                    self.assertEqual(self.endpoints(), [], again.stderr)
                    self.assertIn(f"templates/1.xml: CREATE {number}: the request of ".encode(), again.stderr)
                    self.assertIn(f"invoice-service find {number} --from ".encode(), again.stderr)
                    self.assertTrue(os.path.exists(self.path(journal)))
                else:
                    # Without the key the run is as it always was: it sends, and keeps no journal.
                    self.assertEqual((again.exit_code, sent), (0, 1), again.stderr)
                    self.assertEqual([n for n in os.listdir(self.workdir) if "journal" in n], ["report.journal"])


if __name__ == "__main__":
    unittest.main()
