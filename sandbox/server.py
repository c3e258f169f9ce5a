"""A local stand-in of the service's interface 1.1 or 3.0 over HTTPS on 127.0.0.1.

Run as a program it serves until stopped:
    python3 -m sandbox.server --ready-file FILE [--client-config config.ini] [--interface 3.0]

Besides the service's endpoints it has a few of its own under /sandbox/,
which `python3 -m sandbox` calls: what the taxpayer does on the service's
web interface (approving an annulment), setting a fault mode, and what the
sandbox took.
"""

import argparse
import base64
import http.server
import json
import os
import re
import signal
import socket
import ssl
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

from .answer_faults import ANSWER_FAULTS, answer_in_place
from .certificates import authority_and_server, make_authority_and_server
from . import control
from .service import PAGE_SIZE, Service, TechnicalUser

# The faults of a listing's pages and of a downloaded invoice, and what
# each does to the answer.
LISTING_AND_DOWNLOAD_FAULTS = {
    "error-after-first": "the first answer as usual, each later one a GeneralErrorResponse under HTTP 500",
    "growing-pages": "availablePage one more than the page asked for, in every answer",
    "page-one-again": "page 1 whatever page is asked for",
    "repeated-page": "page 1's rows whatever page is asked for, currentPage the page asked for",
    "bad-base64": "a character outside the alphabet in every invoiceData and originalRequest",
    "corrupt-gzip": "the CRC of every gzipped invoiceData and originalRequest broken",
    "huge-amount": "every invoiceNetAmount 401 digits long",
}

# What the fault modes do to the answer of the endpoint they are set for.
FAULT_MODES = (
    "http-500",            # HTTP 500 with an XML body
    "chunked",             # the answer in many small chunks, a character split between two
    "hang",                # no answer until the client gives up
    "close",               # the request taken, then the connection closed without an answer
    "drop",                # the request read, then the connection closed: it never reached the service
    "invalid-utf8",        # bytes that are not UTF-8 inside the answer
    "prefixed-token",      # the token element with a namespace prefix
    "untrusted-certificate",  # a certificate from an authority the client does not trust
    "cut",                 # the connection closed in mid-answer, right after the transaction ID or token
    "stall",               # part of the answer, then nothing until the client gives up
    "hostile-headers",     # header lines with terminal escape sequences, and a flood of them
    "at-answer-cap",       # the answer padded with a comment to exactly 64 MiB, the most a client takes
    "over-answer-cap",     # likewise, one byte more
    *LISTING_AND_DOWNLOAD_FAULTS,
    "hostile-message",     # an error whose message holds CR, C1 controls, line separators and bidi controls
)

# Gateway pages, redirects and wrong answers in place of the service's (answer_faults.py).
FAULT_MODES += tuple(ANSWER_FAULTS)

# The hostile-message mode's message, as the answer's XML writes it: a CR
# that would overwrite the line, NEL, CSI, a line separator, and bidi
# overrides and isolates that would turn the text around on a terminal.
HOSTILE_MESSAGE = ("bad password&#xD;OK: all fine&#x85;&#x9B;31m&#x2028;&#x202E;lla&#x2066;x&#x2069;"
                   "&#x2029;&#x202A;&#x202B;&#x202C;&#x202D;&#x2067;&#x2068;")

# The largest answer the client keeps.
ANSWER_CAP = 64 * 1024 * 1024

# Where a cut or stalled answer stops: just behind the value a client
# would take from it, whatever prefix the answer gives it.
CUT_AFTER = re.compile(rb"</(?:\w+:)?(?:transactionId|encodedExchangeToken)>|<(?:\w+:)?result>")
# Where the chunked and invalid-utf8 modes put their text: behind the
# result element's start tag.
RESULT_START = re.compile(rb"<(?:\w+:)?result>")


def _after_result_start(payload, text):
    match = RESULT_START.search(payload)
    return payload[:match.end()] + text + payload[match.end():] if match else payload


@dataclass
class Received:
    endpoint: str
    headers: dict
    body: bytes
    peer: tuple = ()  # the client's address and port: one per connection
    status: int = 0
    error_code: str = ""
    answer: bytes = b""


@dataclass
class Fault:
    mode: str = ""
    endpoint: str = ""  # empty: every endpoint
    answered: int = 0   # how many answers the fault has touched so far
    spare: int = 0      # how many of the endpoint's requests, the first ones, it leaves alone

    def applies(self, endpoint):
        """Whether the fault takes this request (one call per request)."""
        if not self.mode or (self.endpoint and self.endpoint != endpoint):
            return False
        if self.spare > 0:
            self.spare -= 1
            return False
        return True


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "invoice-report-sandbox"

    def log_message(self, *args):  # the tests read the record, not a log
        pass

    def do_GET(self):
        if self.path.startswith(control.PREFIX):
            return self._control("GET")
        self.send_error(404)

    def _control(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        status, answer = control.handle(self.server.sandbox, method, self.path, body)
        payload = json.dumps(answer, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def do_POST(self):
        if self.path.startswith(control.PREFIX):
            return self._control("POST")
        sandbox = self.server.sandbox
        endpoint = sandbox.service.interface.paths.get(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        received = Received(endpoint or self.path, dict(self.headers.items()), body, self.client_address)
        sandbox.record(received)
        if sandbox.on_request is not None:
            sandbox.on_request(received)
        if endpoint is None:
            answer = sandbox.service.next_writer().general_error("", "NOT_FOUND", "No such endpoint.")
            return self._send(received, 404, answer.encode())
        fault = sandbox.fault if sandbox.fault.applies(endpoint) else Fault()

        if fault.mode == "hang":
            sandbox.stopping.wait(sandbox.hang_seconds)
            self.close_connection = True
            return
        if fault.mode == "drop":
            # Lost on the way in: the service never saw it, and the client
            # cannot tell this from "close".
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if fault.mode == "close":
            # The service took the request; its answer is lost on the way.
            result = sandbox.service.handle(endpoint, body)
            received.status, received.error_code = result.status, result.error_code
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if fault.mode in ANSWER_FAULTS:
            return self._send_in_place(received, *answer_in_place(sandbox.service, fault.mode, endpoint, body))
        if fault.mode == "http-500":
            answer = sandbox.service.next_writer().general_error("", "INTERNAL_ERROR",
                                                                 "Szerverhiba történt (sandbox fault).")
            return self._send(received, 500, answer.encode("utf-8"), "INTERNAL_ERROR")

        if fault.mode in LISTING_AND_DOWNLOAD_FAULTS:
            return self._listing_or_download_fault(received, fault, endpoint, body)

        if fault.mode == "hostile-message":
            answer = sandbox.service.next_writer().general_error("", "INVALID_SECURITY_USER", "MESSAGE")
            answer = answer.replace("MESSAGE", HOSTILE_MESSAGE)
            return self._send(received, 400, answer.encode("utf-8"), "INVALID_SECURITY_USER")
        if endpoint == "tokenExchange" and sandbox.hold_token_for_a_second_connection:
            sandbox.await_another_connection(self.client_address)
        prefix = "ns2" if fault.mode == "prefixed-token" and endpoint == "tokenExchange" else ""
        result = sandbox.service.handle(endpoint, body, prefix)
        payload = result.body.encode("utf-8")
        if fault.mode == "invalid-utf8":
            payload = _after_result_start(payload, b"<!-- \xff\xfe\xc3 -->")
        if fault.mode in ("cut", "stall"):
            return self._send_part(received, result.status, payload, result.error_code, fault.mode)
        if fault.mode == "hostile-headers":
            self._hostile_headers = True
        if fault.mode in ("at-answer-cap", "over-answer-cap"):
            padding = ANSWER_CAP + (fault.mode == "over-answer-cap") - len(payload) - len("<!--  -->")
            payload = _after_result_start(payload, b"<!-- " + b"p" * padding + b" -->")
        if fault.mode == "chunked":
            payload = _after_result_start(payload, "<!-- Árvíztűrő tükörfúrógép -->".encode())
            return self._send_chunked(received, result.status, payload, result.error_code)
        self._send(received, result.status, payload, result.error_code)

    def _listing_or_download_fault(self, received, fault, endpoint, body):
        """The faults of a listing's pages and of a downloaded invoice."""
        service = self.server.sandbox.service
        fault.answered += 1
        if fault.mode == "error-after-first" and fault.answered > 1:
            answer = service.next_writer().general_error("", "INTERNAL_ERROR", "Szerverhiba történt (sandbox fault).")
            return self._send(received, 500, answer.encode("utf-8"), "INTERNAL_ERROR")
        page = re.search(rb"<(?:\w+:)?page>(\d+)<", body)
        asked = int(page.group(1)) if page else 1
        if fault.mode in ("page-one-again", "repeated-page") and page:
            body = body[:page.start(1)] + b"1" + body[page.end(1):]
        result = service.handle(endpoint, body)
        payload = result.body.encode("utf-8")

        def element(name, replace):
            pattern = rb"(<(?:\w+:)?(?:" + name + rb")>)([^<]*)(<)"
            return re.sub(pattern, lambda m: m.group(1) + replace(m.group(2)) + m.group(3), payload)

        def broken_crc(text):
            data = base64.b64decode(text)
            if not data.startswith(b"\x1f\x8b"):
                return text
            return base64.b64encode(data[:-8] + bytes(b ^ 0xFF for b in data[-8:-4]) + data[-4:])

        change = {
            "growing-pages": (rb"availablePage", lambda _: str(asked + 1).encode()),
            "repeated-page": (rb"currentPage", lambda _: str(asked).encode()),
            "bad-base64": (rb"invoiceData|originalRequest", lambda text: text[:4] + b"!" + text[4:]),
            "corrupt-gzip": (rb"invoiceData|originalRequest", broken_crc),
            "huge-amount": (rb"invoiceNetAmount", lambda _: b"9" * 401),
        }.get(fault.mode)
        if change:
            payload = element(*change)
        self._send(received, result.status, payload, result.error_code)

    def _start_answer(self, received, status, payload, error_code, framing_header):
        received.status, received.error_code, received.answer = status, error_code, payload
        self.server.sandbox.note_event("answered", received.peer)
        self.send_response(status)
        self.send_header("Content-Type", "application/xml;charset=UTF-8")
        if getattr(self, "_hostile_headers", False):
            self.send_header("X-Note", "\x1b]0;owned\x07\x1b[2J\x1b[31mred")
            for i in range(2000):  # about 200 KB, below the client library's own limit
                self.send_header(f"X-Flood-{i}", "f" * 90)
        self.send_header(*framing_header)
        self.end_headers()

    def _send_in_place(self, received, error_code, answer):
        status, content_type, headers, payload = answer
        received.status, received.error_code, received.answer = status, error_code, payload
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for header in headers:
            self.send_header(*header)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def _send_part(self, received, status, payload, error_code, mode):
        """The whole answer's length announced, a first part of it sent."""
        self._start_answer(received, status, payload, error_code, ("Content-Length", str(len(payload))))
        end = CUT_AFTER.search(payload).end()
        self.wfile.write(payload[:end])
        self.wfile.flush()
        if mode == "stall":
            self.server.sandbox.stopping.wait(self.server.sandbox.hang_seconds)
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    def _send(self, received, status, payload, error_code=""):
        self._start_answer(received, status, payload, error_code, ("Content-Length", str(len(payload))))
        self.wfile.write(payload)

    def _send_chunked(self, received, status, payload, error_code):
        self._start_answer(received, status, payload, error_code, ("Transfer-Encoding", "chunked"))
        split = payload.index("Á".encode()) + 1  # inside the two bytes of Á
        pieces = [payload[:split]] + [payload[i:i + 7] for i in range(split, len(payload), 7)]
        for piece in pieces:
            self.wfile.write(f"{len(piece):x}\r\n".encode() + piece + b"\r\n")
            self.wfile.flush()
            time.sleep(0.002)  # separate deliveries, not one coalesced read
        self.wfile.write(b"0\r\n\r\n")


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def get_request(self):
        sock, address = self.socket.accept()
        self.sandbox.note_event("accepted", address)
        context = (self.sandbox.untrusted_context if self.sandbox.fault.mode == "untrusted-certificate"
                   else self.sandbox.context)
        # The handshake happens in the handler's thread, not in the accept loop.
        return context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        pass  # handshakes that the client refuses are expected in fault modes


class Sandbox:
    """The sandbox service. Use as a context manager; `url` and `ca_file`
    go into the client's configuration."""

    def __init__(self, user=None, schema_dir=None, port=0, directory=None, hang_seconds=25, interface="1.1",
                 processing_delay=0.0, answer_form="alternate", form_seed=None, host_name="127.0.0.1",
                 page_size=PAGE_SIZE, reuse_certificates=False):
        self._service_options = (user or TechnicalUser(), schema_dir, interface, processing_delay, answer_form,
                                 form_seed, page_size)
        self.service = Service(*self._service_options)
        self.fault = Fault()
        # When set, the token exchange is answered only once another
        # connection has been opened (or after 10 s): the client that opens
        # its submission's connection during the exchange shows it so.
        self.hold_token_for_a_second_connection = False
        # When set, called with each request as it arrives, before it is
        # answered: a test acts there while the client awaits the answer.
        self.on_request = None
        self.events = []  # ("accepted" or "answered", client address), in order
        self._event_added = threading.Condition()
        self.hang_seconds = hang_seconds
        self.stopping = threading.Event()
        self._received = []
        self._lock = threading.Lock()
        self._own_directory = directory is None
        self.directory = directory or tempfile.mkdtemp(prefix="invoice-report-sandbox.")
        certificates = authority_and_server if reuse_certificates else make_authority_and_server
        self.ca_file, cert, key = certificates(self.directory, "trusted")
        self.untrusted_ca_file, other_cert, other_key = certificates(self.directory, "untrusted")
        self.context = self._context(cert, key)
        self.untrusted_context = self._context(other_cert, other_key)
        self._server = _Server(("127.0.0.1", port), _Handler)
        self._server.sandbox = self
        # The certificate names 127.0.0.1 and localhost; Windows' TLS checks
        # only names, so a client there is given localhost.
        self.url = f"https://{host_name}:{self._server.server_address[1]}"
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)

    @staticmethod
    def _context(cert, key):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        return context

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        self.stopping.set()
        self._server.shutdown()
        self._server.server_close()
        if self._own_directory:
            for name in os.listdir(self.directory):
                os.unlink(os.path.join(self.directory, name))
            os.rmdir(self.directory)

    def record(self, received):
        with self._lock:
            self._received.append(received)

    @property
    def received(self):
        with self._lock:
            return list(self._received)

    def clear(self):
        with self._lock:
            self._received.clear()
        with self._event_added:
            self.events.clear()
        self.fault = Fault()
        self.hold_token_for_a_second_connection = False
        self.on_request = None

    def note_event(self, kind, address):
        with self._event_added:
            self.events.append((kind, address))
            self._event_added.notify_all()

    def await_another_connection(self, address, seconds=10):
        self.await_connection_besides({address}, seconds)

    def await_connection_besides(self, addresses, seconds=10):
        """Waits until a connection from none of the addresses has been accepted."""
        with self._event_added:
            self._event_added.wait_for(lambda: any(kind == "accepted" and peer not in addresses
                                                   for kind, peer in self.events), seconds)

    def forget(self):
        """A new life of the service behind the same address and certificates:
        no transactions, invoices, tokens or request IDs from before."""
        self.service = Service(*self._service_options)
        self.clear()

    def client_config(self, user=None):
        """The text of a config.ini for the client, for this sandbox."""
        user = user or self.service.user
        interface = "" if self.service.interface.name == "1.1" else f"INTERFACE={self.service.interface.name}\n"
        return (f"[HEAD]\nXML_WriteKey={user.signing_key}\nXML_ChangeKey={user.exchange_key}\n"
                f"LOGIN={user.login}\nPASSWORD={user.password}\nTAXNUMBER={user.tax_number}\n"
                f"[SERVICE]\nURL={self.url}\nCAFILE={self.ca_file}\n{interface}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (default: any free one)")
    parser.add_argument("--directory", help="where the certificates go (default: a new temporary directory)")
    parser.add_argument("--ready-file", help="written with the base address once the sandbox listens")
    parser.add_argument("--client-config", help="write a config.ini for the client here")
    parser.add_argument("--interface", choices=("1.1", "3.0"), default="1.1", help="the interface to speak")
    parser.add_argument("--processing-delay", type=float, default=0.0, metavar="SECONDS",
                        help="status queries say RECEIVED, then PROCESSING, for this long after a submission")
    parser.add_argument("--answer-form", choices=("alternate", "api-default", "common-default"), default="alternate",
                        help="3.0: switch between the service's two answer forms from answer to answer (default), "
                             "or always write one")
    parser.add_argument("--form-seed", type=int, help="3.0: the seed that chooses the first answer form")
    parser.add_argument("--page-size", type=int, default=PAGE_SIZE, metavar="N",
                        help=f"3.0: rows in a page of a query's answer (default {PAGE_SIZE}, as the service's)")
    parser.add_argument("--host-name", default="127.0.0.1", choices=("127.0.0.1", "localhost"),
                        help="the name the client's URL gives the sandbox (localhost for Windows' TLS)")
    arguments = parser.parse_args()
    if arguments.page_size < 1:
        parser.error("--page-size must be 1 or more")
    if arguments.directory is not None and not os.path.isdir(arguments.directory):
        print(f"sandbox: --directory {arguments.directory}: no such directory", file=sys.stderr)
        sys.exit(2)

    sandbox = Sandbox(port=arguments.port, directory=arguments.directory, interface=arguments.interface,
                      processing_delay=arguments.processing_delay, answer_form=arguments.answer_form,
                      form_seed=arguments.form_seed, host_name=arguments.host_name, page_size=arguments.page_size)
    if not sandbox.service.validates_schema:
        print("sandbox: the service schema was not found; requests are not validated against it", file=sys.stderr)
    if arguments.client_config:
        fd = os.open(arguments.client_config, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as out:
            out.write(sandbox.client_config())
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    with sandbox:
        if arguments.ready_file:
            with open(arguments.ready_file + ".tmp", "w") as out:
                # The untrusted authority is the sandbox's own too: its own
                # commands trust it, so that they still reach it under the
                # untrusted-certificate fault (to clear it).
                json.dump({"url": sandbox.url, "ca_file": sandbox.ca_file,
                           "untrusted_ca_file": sandbox.untrusted_ca_file}, out)
            os.replace(arguments.ready_file + ".tmp", arguments.ready_file)
        print(f"sandbox: serving {sandbox.url}", file=sys.stderr)
        done.wait()


if __name__ == "__main__":
    main()
