"""Once the service may have taken the invoice, its transaction ID is never
lost: a run that stops after the submission still records what it got,
and a result file that cannot be written leaves a recovery file."""

import base64
import configparser
import os
import re
import resource
import signal
import subprocess
import tempfile
import time
import unittest

from harness import ABNORMAL_END, REPORT, RESULTS, RESULT_KEYS, SOURCE_DIR, WINDOWS, SandboxTestCase, posix_only, read_results
from sandbox.server import Fault

LOCK = ".Output.ini.invoice-report.lock"
RECOVERY = re.compile(rb"the answers are saved in (\S*Output\.ini\.unsaved-\d{8}T\d{6}Z-[A-Za-z0-9]{10})\r?\n")


def transaction_id_of(received):
    return re.search(rb"<(?:\w+:)?transactionId>([^<]+)<", received.answer).group(1).decode()


class Recovery(SandboxTestCase):
    status_template = "templates/queryInvoiceStatus.xml"

    def assert_recovered(self, outcome, transaction_id, submitted=True):
        """Exit 3, one line naming the transaction ID and the recovery file, which holds the five keys."""
        self.assertEqual(outcome.exit_code, 3, outcome.stderr)
        self.assertTrue(outcome.stderr.endswith(ABNORMAL_END), outcome.stderr)
        line = outcome.stderr[:-len(ABNORMAL_END)].rstrip(b"\r\n").rsplit(b"\n", 1)[-1] + b"\n"
        self.assertIn(b"Unable to write to Output.ini", line)
        self.assertIn(f"transaction ID {transaction_id};".encode(), line)
        found = RECOVERY.search(line)
        self.assertIsNotNone(found, line)
        recovery = os.path.join(self.workdir, found.group(1).decode())
        if not WINDOWS:
            self.assertEqual(os.stat(recovery).st_mode & 0o777, 0o600)
        results = read_results(recovery)
        self.assertEqual(set(results), set(RESULT_KEYS))
        self.assertEqual(results["TRANSACTIONID"], transaction_id)
        self.assertEqual(results["ToManageInvoice"], self.sandbox.received[1].answer.decode() if submitted else "")
        self.assertEqual(results["ToQueryInvoiceStatus"], self.sandbox.received[-1].answer.decode())
        return recovery

    def test_a_status_template_missing_after_the_submission(self):
        for problem, make in (("missing", lambda: os.unlink(self.path(self.status_template))),
                              ("malformed", lambda: self.write(self.status_template, "<QueryInvoiceStatusRequest>"))):
            with self.subTest(problem):
                self.setUp()
                self.write("Output.ini", "[Response]\nTRANSACTIONID=earlier\n")
                make()
                outcome = self.run_report()
                self.assertEqual(outcome.exit_code, 3, outcome.stderr)
                self.assertEqual(self.endpoints(), ["tokenExchange", "manageInvoice"])
                transaction_id = transaction_id_of(self.sandbox.received[1])
                results = self.results()
                self.assertEqual(results["TRANSACTIONID"], transaction_id)
                self.assertEqual(results["ToManageInvoice"], self.sandbox.received[1].answer.decode())
                self.assertEqual(results["ToQueryInvoiceStatus"], "")
                self.assertIn(f"after the invoice was sent; transaction ID {transaction_id}; the answers so far are "
                              f"in Output.ini\n".encode(), outcome.stderr)
                self.assertIn(self.status_template.encode(), outcome.stderr)
                self.assertTrue(outcome.stderr.endswith(ABNORMAL_END))
                # Taken, but its status is unknown.
                shown = subprocess.run([*RESULTS], cwd=self.workdir, capture_output=True)
                self.assertEqual(shown.returncode, 2, shown.stdout)

    @posix_only
    def test_a_file_size_limit_leaves_a_recovery_file(self):
        # Output.ini with other sections past the limit cannot be rewritten;
        # the recovery file, a few kilobytes, can. A status-only run sent a
        # request too, and its answer is kept the same way.
        earlier = "[Other]\n" + "".join(f"key{i}={'x' * 100}\n" for i in range(2000)) + "[Response]\nTRANSACTIONID=earlier\n"
        limit = 64 * 1024

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        for run, arguments in (("full", ()), ("status only", ("ABC",))):
            with self.subTest(run):
                self.setUp()
                self.write("Output.ini", earlier)
                completed = subprocess.run([*REPORT, *arguments], cwd=self.workdir, capture_output=True,
                                           stdin=subprocess.DEVNULL, preexec_fn=limited, timeout=180)
                outcome = type("Outcome", (), {"exit_code": completed.returncode, "stderr": completed.stderr})
                self.assertNotEqual(completed.returncode, -signal.SIGXFSZ)
                if arguments:
                    self.assertEqual(self.endpoints(), [self.endpoints_status()])
                    self.assert_recovered(outcome, "ABC", submitted=False)
                else:
                    self.assert_recovered(outcome, transaction_id_of(self.sandbox.received[1]))
                with open(self.path("Output.ini")) as kept:
                    self.assertEqual(kept.read(), earlier)

    @posix_only
    def test_a_full_disk_leaves_a_recovery_file_in_the_temporary_directory(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root")
        disk = tempfile.mkdtemp(prefix="invoice-report-disk.")
        self.addCleanup(os.rmdir, disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", disk]).returncode != 0:
            self.skipTest("no tmpfs can be mounted here")
        self.addCleanup(subprocess.run, ["umount", disk])
        temporary = tempfile.mkdtemp(prefix="invoice-report-tmp.")
        self.addCleanup(subprocess.run, ["rm", "-rf", temporary])
        self.workdir = os.path.join(disk, "work")
        os.mkdir(self.workdir)
        subprocess.run(["cp", "-r", os.path.join(SOURCE_DIR, self.template_dir),
                        self.path("templates")], check=True)
        self.write("config.ini", self.sandbox.client_config())
        self.write("Output.ini", "[Response]\nTRANSACTIONID=earlier\n")
        # Fill the disk to its last byte.
        filler = os.open(os.path.join(disk, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(filler, b"\0" * 512) > 0:
                pass
        except OSError:
            pass
        os.close(filler)
        outcome = self.run_report(env={**os.environ, "TMPDIR": temporary})
        recovery = self.assert_recovered(outcome, transaction_id_of(self.sandbox.received[1]))
        self.assertEqual(os.path.dirname(recovery), temporary)
        with open(self.path("Output.ini")) as kept:
            self.assertEqual(kept.read(), "[Response]\nTRANSACTIONID=earlier\n")

    @posix_only
    def test_a_temporary_name_planted_by_another_user_blocks_nothing(self):
        planted = [".Output.ini.invoice-report.tmp", ".Output.ini.invoice-report-AAAAAAAAAA.tmp"]
        for name in planted:
            self.write(name, "another user's\n")
            if os.geteuid() == 0:
                os.chown(self.path(name), 12345, 12345)
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        self.assertEqual(self.results()["TRANSACTIONID"], transaction_id_of(self.sandbox.received[1]))
        if os.geteuid() == 0:  # another user's files stay; one's own leftovers would be cleaned
            for name in planted:
                with open(self.path(name)) as kept:
                    self.assertEqual(kept.read(), "another user's\n")

    @posix_only
    def test_a_stop_signal_after_the_submission_records_it_first(self):
        self.sandbox.fault = Fault("hang", self.endpoints_status())
        run = subprocess.Popen([*REPORT], cwd=self.workdir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while "manageInvoice" not in self.endpoints() and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.5)  # the status query is under way
        run.send_signal(signal.SIGTERM)
        _, stderr = run.communicate(timeout=60)
        self.assertEqual(run.returncode, -signal.SIGTERM, stderr)
        transaction_id = transaction_id_of(self.sandbox.received[1])
        self.assertEqual(self.results()["TRANSACTIONID"], transaction_id)
        self.assertIn(f"stopped by a signal after the invoice was sent; transaction ID {transaction_id};".encode(), stderr)

    def endpoints_status(self):
        return "queryInvoiceStatus"


class LockFile(SandboxTestCase):
    @posix_only
    def test_a_lock_file_that_is_a_hard_link_is_refused_and_left_alone(self):
        self.write("Output.ini", "[Response]\nTRANSACTIONID=earlier\n")
        self.write("victim", "someone's file\n")
        if os.geteuid() == 0:
            os.chown(self.path("victim"), 12345, 12345)
        os.link(self.path("victim"), self.path(LOCK))
        outcome = self.run_report("ABC")
        self.assertEqual(outcome.exit_code, 3)
        self.assertEqual(outcome.stderr, f"invoice-report: {LOCK}: has 2 links, so it may be another file's name; "
                                         f"remove it; nothing was sent\n".encode() + ABNORMAL_END)
        self.assertEqual(self.sandbox.received, [])
        with open(self.path("victim")) as victim:
            self.assertEqual(victim.read(), "someone's file\n")

    @posix_only
    def test_a_lock_file_that_is_a_symbolic_link_to_a_users_file_stops_the_run(self):
        self.write("Output.ini", "[Response]\nTRANSACTIONID=earlier\n")
        self.write("notes.txt", "the user's own notes\n")
        os.symlink("notes.txt", self.path(LOCK))
        outcome = self.run_report("ABC")
        self.assertEqual(outcome.exit_code, 3)
        self.assertEqual(outcome.stderr, f"invoice-report: {LOCK}: the lock on the results cannot be taken: "
                                         f"Too many levels of symbolic links; nothing was sent\n".encode() + ABNORMAL_END)
        self.assertEqual(self.sandbox.received, [])
        with open(self.path("notes.txt")) as notes:
            self.assertEqual(notes.read(), "the user's own notes\n")
        with open(self.path("Output.ini")) as kept:
            self.assertEqual(kept.read(), "[Response]\nTRANSACTIONID=earlier\n")

    @posix_only
    def test_a_lock_file_of_a_third_user_is_refused(self):
        if os.geteuid() != 0:
            self.skipTest("a file of another user needs root to make")
        self.write("Output.ini", "[Response]\nTRANSACTIONID=earlier\n")
        self.write(LOCK, "")
        os.chown(self.path(LOCK), 12345, 12345)
        outcome = self.run_report("ABC")
        self.assertEqual(outcome.exit_code, 3)
        self.assertIn(f"{LOCK}: owned by uid 12345, neither this user nor the owner of the results".encode(),
                      outcome.stderr)
        self.assertEqual(self.sandbox.received, [])

    @posix_only
    def test_a_new_lock_file_takes_the_results_mode_exactly(self):
        for mode in (0o664, 0o600, 0o640):
            with self.subTest(oct(mode)):
                self.setUp()
                self.write("Output.ini", "[Response]\n")
                os.chmod(self.path("Output.ini"), mode)
                completed = subprocess.run([*REPORT, "ABC"], cwd=self.workdir, capture_output=True,
                                           stdin=subprocess.DEVNULL, preexec_fn=lambda: os.umask(0o022), timeout=60)
                self.assertEqual(completed.returncode, 0, completed.stderr)
                self.assertEqual(os.stat(self.path(LOCK)).st_mode & 0o777, mode)


class Recovery30(Recovery):
    interface = "3.0"
    template_dir = "templates-3.0"
    status_template = "templates/queryTransactionStatus.xml"

    def endpoints_status(self):
        return "queryTransactionStatus"


if __name__ == "__main__":
    unittest.main()
