"""invoice-service submit of 100 invoices beside what the same work costs
without it. Each round starts without a journal, so each submission
makes it anew (the journal's own cost: bench/hot_functions_bench
--benchmark_filter=Journal).

    python3 bench/submit_batch.py [--rounds N] [--build DIR] [--no-validate] [--many-only [--versus DIR]]

For 100 invoices of 10 KB and of 100 KB, `invoice-service submit` runs
against a fast canned HTTPS server of interface 3.0 on loopback, in
interleaved rounds with `submit_floor`: a minimal program that reads,
serialises, Base64-encodes and hashes the same 100 files (gzipping them at
level 1 when the program's request was compressed) and posts the program's
own request body once with libcurl. The table gives medians, their ratio and
peak memory. The 100 KB batch is over the service's 10 MB body limit as
Base64, so it goes compressed: its invoices are set beside `gzip -1` of the
same bytes (size, time, and the XFL byte of our gzip header: 4 is level 1).
Then 1,000 invoices of 100 KB, ten batches sent one after another, the
program alone (the floor posts one body): its times and peak memory,
which a submission that holds one batch at a time keeps flat however
many files it is given. `--many-only` runs that case alone; with
`--versus DIR` also another build's program, the two in turns (each
round one run of each, the first of a round alternating).
`--no-validate` runs `submit --no-validate`: the schema and the service's
rules are then left to the service, and the program does the floor's work
(the default run validates every file first, which the floor does not;
what validation costs is bench/validate_files.py's).
Build first: cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
"""

import argparse
import base64
import collections
import datetime
import gzip
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, ROOT)
sys.path.insert(0, os.path.dirname(__file__))

from canned_https import CannedHttpsServer  # noqa: E402
from make_invoice import grow  # noqa: E402
from sandbox.answers import Writer  # noqa: E402
from sandbox.interfaces import V3_0  # noqa: E402
from sandbox.service import TechnicalUser, encrypt_token  # noqa: E402

TOKEN_PATH = "/invoiceService/v3/tokenExchange"
MANAGE_PATH = "/invoiceService/v3/manageInvoice"


class CannedServer30(CannedHttpsServer):
    """Answers the token exchange and the submission of interface 3.0 at
    once; records the last body per path."""

    def __init__(self, directory, user):
        super().__init__(directory)
        writer = Writer(V3_0)
        now = datetime.datetime.now(datetime.timezone.utc)
        token = encrypt_token("BENCH-TOKEN-0001", user.exchange_key)
        self.answers = {
            TOKEN_PATH: writer.token_exchange("R1", token, now, now + datetime.timedelta(minutes=5)).encode(),
            MANAGE_PATH: writer.manage_invoice("R2", "BENCHTX0001").encode(),
        }
        self.start()


class CountingServer30(CannedServer30):
    """The same, counting the requests to each path."""

    def __init__(self, directory, user):
        self.posted = collections.Counter()
        super().__init__(directory, user)

    def answer_for(self, path, body):
        self.posted[path] += 1
        return super().answer_for(path, body)


def timed(command, cwd):
    """Wall seconds, CPU seconds (user and system) and peak resident
    kilobytes of one command, as GNU time reads them. On a machine that
    others share, the CPU time is the steadier measure."""
    report = os.path.join(cwd, ".times")
    completed = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", report, *command], cwd=cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if completed.returncode != 0:
        raise RuntimeError(f"{command[0]} failed")
    with open(report) as times:
        wall, user, system, peak = times.read().split()[-4:]
    return float(wall), float(user) + float(system), int(peak)


def median_ms(samples, which):
    return statistics.median(sample[which] for sample in samples) * 1000


def peak_mib(samples):
    return max(sample[2] for sample in samples) / 1024


def invoice_of_size(size):
    """The sample invoice grown so that it is `size` bytes as sent (white
    space between elements dropped)."""
    with open(os.path.join(ROOT, "templates-3.0", "1.xml"), encoding="utf-8") as source:
        sample = source.read()
    sent = len(re.sub(rb">\s+<", b"><", grow(sample, size).encode()))
    return grow(sample, size * size // sent)


def batch_workdir(size, server, user, count=100):
    work = tempfile.mkdtemp(prefix="invoice-service-bench.")
    sample = invoice_of_size(size)
    files = []
    for i in range(count):
        name = os.path.join(work, f"{i + 1:04d}.xml")
        with open(name, "w", encoding="utf-8") as out:
            out.write(sample.replace("SBX-2026-000001", f"BENCH-{i + 1:04d}"))
        files.append(name)
    with open(os.path.join(work, "config.ini"), "w") as out:
        out.write(f"[HEAD]\nXML_WriteKey={user.signing_key}\nXML_ChangeKey={user.exchange_key}\n"
                  f"LOGIN={user.login}\nPASSWORD={user.password}\nTAXNUMBER={user.tax_number}\n"
                  f"[SERVICE]\nURL={server.url}\nCAFILE={server.ca_file}\n")
    return work, files


def sent_invoices(body):
    """The invoiceData of each index of a request body, decoded, and whether compressed."""
    compressed = b"<compressedContent>true</compressedContent>" in body
    return [base64.b64decode(data) for data in re.findall(rb"<invoiceData>([^<]*)</invoiceData>", body)], compressed


def gzip_beside(work, invoices, rounds):
    """gzip -1 of the same uncompressed invoices: its time (median) and size."""
    plain_dir = os.path.join(work, "plain")
    os.makedirs(plain_dir, exist_ok=True)
    names = []
    for i, data in enumerate(invoices):
        name = os.path.join(plain_dir, f"{i}.xml")
        with open(name, "wb") as out:
            out.write(gzip.decompress(data))
        names.append(name)
    command = ["sh", "-c", "for f in " + " ".join(names) + "; do gzip -1 -c \"$f\"; done > gzipped"]
    samples = [timed(command, work) for _ in range(rounds)]
    return median_ms(samples, 0), median_ms(samples, 1), os.path.getsize(os.path.join(work, "gzipped"))


def forget_journal(work):
    """Each round is a first submission: the journal of the last one would
    refuse the same invoices as taken."""
    for suffix in ("", "-wal", "-shm"):
        path = os.path.join(work, "invoice-service.journal" + suffix)
        if os.path.exists(path):
            os.remove(path)


def run_case(size, rounds, build, scratch, options):
    user = TechnicalUser()
    server = CannedServer30(scratch, user)
    work, files = batch_workdir(size, server, user)
    program = [os.path.join(build, "invoice-service"), "submit", *options, *files]
    timed(program, work)  # records the body
    forget_journal(work)
    body_file = os.path.join(work, "body.xml")
    body = server.bodies[MANAGE_PATH]
    with open(body_file, "wb") as out:
        out.write(body)
    invoices, compressed = sent_invoices(body)
    floor = [os.path.join(build, "bench", "submit_floor"), *(["--gzip"] if compressed else []), server.ca_file,
             server.url + MANAGE_PATH, body_file, *files]
    samples = {"program": [], "floor": []}
    for _ in range(rounds):
        samples["program"].append(timed(program, work))
        forget_journal(work)
        samples["floor"].append(timed(floor, work))
    gzip_row = None
    if compressed:
        gzip_ms, gzip_cpu_ms, gzip_bytes = gzip_beside(work, invoices, rounds)
        ours = sum(len(data) for data in invoices)
        gzip_row = (gzip_ms, gzip_cpu_ms, gzip_bytes, ours, sorted({data[8] for data in invoices}))
    server.shutdown()
    server.server_close()
    shutil.rmtree(work, ignore_errors=True)
    return (f"100 x {size // 1000} KB", len(body) / (1 << 20), compressed,
            median_ms(samples["program"], 0), median_ms(samples["floor"], 0),
            median_ms(samples["program"], 1), median_ms(samples["floor"], 1),
            peak_mib(samples["program"]), peak_mib(samples["floor"])), gzip_row


def run_many(size, count, rounds, build, scratch, options):
    """The program alone on `count` invoices: medians of wall and CPU time,
    the largest peak, and the requests it sent."""
    user = TechnicalUser()
    server = CountingServer30(scratch, user)
    work, files = batch_workdir(size, server, user, count)
    program = [os.path.join(build, "invoice-service"), "submit", *options, *files]
    samples = []
    for _ in range(rounds):
        samples.append(timed(program, work))
        forget_journal(work)
    server.shutdown()
    server.server_close()
    shutil.rmtree(work, ignore_errors=True)
    return median_ms(samples, 0), median_ms(samples, 1), peak_mib(samples), server.posted[MANAGE_PATH] // rounds


def print_many(rounds, builds, scratch, options):
    """Each build's program on 1,000 invoices of 100 KB, the builds in turns."""
    runs = {build: [] for build in builds}
    for r in range(rounds):
        for build in builds if r % 2 == 0 else builds[::-1]:
            runs[build].append(run_many(100_000, 1000, 1, build, scratch, options))
    for build, samples in runs.items():
        print(f"\nsubmit of 1,000 x 100 KB ({samples[0][3]} requests), {build}, medians of {rounds} rounds: "
              f"{statistics.median(s[0] for s in samples):.1f} ms, CPU {statistics.median(s[1] for s in samples):.1f} ms, "
              f"peak memory {max(s[2] for s in samples):.1f} MiB")
    if len(builds) == 2:
        ratios = [after[1] / before[1] for after, before in zip(runs[builds[0]], runs[builds[1]])]
        print(f"CPU time of {builds[0]} to {builds[1]}, round by round: " + ", ".join(f"{r:.2f}x" for r in ratios))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-rel"))
    parser.add_argument("--many-only", action="store_true", help="only the 1,000 invoices of 100 KB")
    parser.add_argument("--versus", help="with --many-only: another build to run in turns with --build")
    parser.add_argument("--no-validate", action="store_true", help="submit --no-validate: the floor's work alone")
    arguments = parser.parse_args()
    options = ["--no-validate"] if arguments.no_validate else []
    arguments.build = os.path.abspath(arguments.build)  # the programs run in the work directory
    scratch = tempfile.mkdtemp(prefix="invoice-service-bench.")
    if arguments.many_only:
        print_many(arguments.rounds, [arguments.build] + ([os.path.abspath(arguments.versus)] if arguments.versus else []),
                   scratch, options)
        shutil.rmtree(scratch, ignore_errors=True)
        return
    results = [run_case(size, arguments.rounds, arguments.build, scratch, options) for size in (10_000, 100_000)]
    print(f"submit {' '.join(options)} of 100 invoices against the canned server, medians of {arguments.rounds} interleaved rounds:\n")
    print("| batch (as sent) | request | compressed | invoice-service | floor | ratio | CPU: invoice-service "
          "| CPU: floor | CPU ratio | peak memory | floor's peak |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for (name, mib, compressed, ours, floor, ours_cpu, floor_cpu, peak, floor_peak), _ in results:
        print(f"| {name} | {mib:.1f} MiB | {'yes' if compressed else 'no'} | {ours:.1f} ms | {floor:.1f} ms "
              f"| {ours / floor:.2f}x | {ours_cpu:.1f} ms | {floor_cpu:.1f} ms | {ours_cpu / floor_cpu:.2f}x "
              f"| {peak:.1f} MiB | {floor_peak:.1f} MiB |")
    for (name, *_), gzip_row in results:
        if gzip_row is None:
            continue
        gzip_ms, gzip_cpu_ms, gzip_bytes, ours_bytes, xfl = gzip_row
        print(f"\n{name}, compressed: our gzipped invoices {ours_bytes} bytes (XFL {', '.join(map(str, xfl))}) "
              f"against gzip -1 of the same bytes {gzip_bytes} bytes ({ours_bytes / gzip_bytes:.3f}x); "
              f"gzip -1 of all 100 takes {gzip_ms:.1f} ms ({gzip_cpu_ms:.1f} ms CPU).")
    print_many(arguments.rounds, [arguments.build], scratch, options)
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
