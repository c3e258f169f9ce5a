"""Whole runs against the sandbox: the full run, the status-only run and
their argument forms."""

import base64
import os
import re
import socket
import subprocess
import threading
import unittest

from harness import ABNORMAL_END, WINDOWS, REPORT, RESULTS, SandboxTestCase, posix_only, read_results


class Runs(SandboxTestCase):
    def test_full_run_reports_the_invoice(self):
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        received = self.sandbox.received
        self.assertEqual(self.endpoints(), ["tokenExchange", "manageInvoice", "queryInvoiceStatus"])
        for request in received:
            self.assert_request_accepted(request)

        token_answer = received[0].answer.decode()
        encoded = re.search(r"<encodedExchangeToken>(.*)</encodedExchangeToken>", token_answer).group(1)
        self.assertEqual(outcome.stdout, (encoded + "\n").encode())
        self.assertEqual(outcome.raw_stdout, (encoded + ("\r\n" if WINDOWS else "\n")).encode())
        # The trace shows connection and header lines, never a body.
        self.assertIn(b"< HTTP/1.1 200 OK", outcome.stderr)
        self.assertNotIn(b"passwordHash", outcome.stderr)
        self.assertNotIn(b"<?xml", outcome.stderr)
        self.assertEqual(re.findall(rb"> POST (\S+)", outcome.stderr), [b"/invoiceService/tokenExchange"])

        results = self.results()
        self.assertEqual(results["TokenExchange"], token_answer)
        self.assertEqual(results["ToManageInvoice"], received[1].answer.decode())
        self.assertEqual(results["ToQueryInvoiceStatus"], received[2].answer.decode())
        transaction_id = re.search(r"<transactionId>(.*)</transactionId>", received[1].answer.decode()).group(1)
        self.assertEqual(results["TRANSACTIONID"], transaction_id)
        self.assertIn(f"<transactionId>{transaction_id}</transactionId>".encode(), received[2].body)
        self.assertIn(b"<returnOriginalRequest>false</returnOriginalRequest>", received[2].body)
        self.assertRegex(results["TOKENEXCHANGEKEY"], r"^SBX-[0-9a-f]{24}$")
        self.assertIn(f"<exchangeToken>{results['TOKENEXCHANGEKEY']}</exchangeToken>".encode(), received[1].body)
        self.assertIn("<invoiceStatus>DONE</invoiceStatus>", results["ToQueryInvoiceStatus"])
        if not WINDOWS:  # a new file is its owner's alone; on Windows it takes the directory's access list
            self.assertEqual(os.stat(self.path("Output.ini")).st_mode & 0o777, 0o600)

        # The companion command reads the answers back.
        shown = subprocess.run([*RESULTS], cwd=self.workdir, capture_output=True, text=True)
        self.assertEqual(shown.returncode, 0, shown.stdout + shown.stderr)
        self.assertRegex(shown.stdout, r"Invoice submission +OK\n  transaction +" + transaction_id)
        self.assertRegex(shown.stdout, r"invoice #1 +DONE")

        # A status-only run with the transaction ID that the full run got.
        self.sandbox.clear()
        status = self.run_report(transaction_id)
        self.assertEqual((status.exit_code, status.stdout, status.stderr), (0, b"", b""))
        self.assertEqual(self.endpoints(), ["queryInvoiceStatus"])
        self.assert_request_accepted(self.sandbox.received[0])
        results = self.results()
        self.assertEqual(results["TokenExchange"], "")
        self.assertEqual(results["ToManageInvoice"], "")
        self.assertEqual(results["TOKENEXCHANGEKEY"], "")
        self.assertEqual(results["TRANSACTIONID"], transaction_id)
        self.assertIn("<invoiceStatus>DONE</invoiceStatus>", results["ToQueryInvoiceStatus"])

    def test_connections_reused_where_safe_and_no_100_continue_for_a_large_invoice(self):
        with open(self.path("templates/1.xml"), encoding="utf-8") as source:
            invoice = source.read()
        # Over a megabyte, where the client library would otherwise ask the
        # server to confirm with 100-continue before sending the body.
        self.write("templates/1.xml", invoice.replace("?>", "?>\n<!-- " + "x" * 1_500_000 + " -->", 1))
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        for request in self.sandbox.received:
            self.assert_request_accepted(request)
            self.assertNotIn("Expect", request.headers)
        self.assertGreater(len(self.sandbox.received[1].body), 2_000_000)
        # The submission on a connection of its own; the status query
        # reuses one of the two.
        peers = [request.peer for request in self.sandbox.received]
        self.assertEqual(len(peers), 3)
        self.assertNotEqual(peers[0], peers[1])
        self.assertIn(peers[2], peers[:2])

    def test_two_or_more_arguments_make_a_full_run(self):
        outcome = self.run_report("one", "two")
        self.assertEqual(outcome.exit_code, 0)
        self.assertEqual(self.endpoints(), ["tokenExchange", "manageInvoice", "queryInvoiceStatus"])
        self.assertNotIn(self.results()["TRANSACTIONID"], ("", "one", "two"))

    def test_an_empty_argument_is_a_status_query_without_transaction(self):
        outcome = self.run_report("")
        self.assertEqual(outcome.exit_code, 0)
        self.assertEqual(self.endpoints(), ["queryInvoiceStatus"])
        self.assertIn(b"<transactionId></transactionId>", self.sandbox.received[0].body)
        results = self.results()
        self.assertEqual(results["TRANSACTIONID"], "")
        # The service refuses the empty transaction ID; its answer is recorded.
        self.assertIn("<funcCode>ERROR</funcCode>", results["ToQueryInvoiceStatus"])

    def test_argument_with_line_break_stays_one_value(self):
        outcome = self.run_report("A\r\n[Evil]\nkey=value")
        self.assertEqual(outcome.exit_code, 0)
        with open(self.path("Output.ini"), encoding="utf-8") as result_file:
            text = result_file.read()
        self.assertNotIn("[Evil]\n", text)
        self.assertEqual(self.results()["TRANSACTIONID"], "A  [Evil] key=value")

    @posix_only
    def test_argument_is_made_valid_utf8(self):
        outcome = self.run_report(b"AB\xffCD")
        self.assertEqual(outcome.exit_code, 0)
        request = self.sandbox.received[0]
        self.assertIn("<transactionId>AB\ufffdCD</transactionId>".encode(), request.body)
        # The request was well-formed: the service judged the ID, not the XML.
        self.assertNotIn("well-formed", request.answer.decode())
        self.assertEqual(self.results()["TRANSACTIONID"], "AB\ufffdCD")

    def test_values_outside_ascii_are_sent_whole(self):
        # The body's length counts bytes: a count of characters would cut the request.
        config = self.sandbox.client_config() + "[SOFTWERE]\nSWDEVNAME=Árvíztűrő Tükörfúrógép Kft.\nSWNAME=számlázó\n"
        self.write("config.ini", config)
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 0, outcome.stderr)
        self.assertEqual(len(self.sandbox.received), 3)
        for request in self.sandbox.received:
            self.assert_request_accepted(request)
            self.assertIn("<softwareDevName>Árvíztűrő Tükörfúrógép Kft.</softwareDevName>".encode(), request.body)
        self.assertIn("<invoiceStatus>DONE</invoiceStatus>", self.results()["ToQueryInvoiceStatus"])

    @posix_only
    def test_closed_console_streams_do_not_stop_the_run(self):
        read_end, write_end = os.pipe()
        os.close(read_end)  # every write to the console now fails with EPIPE
        try:
            completed = subprocess.run([*REPORT], cwd=self.workdir, stdin=subprocess.DEVNULL,
                                       stdout=write_end, stderr=write_end, timeout=60)
        finally:
            os.close(write_end)
        self.assertEqual(completed.returncode, 0)
        self.assertEqual(self.endpoints(), ["tokenExchange", "manageInvoice", "queryInvoiceStatus"])
        self.assertNotEqual(self.results()["TRANSACTIONID"], "")

    def test_service_address_with_trailing_slash(self):
        self.write("config.ini", self.sandbox.client_config().replace(self.sandbox.url, self.sandbox.url + "/"))
        self.assertEqual(self.run_report("ABC").exit_code, 0)
        self.assertEqual(self.endpoints(), ["queryInvoiceStatus"])

    def test_unencrypted_address_is_refused(self):
        plain = self.sandbox.url.replace("https://", "http://")
        self.write("config.ini", self.sandbox.client_config().replace(self.sandbox.url, plain))
        outcome = self.run_report()
        self.assertEqual((outcome.exit_code, outcome.stdout), (0, b""))
        self.assertEqual(self.sandbox.received, [])  # the password hash never left in the clear
        self.assertIn(b"not supported", outcome.stderr)

    def test_wrong_credentials_are_refused_and_recorded(self):
        for key, wrong, error in (("PASSWORD=", "PASSWORD=wrong", "INVALID_SECURITY_USER"),
                                  ("XML_WriteKey=", "XML_WriteKey=x", "INVALID_REQUEST_SIGNATURE")):
            with self.subTest(error):
                self.setUp()
                self.write("config.ini", self.sandbox.client_config().replace(key, wrong))
                outcome = self.run_report()
                self.assertEqual((outcome.exit_code, outcome.stdout), (0, b""))
                # Without a token and a transaction the later requests fail the schema first.
                self.assertEqual([r.error_code for r in self.sandbox.received][:1], [error])
                self.assertEqual(len(self.sandbox.received), 3)
                self.assertIn(f"<errorCode>{error}</errorCode>", self.results()["TokenExchange"])
                shown = subprocess.run([*RESULTS, self.path("Output.ini")], capture_output=True, text=True)
                self.assertEqual(shown.returncode, 1)
                self.assertRegex(shown.stdout, r"Token exchange +ERROR " + error)

    def test_without_config_the_run_goes_to_the_default_service(self):
        os.unlink(self.path("config.ini"))
        # No network here: a refusing proxy ends the transfers at once.
        proxy = "http://alice:Pr0xy-S3cret@127.0.0.1:1"
        env = dict(os.environ, https_proxy=proxy, HTTPS_PROXY=proxy)
        outcome = self.run_report(env=env)
        self.assertEqual((outcome.exit_code, outcome.stdout), (0, b""))
        self.assertEqual(self.sandbox.received, [])
        self.assertIn(b"Uses proxy env variable https_proxy == 'http://[redacted]@127.0.0.1:1'", outcome.stderr)
        self.assertNotIn(b"Pr0xy-S3cret", outcome.stderr)
        self.assertEqual(self.results(), {"TokenExchange": "", "ToManageInvoice": "", "ToQueryInvoiceStatus": "",
                                          "TRANSACTIONID": "", "TOKENEXCHANGEKEY": ""})
        self.assertNotIn(ABNORMAL_END, outcome.stderr)

    def test_proxy_credentials_never_reach_the_trace(self):
        with RefusingProxy() as proxy:
            url = f"http://alice:Pr0xy-S3cret@127.0.0.1:{proxy.port}"
            full = self.run_report(env=dict(os.environ, https_proxy=url, HTTPS_PROXY=url))
        self.assertEqual(full.exit_code, 0)
        secret = base64.b64encode(b"alice:Pr0xy-S3cret")
        self.assertIn(b"Proxy-Authorization: Basic " + secret, proxy.requests[0])
        self.assertIn(b"> Proxy-Authorization: [redacted]", full.stderr)
        self.assertNotIn(secret, full.stderr)
        self.assertNotIn(b"Pr0xy-S3cret", full.stderr)


class RefusingProxy:
    """A proxy on loopback that records each request head and asks for credentials."""

    def __init__(self):
        self.requests = []
        self._socket = socket.create_server(("127.0.0.1", 0))
        self.port = self._socket.getsockname()[1]
        self._thread = threading.Thread(target=self._serve, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._socket.close()

    def _serve(self):
        while True:
            try:
                connection, _ = self._socket.accept()
            except OSError:
                return
            with connection:
                head = b""
                while b"\r\n\r\n" not in head:
                    piece = connection.recv(4096)
                    if not piece:
                        break
                    head += piece
                self.requests.append(head)
                connection.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                                   b"Proxy-Authenticate: Basic realm=\"proxy\"\r\nContent-Length: 0\r\n"
                                   b"Connection: close\r\n\r\n")


if __name__ == "__main__":
    unittest.main()
