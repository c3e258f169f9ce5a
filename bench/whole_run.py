"""Whole runs of invoice-report beside what the same requests cost without it.

    python3 bench/whole_run.py [--rounds N] [--build DIR]

For each case the program's full run, three `curl` POSTs of the same three
bodies, and `libcurl_floor` (the same bodies posted by libcurl on fresh
connections) run against a fast canned HTTPS server on loopback, in
interleaved rounds; the table gives medians, ratios and peak memory. The
local work of a submission (the program against a closed port, so every
transfer fails at once) is set beside `local_work_floor` (parse, serialise,
Base64, CRC-32 and SHA-512 of the invoice in one small program); the
compressed submission of a 15 MB invoice (interface 3.0) beside `gzip -6` of
the same invoice and `local_work_floor --gzip`. Build first: cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
"""

import argparse
import datetime
import http.server
import os
import re
import shutil
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, ROOT)
sys.path.insert(0, os.path.dirname(__file__))

from make_invoice import grow  # noqa: E402
from sandbox.answers import Writer  # noqa: E402
from sandbox.certificates import make_authority_and_server  # noqa: E402
from sandbox.interfaces import V1_1  # noqa: E402
from sandbox.server import Sandbox  # noqa: E402
from sandbox.service import TechnicalUser, encrypt_token  # noqa: E402

PATHS = ["/invoiceService/tokenExchange", "/invoiceService/manageInvoice", "/invoiceService/queryInvoiceStatus"]


class CannedServer(http.server.ThreadingHTTPServer):
    """Answers each endpoint with a fixed, valid answer at once; keeps
    connections open; records the last body per path."""

    daemon_threads = True

    def __init__(self, directory, user, confirm_100_continue=True):
        super().__init__(("127.0.0.1", 0), CannedHandler)
        self.ca_file, cert, key = make_authority_and_server(directory, "bench")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.socket = context.wrap_socket(self.socket, server_side=True)
        self.url = f"https://127.0.0.1:{self.server_address[1]}"
        self.confirm_100_continue = confirm_100_continue
        self.bodies = {}
        writer = Writer(V1_1)
        now = datetime.datetime.now(datetime.timezone.utc)
        token = encrypt_token("BENCH-TOKEN-0001", user.exchange_key)
        self.answers = {
            PATHS[0]: writer.token_exchange("R1", token, now, now + datetime.timedelta(minutes=5)).encode(),
            PATHS[1]: writer.manage_invoice("R2", "BENCHTX0001").encode(),
            PATHS[2]: writer.status("R3", [(1, "DONE", [], False, None)]).encode(),
        }
        threading.Thread(target=self.serve_forever, daemon=True).start()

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
        super().setup()
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        self.server.bodies[self.path] = body
        answer = self.server.answers.get(self.path, b"")
        # Status, headers and body in one write: split writes meet the
        # client's delayed acknowledgement and cost 40 ms each.
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/xml;charset=UTF-8\r\n"
                         b"Content-Length: " + str(len(answer)).encode() + b"\r\n\r\n" + answer)


def timed(command, cwd):
    """Wall seconds and peak resident kilobytes of one command. GNU time
    reads the peak: a child forked from this (large) process would carry
    this process's resident size into its own peak."""
    report = os.path.join(cwd, ".peak")
    started = time.perf_counter()
    completed = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, *command], cwd=cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - started
    if completed.returncode != 0:
        raise RuntimeError(f"{command[0]} failed")
    with open(report) as peak:
        return elapsed, int(peak.read().split()[-1])


def workdir_for(invoice_size, url, ca_file, user, templates="templates", compressed=False):
    work = tempfile.mkdtemp(prefix="invoice-report-bench.")
    shutil.copytree(os.path.join(ROOT, templates), os.path.join(work, "templates"))
    if invoice_size:
        with open(os.path.join(ROOT, templates, "1.xml"), encoding="utf-8") as source:
            invoice = grow(source.read(), invoice_size)
        with open(os.path.join(work, "templates", "1.xml"), "w", encoding="utf-8") as out:
            out.write(invoice)
    if compressed:
        path = os.path.join(work, "templates", "manageInvoiceTemplate.xml")
        with open(path, encoding="utf-8") as source:
            text = source.read()
        with open(path, "w", encoding="utf-8") as out:
            out.write(text.replace("<compressedContent>false<", "<compressedContent>true<"))
    interface = "INTERFACE=3.0\n" if templates == "templates-3.0" else ""
    with open(os.path.join(work, "config.ini"), "w") as out:
        out.write(f"[HEAD]\nXML_WriteKey={user.signing_key}\nXML_ChangeKey={user.exchange_key}\n"
                  f"LOGIN={user.login}\nPASSWORD={user.password}\nTAXNUMBER={user.tax_number}\n"
                  f"[SERVICE]\nURL={url}\nCAFILE={ca_file}\n{interface}")
    return work


def median_ms(samples):
    return statistics.median(s for s, _ in samples) * 1000


def peak_mib(samples):
    return max(k for _, k in samples) / 1024


def run_case(name, invoice_size, confirm, rounds, build, scratch):
    user = TechnicalUser()
    server = CannedServer(scratch, user, confirm)
    work = workdir_for(invoice_size, server.url, server.ca_file, user)
    program = [os.path.join(build, "invoice-report")]
    timed(program, work)  # records the bodies
    bodies = []
    for i, path in enumerate(PATHS):
        body_file = os.path.join(work, f"body{i}.xml")
        with open(body_file, "wb") as out:
            out.write(server.bodies[path])
        bodies.append((server.url + path, body_file))
    curls = [["curl", "-sS", "-o", "/dev/null", "--cacert", server.ca_file, "-H", "Content-Type: application/xml",
              "--data-binary", "@" + body, url] for url, body in bodies]
    floor = [os.path.join(build, "bench", "libcurl_floor"), server.ca_file] + [x for pair in bodies for x in pair]
    samples = {"program": [], "curl": [], "floor": []}
    for _ in range(rounds):
        samples["program"].append(timed(program, work))
        curl_total = [timed(c, work) for c in curls]
        samples["curl"].append((sum(s for s, _ in curl_total), max(k for _, k in curl_total)))
        samples["floor"].append(timed(floor, work))
    server.shutdown()
    server.server_close()
    row = (name, median_ms(samples["program"]), median_ms(samples["curl"]), median_ms(samples["floor"]),
           peak_mib(samples["program"]))
    return row, work


def refuse_connections(work):
    """Points the run at a closed port, so that every transfer fails at once."""
    with open(os.path.join(work, "config.ini")) as source:
        config = source.read()
    with open(os.path.join(work, "config.ini"), "w") as out:
        out.write(re.sub(r"URL=\S+", "URL=https://127.0.0.1:1", config))


def local_work(name, work, rounds, build, invoice_bytes):
    refuse_connections(work)
    program = [os.path.join(build, "invoice-report")]
    floor = [os.path.join(build, "bench", "local_work_floor"), os.path.join(work, "templates", "1.xml")]
    ours, theirs = [], []
    for _ in range(rounds):
        ours.append(timed(program, work))
        theirs.append(timed(floor, work))
    return (name, median_ms(ours), median_ms(theirs), peak_mib(ours), invoice_bytes / (1 << 20))


def compressed_work(rounds, build, invoice_size):
    """The local work of a compressed 3.0 submission, beside gzip at the same level."""
    user = TechnicalUser()
    work = workdir_for(invoice_size, "https://127.0.0.1:1", "", user, "templates-3.0", compressed=True)
    invoice = os.path.join(work, "templates", "1.xml")
    program = [os.path.join(build, "invoice-report")]
    gzip = ["sh", "-c", f"gzip -6 -c {invoice} > /dev/null"]
    floor = [os.path.join(build, "bench", "local_work_floor"), "--gzip", invoice]
    samples = {"program": [], "gzip": [], "floor": []}
    for _ in range(rounds):
        samples["program"].append(timed(program, work))
        samples["gzip"].append(timed(gzip, work))
        samples["floor"].append(timed(floor, work))
    mib = os.path.getsize(invoice) / (1 << 20)
    shutil.rmtree(work, ignore_errors=True)
    return (median_ms(samples["program"]), median_ms(samples["gzip"]), median_ms(samples["floor"]),
            peak_mib(samples["program"]), mib)


def sandbox_row(rounds, build, scratch):
    with Sandbox() as sandbox:
        work = tempfile.mkdtemp(prefix="invoice-report-bench.", dir=scratch)
        shutil.copytree(os.path.join(ROOT, "templates"), os.path.join(work, "templates"))
        with open(os.path.join(work, "config.ini"), "w") as out:
            out.write(sandbox.client_config())
        samples = [timed([os.path.join(build, "invoice-report")], work) for _ in range(rounds)]
    return median_ms(samples), peak_mib(samples)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-rel"))
    arguments = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="invoice-report-bench.")
    # 7 MB is about the largest invoice that goes uncompressed: its Base64
    # text keeps the request under the service's 10 MB.
    cases = [("sample invoice", 0, True), ("1 MB invoice", 1 << 20, True),
             ("1 MB invoice, no 100-continue answer", 1 << 20, False), ("7 MB invoice", 7 << 20, True)]
    rows, works = [], {}
    for name, size, confirm in cases:
        row, work = run_case(name, size, confirm, arguments.rounds, arguments.build, scratch)
        rows.append(row)
        works[size] = work

    print(f"Full runs against the canned server, medians of {arguments.rounds} interleaved rounds:\n")
    print("| case | invoice-report | three curl POSTs | libcurl floor | ratio to curl | ratio to floor | peak memory |")
    print("|---|---|---|---|---|---|---|")
    for name, ours, curl, floor, peak in rows:
        print(f"| {name} | {ours:.1f} ms | {curl:.1f} ms | {floor:.1f} ms | {ours / curl:.2f}x | {ours / floor:.2f}x "
              f"| {peak:.1f} MiB |")

    sandbox_ms, sandbox_peak = sandbox_row(arguments.rounds, arguments.build, scratch)
    print(f"\nFull run against the sandbox (every check made), sample invoice: {sandbox_ms:.1f} ms, "
          f"peak {sandbox_peak:.1f} MiB.\n")

    print("Local work of a submission (transfers refused at once) beside the one-program floor:\n")
    print("| invoice | invoice-report | floor | ratio | peak memory | peak / invoice size |")
    print("|---|---|---|---|---|---|")
    locals_ = [local_work(f"{size >> 20} MB", works[size], arguments.rounds, arguments.build,
                          os.path.getsize(os.path.join(works[size], "templates", "1.xml")))
               for size in (1 << 20, 7 << 20)]
    for name, ours, floor, peak, mib in locals_:
        print(f"| {name} | {ours:.1f} ms | {floor:.1f} ms | {ours / floor:.2f}x | {peak:.1f} MiB | {peak / mib:.1f}x |")
    (_, t1, _, m1, _), (_, t7, _, m7, mib7) = locals_
    print(f"\n7 MB against 1 MB: {t7 / t1:.1f}x the time, {m7 / m1:.1f}x the memory.")
    print(f"Peak for the 7 MB invoice: {m7:.1f} MiB against 5 x invoice + 16 MiB = {5 * mib7 + 16:.1f} MiB.")

    ours, gzip, floor, peak, mib = compressed_work(arguments.rounds, arguments.build, 15_000_000)
    print("\nCompressed submission (3.0) of a 15 MB invoice, local work, beside gzip -6 of the same invoice and "
          "the one-program floor with gzip:\n")
    print("| invoice | invoice-report | gzip -6 | floor with gzip | ratio to gzip | ratio to floor | peak memory "
          "| 5 x invoice + 16 MiB |")
    print("|---|---|---|---|---|---|---|---|")
    print(f"| {mib:.1f} MiB | {ours:.1f} ms | {gzip:.1f} ms | {floor:.1f} ms | {ours / gzip:.2f}x | {ours / floor:.2f}x "
          f"| {peak:.1f} MiB | {5 * mib + 16:.1f} MiB |")
    for work in works.values():
        shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
