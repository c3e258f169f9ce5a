"""The run's files: templates, invoice and result file in the working
directory."""

import base64
import fcntl
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import unittest

from harness import ABNORMAL_END, WINDOWS, REPORT, RESULTS, RESULT_KEYS, SandboxTestCase, posix_only, read_results

EARLIER = "[Response]\nTRANSACTIONID=earlier\n"
LOCK = ".Output.ini.invoice-report.lock"
TEMPORARY = re.compile(r"\.Output\.ini\.invoice-report-[0-9A-Za-z]{10}\.tmp")
BEFORE = base64.b64encode(b"before").decode()
BEFORE_BOTH = "[Response]\n" + "".join(f"{key}={BEFORE}\n" for key in RESULT_KEYS[:3]) + \
    "TRANSACTIONID=before\nTOKENEXCHANGEKEY=before\n"


class Files(SandboxTestCase):
    def test_missing_template_ends_the_run_before_sending(self):
        os.unlink(self.path("templates/queryInvoiceStatus.xml"))
        self.write("Output.ini", EARLIER)
        outcome = self.run_report("ABC")
        self.assertEqual((outcome.exit_code, outcome.stdout, outcome.stderr),
                         (3, b"", b"invoice-report: templates/queryInvoiceStatus.xml: no such file\n" + ABNORMAL_END))
        self.assertEqual(self.sandbox.received, [])
        with open(self.path("Output.ini")) as result_file:
            self.assertEqual(result_file.read(), EARLIER)

    def test_malformed_invoice_ends_the_run_after_the_token_line(self):
        self.write("templates/1.xml", "<Invoice><unclosed></Invoice>")
        self.write("Output.ini", EARLIER)
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 3)
        self.assertRegex(outcome.stdout, rb"^[A-Za-z0-9+/=]+\n$")
        self.assertTrue(outcome.stderr.endswith(b"invoice-report: templates/1.xml: not well-formed XML at line 1: "
                                                b"Opening and ending tag mismatch: unclosed line 1 and Invoice\n"
                                                + ABNORMAL_END), outcome.stderr)
        self.assertEqual(self.endpoints(), ["tokenExchange"])
        with open(self.path("Output.ini")) as result_file:
            self.assertEqual(result_file.read(), EARLIER)

    def test_read_only_result_file_is_refused_before_sending(self):
        self.write("Output.ini", EARLIER)
        os.chmod(self.path("Output.ini"), 0o444)
        outcome = self.run_report("ABC")
        self.assertEqual((outcome.exit_code, outcome.stderr),
                         (3, b"invoice-report: Output.ini: the results cannot be written here (read-only); "
                             b"nothing was sent\n" + ABNORMAL_END))
        self.assertEqual(self.endpoints(), [])
        with open(self.path("Output.ini")) as result_file:
            self.assertEqual(result_file.read(), EARLIER)

    def test_existing_result_file_keeps_its_other_sections_and_keys(self):
        self.write("Output.ini", "; kept\r\n[Mine]\r\nkey=value\r\n[Response]\r\nTRANSACTIONID=old\r\nNote=mine\r\n")
        os.chmod(self.path("Output.ini"), 0o640)
        outcome = self.run_report("ABC")
        self.assertEqual(outcome.exit_code, 0)
        with open(self.path("Output.ini"), newline="") as result_file:
            text = result_file.read()
        self.assertTrue(text.startswith("; kept\r\n[Mine]\r\nkey=value\r\n[Response]\r\nTRANSACTIONID=ABC\r\nNote=mine\r\n"))
        self.assertNotIn("\n\n", text.replace("\r\n", "\n"))
        self.assertEqual(text.count("\n"), text.count("\r\n"))
        if not WINDOWS:  # ReplaceFileW keeps the file's access list instead
            self.assertEqual(os.stat(self.path("Output.ini")).st_mode & 0o777, 0o640)
        results = self.results()
        self.assertEqual((results["TRANSACTIONID"], results["Note"], results["TokenExchange"]), ("ABC", "mine", ""))

    def start(self, *arguments, stderr=subprocess.DEVNULL):
        return subprocess.Popen([*REPORT, *arguments], cwd=self.workdir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=stderr)

    def answer_to(self, endpoint, body_part):
        """The sandbox's answer to the request of the endpoint whose body holds body_part."""
        for received in self.sandbox.received:
            if received.endpoint == endpoint and body_part.encode() in received.body:
                return received.answer.decode()
        return None

    def test_overlapping_runs_leave_one_runs_five_keys(self):
        # Two status-only runs write at about the same moment.
        for _ in range(40):
            self.sandbox.clear()
            self.write("Output.ini", BEFORE_BOTH)
            runs = [self.start("AAA", stderr=subprocess.PIPE), self.start("BBB", stderr=subprocess.PIPE)]
            ends = [run.communicate(timeout=120) for run in runs]
            self.assertEqual([run.returncode for run in runs], [0, 0], [end[1].decode(errors="replace") for end in ends])
            results = self.results()
            self.assertNotIn("before", results.values())
            self.assertEqual((results["TokenExchange"], results["ToManageInvoice"], results["TOKENEXCHANGEKEY"]),
                             ("", "", ""))
            self.assertIn(results["TRANSACTIONID"], ("AAA", "BBB"))
            self.assertEqual(results["ToQueryInvoiceStatus"],
                             self.answer_to("queryInvoiceStatus", f"<transactionId>{results['TRANSACTIONID']}<"))

    def test_killed_runs_leave_a_whole_file_and_no_temporary(self):
        self.write("Output.ini", BEFORE_BOTH)
        started = time.monotonic()
        self.assertEqual(self.run_report().exit_code, 0)
        duration = time.monotonic() - started
        rng = random.Random(7)
        for _ in range(30):
            run = self.start()
            # Mostly late in the run, where the result file is written.
            time.sleep(rng.uniform(0.6, 1.05) * duration)
            run.send_signal(signal.SIGKILL)
            run.wait()
            results = self.results()
            self.assertEqual(set(results), set(RESULT_KEYS))
            self.assertNotIn("before", results.values())
            hidden = [name for name in os.listdir(self.workdir) if name.startswith(".")]
            # Only the moment between naming and renaming can leave a
            # temporary, and it is whole then; the lock file stays.
            self.assertEqual([name for name in hidden if name != LOCK and not TEMPORARY.fullmatch(name)], [])
        self.assertEqual(self.run_report().exit_code, 0)
        self.assertEqual([name for name in os.listdir(self.workdir) if name.startswith(".")], [LOCK])

    @posix_only
    def test_local_files_that_are_not_regular_files_are_refused(self):
        os.mkfifo(self.path("fifo"))
        os.mkdir(self.path("directory"))
        cases = [("config.ini", "fifo"), ("config.ini", "directory"),
                 ("templates/TokenExchangeTemplate.xml", "fifo"), ("templates/1.xml", "/dev/zero")]
        for name, replacement in cases:
            with self.subTest(name=name, replacement=replacement):
                self.sandbox.clear()
                self.write("Output.ini", EARLIER)
                os.replace(self.path(name), self.path(name + ".saved"))
                target = replacement if replacement.startswith("/") else self.path(replacement)
                os.symlink(target, self.path(name))
                try:
                    outcome = self.run_report()
                finally:
                    os.unlink(self.path(name))
                    os.replace(self.path(name + ".saved"), self.path(name))
                self.assertEqual(outcome.exit_code, 3)
                self.assertLess(outcome.seconds, 30)
                self.assertIn(b"not a regular file", outcome.stderr)
                self.assertTrue(outcome.stderr.endswith(ABNORMAL_END))
                with open(self.path("Output.ini")) as result_file:
                    self.assertEqual(result_file.read(), EARLIER)
                # The invoice's step comes after the token exchange.
                self.assertEqual(self.endpoints(), ["tokenExchange"] if name == "templates/1.xml" else [])

    @posix_only
    def test_config_that_is_there_but_unusable_is_not_a_missing_one(self):
        # With the defaults the run would go to the built-in address and
        # overwrite the earlier results with empty ones.
        cases = [("dangling link", lambda path: os.symlink("nowhere.ini", path), b"a link to something that does not exist"),
                 ("link loop", lambda path: os.symlink(os.path.basename(path), path), b"cannot be opened")]
        for name, make, reason in cases:
            with self.subTest(name):
                self.sandbox.clear()
                self.write("Output.ini", EARLIER)
                os.unlink(self.path("config.ini"))
                make(self.path("config.ini"))
                outcome = self.run_report()
                self.assertEqual(outcome.exit_code, 3)
                self.assertTrue(outcome.stderr.startswith(b"invoice-report: config.ini: " + reason), outcome.stderr)
                self.assertEqual(outcome.stderr.count(b"\n"), 3)  # one line, and the abnormal end's two
                self.assertEqual(self.sandbox.received, [])
                with open(self.path("Output.ini")) as result_file:
                    self.assertEqual(result_file.read(), EARLIER)

    def test_dangling_links_are_never_taken_for_missing_files(self):
        """A config.ini that leads nowhere ends the run before anything is sent;
        under Wine, too, which shows no reparse point for such a link."""
        self.write("Output.ini", EARLIER)
        os.unlink(self.path("config.ini"))
        os.symlink("nowhere.ini", self.path("config.ini"))
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 3, outcome.stderr)
        self.assertTrue(outcome.stderr.startswith(b"invoice-report: config.ini: "), outcome.stderr)
        self.assertEqual(self.sandbox.received, [])
        with open(self.path("Output.ini")) as result_file:
            self.assertEqual(result_file.read(), EARLIER)
        if not WINDOWS:
            return  # POSIX follows a dangling Output.ini link of one's own and makes its target (test_result_file_links)
        # On Windows one that leads nowhere is refused, and never replaced by a regular file.
        self.write("config.ini", self.sandbox.client_config())
        os.unlink(self.path("Output.ini"))
        os.symlink("results/nowhere.ini", self.path("Output.ini"))
        outcome = self.run_report("ABC")
        self.assertEqual(outcome.exit_code, 3, outcome.stderr)
        self.assertTrue(outcome.stderr.startswith(b"invoice-report: Output.ini: "), outcome.stderr)
        self.assertEqual(self.sandbox.received, [])
        self.assertTrue(os.path.islink(self.path("Output.ini")))

    def hold_lock(self, uid):
        """Holds the results' lock as a run of user `uid` would; returns the descriptor."""
        fd = os.open(self.path(LOCK), os.O_RDWR | os.O_CREAT, 0o600)
        fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0))
        os.ftruncate(fd, 0)
        os.write(fd, f"{os.getpid()} {uid}\n".encode())
        return fd

    @posix_only
    def test_a_run_waits_for_the_lock_before_sending(self):
        self.write("Output.ini", EARLIER)
        fd = self.hold_lock(os.geteuid())
        run = subprocess.Popen([*REPORT, "ABC"], cwd=self.workdir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        time.sleep(1.5)
        self.assertIsNone(run.poll())
        self.assertEqual(self.sandbox.received, [])  # nothing is sent while another run holds the lock
        os.close(fd)
        _, stderr = run.communicate(timeout=60)
        self.assertEqual(run.returncode, 0, stderr)
        self.assertEqual(stderr, b"invoice-report: waiting for another run to write its results to Output.ini\n")
        self.assertEqual(self.endpoints(), ["queryInvoiceStatus"])
        self.assertEqual(self.results()["TRANSACTIONID"], "ABC")

    @posix_only
    def test_a_lock_held_by_another_user_is_reported_at_once(self):
        self.write("Output.ini", EARLIER)
        fd = self.hold_lock(os.geteuid() + 4321)
        self.addCleanup(os.close, fd)
        outcome = self.run_report("ABC")
        self.assertEqual(outcome.exit_code, 3)
        self.assertLess(outcome.seconds, 10)
        self.assertEqual(outcome.stderr, f"invoice-report: Output.ini: a run of another user (uid {os.geteuid() + 4321}) "
                                         f"holds the lock on the results ({LOCK}); nothing was sent\n".encode()
                         + ABNORMAL_END)
        self.assertEqual(self.sandbox.received, [])

    @posix_only
    def test_a_user_who_may_not_write_the_results_cannot_take_the_lock(self):
        if os.geteuid() != 0:
            self.skipTest("running as another user needs root")
        self.write("Output.ini", EARLIER)
        os.chmod(self.workdir, 0o755)
        self.assertEqual(self.run_report("ABC").exit_code, 0)  # root's run makes the lock file, root's only
        self.sandbox.clear()
        nobody = 65534

        def as_nobody():
            os.setgroups([])
            os.setgid(nobody)
            os.setuid(nobody)

        # A copy that the other user can reach, wherever the build lies.
        binary = self.path("invoice-report")
        shutil.copy(REPORT[-1], binary)
        os.chmod(binary, 0o755)
        completed = subprocess.run([binary, "XYZ"], cwd=self.workdir, capture_output=True, stdin=subprocess.DEVNULL,
                                   preexec_fn=as_nobody, timeout=60)
        self.assertEqual(completed.returncode, 3)
        self.assertIn(b"the lock on the results cannot be taken: Permission denied; nothing was sent", completed.stderr)
        self.assertEqual(self.sandbox.received, [])

    @posix_only
    def test_a_lock_file_left_read_only_never_blocks_a_later_run_of_its_user(self):
        # Root bypasses the mode, so a user without that power runs these.
        runs_as = 65534 if os.geteuid() == 0 else os.geteuid()

        def as_that_user():
            if os.geteuid() == 0:
                os.setgroups([])
                os.setgid(runs_as)
                os.setuid(runs_as)

        def left_by_a_run_on_a_read_only_output_ini():
            os.chmod(self.path("Output.ini"), 0o400)
            subprocess.run([binary, "EARLIER"], cwd=self.workdir, capture_output=True, stdin=subprocess.DEVNULL,
                           preexec_fn=as_that_user, timeout=60)
            os.chmod(self.path("Output.ini"), 0o600)

        def left_read_only_by_an_earlier_version():
            self.write(LOCK, "")
            os.chown(self.path(LOCK), runs_as, runs_as)
            os.chmod(self.path(LOCK), 0o400)

        for leave_lock in (left_by_a_run_on_a_read_only_output_ini, left_read_only_by_an_earlier_version):
            with self.subTest(leave_lock.__name__):
                self.setUp()
                # Everything the run reads where that user can reach it.
                shutil.copy(self.sandbox.ca_file, self.path("ca.pem"))
                self.write("config.ini", self.sandbox.client_config().replace(self.sandbox.ca_file, "ca.pem"))
                binary = self.path("invoice-report")
                shutil.copy(REPORT[-1], binary)
                self.write("Output.ini", EARLIER)
                for directory, _, names in os.walk(self.workdir):
                    for name in [directory, *(os.path.join(directory, n) for n in names)]:
                        os.chown(name, runs_as, runs_as)
                os.chmod(binary, 0o755)
                leave_lock()
                self.sandbox.clear()
                completed = subprocess.run([binary, "ABC"], cwd=self.workdir, capture_output=True,
                                           stdin=subprocess.DEVNULL, preexec_fn=as_that_user, timeout=60)
                self.assertEqual(completed.returncode, 0, completed.stderr)
                self.assertEqual(self.endpoints(), ["queryInvoiceStatus"])
                self.assertEqual(self.results()["TRANSACTIONID"], "ABC")

    def test_usage_and_version_send_and_write_nothing(self):
        for arguments, stdout in ((["--help"], rb"^usage: invoice-report \[TRANSACTION_ID\]\n"),
                                  (["-h"], rb"^usage: invoice-report"),
                                  (["--version"], rb"^invoice-report \d+\.\d+\.\d+\n$")):
            with self.subTest(arguments[0]):
                outcome = self.run_report(*arguments)
                self.assertEqual((outcome.exit_code, outcome.stderr), (0, b""))
                self.assertRegex(outcome.stdout, stdout)
        outcome = self.run_report("-x")
        self.assertEqual((outcome.exit_code, outcome.stderr),
                         (3, b"invoice-report: unknown option -x; see invoice-report --help; nothing was sent\n"
                             + ABNORMAL_END))
        self.assertEqual(self.sandbox.received, [])
        self.assertFalse(os.path.exists(self.path("Output.ini")))

    @posix_only
    def test_result_file_links(self):
        # A link of our own, even a dangling one, is followed, as an in-place write would.
        os.symlink("results/current.ini", self.path("Output.ini"))
        os.mkdir(self.path("results"))
        self.assertEqual(self.run_report("ABC").exit_code, 0)
        self.assertTrue(os.path.islink(self.path("Output.ini")))
        self.assertEqual(read_results(self.path("results/current.ini"))["TRANSACTIONID"], "ABC")
        if os.geteuid() != 0:
            self.skipTest("a link owned by another user needs root to make")
        # A link planted by another user is not: the file it points to stays as it was.
        os.unlink(self.path("Output.ini"))
        victim = self.path("victim")
        self.write("victim", "root's own file\n")
        os.symlink(victim, self.path("Output.ini"))
        os.lchown(self.path("Output.ini"), 12345, 12345)
        outcome = self.run_report("ABC")
        self.assertEqual(outcome.exit_code, 3)
        self.assertIn(b"link owned by another user", outcome.stderr)
        with open(victim) as planted_target:
            self.assertEqual(planted_target.read(), "root's own file\n")

    @posix_only
    def test_result_file_is_synced_before_its_rename_and_its_directory_after(self):
        # Linux: the system calls as strace sees them. A crash at any point
        # then leaves the old file or the new one, whole.
        if not sys.platform.startswith("linux") or shutil.which("strace") is None:
            self.skipTest("needs Linux and strace")
        self.write("Output.ini", EARLIER)
        trace = self.path("trace.txt")
        # The leak checker cannot run under ptrace; nothing else changes.
        env = {**os.environ, "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
        completed = subprocess.run(["strace", "-f", "-qq", "-y", "-o", trace, "-e",
                                    "trace=fsync,fdatasync,rename,renameat,renameat2", *REPORT, "ABC"],
                                   cwd=self.workdir, capture_output=True, stdin=subprocess.DEVNULL, env=env, timeout=180)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        directory = os.path.realpath(self.workdir)
        events = []
        with open(trace) as lines:
            traced = lines.read()
            for line in traced.splitlines():
                synced = re.search(r"\bf(?:data)?sync\(\d+<([^>]*)>(?:\(deleted\))?\)\s+= 0", line)
                if synced:
                    path = synced.group(1)
                    events.append("sync directory" if path == directory else
                                  "sync lock" if path.endswith(LOCK) else "sync file")
                elif re.search(r"\brename(?:at2?)?\(.*\"(?:[^\"]*/)?Output\.ini\"(?:, \d+)?\)\s+= 0", line):
                    events.append("rename")
        self.assertIn("rename", events, traced)
        last = len(events) - 1 - events[::-1].index("rename")
        self.assertEqual(events[last - 1:last + 2], ["sync file", "rename", "sync directory"], traced)

    @posix_only
    def test_writable_result_file_in_a_read_only_directory_is_rewritten_in_place(self):
        self.write("Output.ini", EARLIER)
        os.chmod(self.workdir, 0o555)
        self.addCleanup(os.chmod, self.workdir, 0o755)
        outcome = self.run_report("ABC")
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        self.assertEqual(self.results()["TRANSACTIONID"], "ABC")

    @posix_only
    def test_invoice_results_refuses_what_is_not_a_regular_file(self):
        for path in (self.path("templates"), "/dev/null"):
            shown = subprocess.run([*RESULTS, path], capture_output=True, text=True)
            self.assertEqual(shown.returncode, 3, path)
            self.assertIn("not a regular file", shown.stderr)


if __name__ == "__main__":
    unittest.main()
