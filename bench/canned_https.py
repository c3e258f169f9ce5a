"""The benchmarks' fast HTTPS server on loopback.

It answers each POST at once with what `answer_for` gives (status, headers
and body in one write), keeps connections open, and makes each
connection's TLS handshake in that connection's own thread, as a real
server makes them side by side: made on accepting, one connection's
handshake would wait for the one before it to end. Subclasses set
`answers` (path -> bytes) or override `answer_for`, then call `start()`.
"""

import http.server
import socket
import ssl
import threading

from sandbox.certificates import make_authority_and_server


class CannedHttpsServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, directory, confirm_100_continue=True):
        super().__init__(("127.0.0.1", 0), CannedHandler)
        self.ca_file, cert, key = make_authority_and_server(directory, "bench")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.socket = context.wrap_socket(self.socket, server_side=True, do_handshake_on_connect=False)
        self.url = f"https://127.0.0.1:{self.server_address[1]}"
        self.confirm_100_continue = confirm_100_continue
        self.answers = {}
        self.bodies = {}

    def start(self):
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def answer_for(self, path, body):
        """The answer to a POST; the last body for each path is kept."""
        self.bodies[path] = body
        return self.answers.get(path, b"")

    def handle_error(self, request, client_address):
        pass


class CannedHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_expect_100(self):
        # Like many servers and proxies: no interim answer, the client waits.
        return super().handle_expect_100() if self.server.confirm_100_continue else True

    def setup(self):
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.request.do_handshake()
        super().setup()

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        answer = self.server.answer_for(self.path, body)
        # Status, headers and body in one write: split writes meet the
        # client's delayed acknowledgement and cost 40 ms each.
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/xml;charset=UTF-8\r\n"
                         b"Content-Length: " + str(len(answer)).encode() + b"\r\n\r\n" + answer)
