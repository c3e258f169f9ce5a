"""`invoice-service digest` of 1,000 and 10,000 invoices beside the same page requests
posted by libcurl alone, and its peak memory as the pages grow in number.

    python3 bench/service_digest.py [--rounds N] [--build DIR]

A canned HTTPS server on loopback answers queryInvoiceDigest at once with
page N of P, 1,000 invoice digests in all. The program (`--json`, and the
readable table) runs against it beside `libcurl_pages_floor`, which posts
the program's own page requests on one kept-alive connection and drops the
answers, and beside the same floor parsing each answer with libxml2
(`--parse`); the table gives medians of interleaved rounds, the ratios to
the bare and the parsing floor (wall time, and CPU time to the parsing
floor's) and peak resident memory. The same 1,000 invoices in 1, 10 and
100 pages, and 10,000 in 100, as JSON and as the table, show whether
memory grows with the pages or the rows. Build first:
cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, ROOT)

from canned_https import CannedHttpsServer  # noqa: E402

PATH = "/invoiceService/v3/queryInvoiceDigest"
INVOICES = 1000


def digest(number):
    return (f"<invoiceDigest><invoiceNumber>BENCH/2026/{number:05d}</invoiceNumber><invoiceOperation>CREATE"
            f"</invoiceOperation><invoiceCategory>NORMAL</invoiceCategory><invoiceIssueDate>2026-12-01"
            f"</invoiceIssueDate><supplierTaxNumber>12345678</supplierTaxNumber><supplierName>Bench Supplier Kft."
            f"</supplierName><customerTaxNumber>87654321</customerTaxNumber><customerName>Bench Customer Zrt."
            f"</customerName><paymentMethod>TRANSFER</paymentMethod><paymentDate>2026-12-09</paymentDate>"
            f"<invoiceAppearance>ELECTRONIC</invoiceAppearance><source>XML</source><invoiceDeliveryDate>2026-12-01"
            f"</invoiceDeliveryDate><currency>HUF</currency><invoiceNetAmount>{number * 1000}.00</invoiceNetAmount>"
            f"<invoiceNetAmountHUF>{number * 1000}.00</invoiceNetAmountHUF><invoiceVatAmount>{number * 270}.00"
            f"</invoiceVatAmount><invoiceVatAmountHUF>{number * 270}.00</invoiceVatAmountHUF><transactionId>"
            f"BENCHTX{number:09d}</transactionId><index>1</index><insDate>2026-12-01T10:00:00.000Z</insDate>"
            f"<completenessIndicator>false</completenessIndicator></invoiceDigest>")


def page_answers(pages, invoices):
    per_page = invoices // pages
    answers = {}
    for page in range(1, pages + 1):
        items = "".join(digest((page - 1) * per_page + i + 1) for i in range(per_page))
        answers[page] = (
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><QueryInvoiceDigestResponse '
            'xmlns="http://schemas.nav.gov.hu/OSA/3.0/api" xmlns:common="http://schemas.nav.gov.hu/NTCA/1.0/common">'
            "<common:header><common:requestId>R1</common:requestId><common:timestamp>2026-12-15T10:00:00.000Z"
            "</common:timestamp><common:requestVersion>3.0</common:requestVersion><common:headerVersion>1.0"
            "</common:headerVersion></common:header><common:result><common:funcCode>OK</common:funcCode>"
            "</common:result><software><softwareId>HU12345678-0000001</softwareId></software><invoiceDigestResult>"
            f"<currentPage>{page}</currentPage><availablePage>{pages}</availablePage>{items}"
            "</invoiceDigestResult></QueryInvoiceDigestResponse>").encode()
    return answers


class CannedServer(CannedHttpsServer):
    """Answers page N of the digest at once; records each page's request."""

    def __init__(self, directory, pages, invoices):
        super().__init__(directory)
        self.answers = page_answers(pages, invoices)
        self.start()

    def answer_for(self, path, body):
        page = int(re.search(rb"<page>(\d+)</page>", body).group(1))
        self.bodies[page] = body
        return self.answers[page]


def timed(command, cwd):
    """Wall seconds, peak resident kilobytes and CPU seconds (user and
    system) of one command, the last two from GNU time. On a busy machine
    the CPU time says more than the wall time, which waits for the cores."""
    report = os.path.join(cwd, ".peak")
    started = time.perf_counter()
    completed = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", report, *command], cwd=cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - started
    if completed.returncode != 0:
        raise RuntimeError(f"{command[0]} failed")
    with open(report) as peak:
        kilobytes, user, system = peak.read().split()[-3:]
        return elapsed, int(kilobytes), float(user) + float(system)


def workdir(url, ca_file):
    work = tempfile.mkdtemp(prefix="invoice-service-bench.")
    with open(os.path.join(work, "config.ini"), "w") as out:
        out.write("[HEAD]\nXML_WriteKey=bench-signing-key\nLOGIN=benchuser01\nPASSWORD=bench\nTAXNUMBER=12345678\n"
                  f"[SERVICE]\nURL={url}\nCAFILE={ca_file}\n")
    return work


def median_ms(samples, column=0):
    return statistics.median(sample[column] for sample in samples) * 1000


def peak_mib(samples):
    return max(sample[1] for sample in samples) / 1024


def run(pages, rounds, build, scratch, json_output=True, invoices=INVOICES):
    server = CannedServer(scratch, pages, invoices)
    work = workdir(server.url, server.ca_file)
    program = [os.path.join(build, "invoice-service"), *(["--json"] if json_output else []), "digest", "--outbound",
               "--issued", "2026-12-01", "2026-12-15"]
    timed(program, work)  # records the page requests
    bodies = []
    for page in sorted(server.bodies):
        path = os.path.join(work, f"page{page}.xml")
        with open(path, "wb") as out:
            out.write(server.bodies[page])
        bodies.append(path)
    floor = [os.path.join(build, "bench", "libcurl_pages_floor"), server.ca_file, server.url + PATH, *bodies]
    parsing = [floor[0], "--parse", *floor[1:]]
    ours, theirs, parsed = [], [], []
    for _ in range(rounds):
        ours.append(timed(program, work))
        theirs.append(timed(floor, work))
        parsed.append(timed(parsing, work))
    server.shutdown()
    server.server_close()
    return (median_ms(ours), median_ms(theirs), median_ms(ours, 2), median_ms(theirs, 2), peak_mib(ours),
            peak_mib(theirs), median_ms(parsed), median_ms(parsed, 2))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-rel"))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="invoice-service-bench.") as scratch:
        print(f"digest of {INVOICES} invoices (10,000 where named), medians of {args.rounds} interleaved rounds")
        print(f"{'case':<28}{'wall ms':>9}{'floor':>8}{'ratio':>7}{'+parse':>8}{'ratio':>7}{'CPU ms':>8}{'floor':>8}"
              f"{'+parse':>8}{'ratio':>7}{'peak MiB':>10}{'floor':>7}")
        for pages, json_output, invoices in ((10, True, INVOICES), (10, False, INVOICES), (1, True, INVOICES),
                                             (100, True, INVOICES), (100, False, INVOICES), (100, True, 10000),
                                             (100, False, 10000)):
            ours, floor, cpu, floor_cpu, peak, floor_peak, parsed, parsed_cpu = run(pages, args.rounds, args.build,
                                                                                    scratch, json_output, invoices)
            name = (f"{'10,000 in ' if invoices != INVOICES else ''}{pages} page{'s' if pages > 1 else ''}, "
                    f"{'--json' if json_output else 'table'}")
            print(f"{name:<28}{ours:>9.1f}{floor:>8.1f}{ours / floor:>7.2f}{parsed:>8.1f}{ours / parsed:>7.2f}"
                  f"{cpu:>8.1f}{floor_cpu:>8.1f}{parsed_cpu:>8.1f}{cpu / max(parsed_cpu, 1):>7.2f}{peak:>10.1f}"
                  f"{floor_peak:>7.1f}")


if __name__ == "__main__":
    main()
