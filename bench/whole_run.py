"""Whole runs of invoice-report beside what the same requests cost without it.

    python3 bench/whole_run.py [--rounds N] [--build DIR] [--round-trip-only | --only results]

For each case the program's full run, three `curl` POSTs of the same three
bodies, and `libcurl_floor` (the same bodies posted by libcurl on fresh
connections) run against a fast canned HTTPS server on loopback, in
interleaved rounds; the table gives medians, ratios and peak memory. The
local work of a submission is set beside `local_work_floor`, one streaming
pass (SAX, line form, gzip -1 where compressed, Base64, digest) that prints
the same digest as the program's pass: the program's own pass alone
(`one_pass`) on a 20 MB invoice, and the whole program (against a closed
port, so every transfer fails at once) on a 14 MB compressed 3.0 one. Peak
memory of the local work at 1, 5, 10 and 15 MB in both interfaces.
`invoice-results` on a result file with a 20 MB answer beside
`base64 -d | xmllint --huge --noout` of that answer, and with `--xml`
(`--only results` runs that case alone). The sample full run over a
40 ms round trip (bench/delaying_proxy.py in front of the canned server,
which makes each connection's TLS handshake in that connection's thread),
with the TCP handshake delayed and without, beside libcurl on one reused
connection and on three fresh ones; `--round-trip-only` runs that case
alone. Build first: cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
"""

import argparse
import datetime
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, ROOT)
sys.path.insert(0, os.path.dirname(__file__))

from canned_https import CannedHttpsServer  # noqa: E402
from delaying_proxy import DelayingProxy  # noqa: E402
from make_invoice import grow  # noqa: E402
from sandbox.answers import ProcessingResult, Writer  # noqa: E402
from sandbox.interfaces import V1_1  # noqa: E402
from sandbox.server import Sandbox  # noqa: E402
from sandbox.service import TechnicalUser, encrypt_token  # noqa: E402

PATHS = ["/invoiceService/tokenExchange", "/invoiceService/manageInvoice", "/invoiceService/queryInvoiceStatus"]


class CannedServer(CannedHttpsServer):
    """Answers each endpoint of interface 1.1 with a fixed, valid answer;
    records the last body per path."""

    def __init__(self, directory, user, confirm_100_continue=True):
        super().__init__(directory, confirm_100_continue)
        writer = Writer(V1_1)
        now = datetime.datetime.now(datetime.timezone.utc)
        token = encrypt_token("BENCH-TOKEN-0001", user.exchange_key)
        self.answers = {
            PATHS[0]: writer.token_exchange("R1", token, now, now + datetime.timedelta(minutes=5)).encode(),
            PATHS[1]: writer.manage_invoice("R2", "BENCHTX0001").encode(),
            PATHS[2]: writer.status("R3", [ProcessingResult(1, "DONE", [], [], False)]).encode(),
        }
        self.start()


def recorded_bodies(server, work, url):
    """The bodies of the run the server has just answered, each in a file of
    the work directory: (URL, file) for each request, in order."""
    pairs = []
    for i, path in enumerate(PATHS):
        body_file = os.path.join(work, f"body{i}.xml")
        with open(body_file, "wb") as out:
            out.write(server.bodies[path])
        pairs.append((url + path, body_file))
    return pairs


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
    bodies = recorded_bodies(server, work, server.url)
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


def interleaved(commands, rounds, cwd):
    """Medians (ms) and peaks (MiB) of commands run in interleaved rounds."""
    samples = {name: [] for name in commands}
    for _ in range(rounds):
        for name, command in commands.items():
            samples[name].append(timed(command, cwd))
    return {name: (median_ms(s), peak_mib(s)) for name, s in samples.items()}


def one_pass_rows(rounds, build, scratch):
    """The program's pass beside the streaming floor; the digests must agree."""
    rows = []
    for name, size, templates, flags in [("20 MB, 1.1 (CRC-32)", 20_000_000, "templates", []),
                                         ("14 MB, 3.0, gzip -1 (SHA3-512)", 14_000_000, "templates-3.0",
                                          ["--gzip", "--sha3"])]:
        invoice = os.path.join(scratch, f"pass-{size}.xml")
        with open(os.path.join(ROOT, templates, "1.xml"), encoding="utf-8") as source:
            grown = grow(source.read(), size)
        with open(invoice, "w", encoding="utf-8") as out:
            out.write(grown)
        ours = [os.path.join(build, "bench", "one_pass"), *flags, invoice]
        floor = [os.path.join(build, "bench", "local_work_floor"), *flags, invoice]
        digests = {subprocess.run(c, capture_output=True, text=True, check=True).stdout for c in (ours, floor)}
        if len(digests) != 1:
            raise RuntimeError(f"{name}: the program's pass and the floor disagree")
        result = interleaved({"program": ours, "floor": floor}, rounds, scratch)
        rows.append((name, *result["program"], *result["floor"]))
        os.remove(invoice)
    return rows


def compressed_work(rounds, build, invoice_size):
    """The whole program's local work on a compressed 3.0 submission, beside the floor."""
    user = TechnicalUser()
    work = workdir_for(invoice_size, "https://127.0.0.1:1", "", user, "templates-3.0", compressed=True)
    invoice = os.path.join(work, "templates", "1.xml")
    result = interleaved({"program": [os.path.join(build, "invoice-report")],
                          "floor": [os.path.join(build, "bench", "local_work_floor"), "--gzip", "--sha3", invoice]},
                         rounds, work)
    mib = os.path.getsize(invoice) / (1 << 20)
    shutil.rmtree(work, ignore_errors=True)
    return (*result["program"], *result["floor"], mib)


def peak_table(rounds, build):
    """Peak memory of the local work by invoice size, interface and compression."""
    user = TechnicalUser()
    forms = [("1.1", "templates", False), ("3.0", "templates-3.0", False), ("3.0 compressed", "templates-3.0", True)]
    rows = []
    for megabytes in (1, 5, 10, 15):
        row = [megabytes]
        for _, templates, compressed in forms:
            work = workdir_for(megabytes * 1_000_000, "https://127.0.0.1:1", "", user, templates, compressed)
            program = [os.path.join(build, "invoice-report")]
            refused = subprocess.run(program, cwd=work, capture_output=True).returncode == 3
            samples = [timed_any(program, work) for _ in range(max(3, rounds // 3))]
            row.append((max(k for _, k in samples) / 1024, refused))
            shutil.rmtree(work, ignore_errors=True)
        rows.append(row)
    return [name for name, _, _ in forms], rows


def timed_any(command, cwd):
    """timed(), whatever the exit code (a refusal is a run too)."""
    report = os.path.join(cwd, ".peak")
    started = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, *command], cwd=cwd,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - started
    with open(report) as peak:
        return elapsed, int(peak.read().split()[-1])


def results_row(rounds, build, scratch, answer_bytes=20_000_000):
    """invoice-results on a status answer of about 20 MB (an original
    request of that size) beside `base64 -d | xmllint --noout` of it."""
    import base64
    from sandbox.interfaces import V3_0
    original = base64.b64encode(os.urandom(answer_bytes * 3 // 4)).decode()
    answer = Writer(V3_0).status("R3", [ProcessingResult(1, "DONE", [], [], False, original)]).encode()
    encoded = base64.b64encode(answer)
    work = tempfile.mkdtemp(prefix="invoice-report-bench.", dir=scratch)
    with open(os.path.join(work, "answer.b64"), "wb") as out:
        out.write(encoded)
    with open(os.path.join(work, "Output.ini"), "wb") as out:
        out.write(b"[Response]\nTokenExchange=\nToManageInvoice=\nToQueryInvoiceStatus=" + encoded +
                  b"\nTRANSACTIONID=BENCH\nTOKENEXCHANGEKEY=\n")
    program = os.path.join(build, "invoice-results")
    result = interleaved({"program": [program], "program --xml": [program, "--xml"],
                          "floor": ["sh", "-c", "base64 -d answer.b64 | xmllint --huge --noout -"]}, rounds, work)
    shutil.rmtree(work, ignore_errors=True)
    return (len(answer) / (1 << 20), *result["program"], *result["floor"], *result["program --xml"])


def print_results_row(rounds, build, scratch):
    mib, ours, our_peak, floor, floor_peak, xml, xml_peak = results_row(rounds, build, scratch)
    print(f"\ninvoice-results on a result file with a {mib:.1f} MiB status answer: {ours:.1f} ms beside "
          f"`base64 -d | xmllint --huge --noout` {floor:.1f} ms, {ours / floor:.2f}x; peak {our_peak:.1f} MiB, "
          f"{our_peak / mib:.2f}x the answer (xmllint: {floor_peak:.1f} MiB). With --xml (the whole answer and its "
          f"original request printed): {xml:.1f} ms, peak {xml_peak:.1f} MiB, {xml_peak / mib:.2f}x the answer.")


def long_round_trip_row(rounds, build, scratch, one_way_seconds=0.020, tcp_handshake=True):
    """The sample full run over a 40 ms round trip (a delaying proxy in front
    of the canned server) beside libcurl posting the same bodies on one
    connection, reused, and on three fresh ones. The three take turns at
    going first in a round. Gives the medians (ms) and the median of the
    rounds' ratios of the program to the reused connection."""
    user = TechnicalUser()
    server = CannedServer(scratch, user)
    with DelayingProxy(server.server_address[1], one_way_seconds, tcp_handshake=tcp_handshake) as proxy:
        url = f"https://127.0.0.1:{proxy.port}"
        work = workdir_for(0, url, server.ca_file, user)
        program = [os.path.join(build, "invoice-report")]
        timed(program, work)  # records the bodies
        pairs = [x for pair in recorded_bodies(server, work, url) for x in pair]
        floor = [os.path.join(build, "bench", "libcurl_floor")]
        commands = [("program", program), ("reused", floor + ["--reuse", server.ca_file, *pairs]),
                    ("fresh", floor + [server.ca_file, *pairs])]
        samples = {name: [] for name, _ in commands}
        for round_number in range(rounds):
            turn = round_number % len(commands)
            for name, command in commands[turn:] + commands[:turn]:
                samples[name].append(timed(command, work)[0])
    server.shutdown()
    server.server_close()
    shutil.rmtree(work, ignore_errors=True)
    ratios = [ours / reused for ours, reused in zip(samples["program"], samples["reused"])]
    return (*(statistics.median(samples[name]) * 1000 for name, _ in commands), statistics.median(ratios))


def round_trip_report(rounds, build, scratch):
    """Both forms of the proxy: the TCP handshake delayed (as on a real
    path) and not (data only)."""
    lines = []
    for tcp_handshake, form in ((True, "TCP handshake delayed too"), (False, "data only delayed")):
        load = os.getloadavg()[0]
        ours, reused, fresh, ratio = long_round_trip_row(rounds, build, scratch, tcp_handshake=tcp_handshake)
        lines.append(f"Sample full run over a 40 ms round trip (a delaying proxy on loopback, {form}; load average "
                     f"{load:.1f} before, {os.getloadavg()[0]:.1f} after; medians of {rounds} rounds): {ours:.1f} ms "
                     f"beside libcurl on one reused connection {reused:.1f} ms ({ours / reused:.2f}x; median of the "
                     f"rounds' ratios {ratio:.2f}x) and on three fresh ones {fresh:.1f} ms ({ours / fresh:.2f}x).")
    return "\n\n".join(lines)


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
    parser.add_argument("--round-trip-only", action="store_true", help="run only the 40 ms round trip case")
    parser.add_argument("--only", choices=["results"],
                        help="run one case alone: results, invoice-results beside base64 -d | xmllint")
    arguments = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="invoice-report-bench.")
    if arguments.round_trip_only:
        print(round_trip_report(arguments.rounds, arguments.build, scratch))
        shutil.rmtree(scratch, ignore_errors=True)
        return
    if arguments.only == "results":
        print_results_row(arguments.rounds, arguments.build, scratch)
        shutil.rmtree(scratch, ignore_errors=True)
        return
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

    print("\n" + round_trip_report(arguments.rounds, arguments.build, scratch))

    sandbox_ms, sandbox_peak = sandbox_row(arguments.rounds, arguments.build, scratch)
    print(f"\nFull run against the sandbox (every check made), sample invoice: {sandbox_ms:.1f} ms, "
          f"peak {sandbox_peak:.1f} MiB.\n")

    print("The one pass alone (`one_pass`, the library function a submission calls) beside the streaming floor; "
          "both print the same digest:\n")
    print("| invoice | one pass | floor | ratio | peak memory | floor's peak |")
    print("|---|---|---|---|---|---|")
    for name, ours, our_peak, floor, floor_peak in one_pass_rows(arguments.rounds, arguments.build, scratch):
        print(f"| {name} | {ours:.1f} ms | {floor:.1f} ms | {ours / floor:.2f}x | {our_peak:.1f} MiB | {floor_peak:.1f} MiB |")

    ours, our_peak, floor, floor_peak, mib = compressed_work(arguments.rounds, arguments.build, 14_000_000)
    print(f"\nLocal work of the whole program, compressed 3.0 submission of a {mib:.1f} MiB invoice (transfers refused "
          f"at once): {ours:.1f} ms beside the floor's {floor:.1f} ms, {ours / floor:.2f}x; peak {our_peak:.1f} MiB.\n")

    names, rows = peak_table(arguments.rounds, arguments.build)
    print("Peak memory of a run's local work (transfers refused at once; \"refused\": over the service's 10 MB body, "
          "refused before sending, as the service would):\n")
    print("| invoice | " + " | ".join(names) + " |")
    print("|---|" + "---|" * len(names))
    for megabytes, *cells in rows:
        print(f"| {megabytes} MB | " + " | ".join(f"{peak:.1f} MiB" + (" (refused)" if refused else "")
                                                for peak, refused in cells) + " |")

    print_results_row(arguments.rounds, arguments.build, scratch)
    for work in works.values():
        shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
