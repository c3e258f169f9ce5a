"""Peak memory of a run whose answer is large, for invoice-report (a
status-only run, which writes the answer's Base64 into Output.ini) and
invoice-results (which reads it back), beside the answer's own size.

    python3 bench/large_answer.py [--rounds N] [--build DIR] [--megabytes M] [--shape one|batch]

The canned HTTPS server answers the status query with a status answer of
about M MiB (default 63, under the 64 MiB the programs take), as an answer
that asked for the originals is: with --shape batch (the default), a
batch of 100 invoices, each with its original request (the shipped sample
invoice, its lines repeated) and three validation messages, as a large
real answer is; with --shape one, one invoice whose original request is
that large. For reference, `curl -o` fetching the same answer and
`base64 -d | xmllint --huge --noout` reading it. Peak memory is the resident
peak that GNU time reports.
"""

import argparse
import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from whole_run import ROOT, CannedServer, interleaved, workdir_for  # noqa: E402
from sandbox.answers import ProcessingResult, Writer  # noqa: E402
from sandbox.interfaces import V1_1, V3_0  # noqa: E402
from sandbox.service import TechnicalUser  # noqa: E402


def status_answer(interface, megabytes):
    original = base64.b64encode(os.urandom(megabytes * (1 << 20) * 3 // 4)).decode()
    return Writer(interface).status("R3", [ProcessingResult(1, "DONE", [], [], False, original)]).encode()


def batch_status_answer(interface, megabytes, invoices=100):
    """A batch's status answer with each invoice's original request, about `megabytes` MiB in all."""
    with open(os.path.join(ROOT, "templates-3.0", "1.xml"), encoding="utf-8") as sample_file:
        sample = sample_file.read()
    line = re.search(r"\s*<line>.*?</line>", sample, re.S).group(0)
    per_invoice = megabytes * (1 << 20) * 3 // 4 // invoices
    copies = max(0, (per_invoice - len(sample)) // len(line))
    invoice = sample.replace(line, line * (copies + 1), 1).encode()
    messages = [("WARN", "INCORRECT_COUNTY_CODE", "A megyekód nem megfelelő.", None),
                ("WARN", "MISSING_HEAD_DATA", "Hiányzó fejléc adat.", None),
                ("WARN", "VAT_RATE_MISMATCH", "Az áfa mérték nem egyezik.", None)]
    results = [ProcessingResult(i, "DONE", [], messages, False,
                                base64.b64encode(invoice.replace(b"SBX-2026-000001", f"SBX-2026-{i:06d}".encode())).decode())
               for i in range(1, invoices + 1)]
    return Writer(interface).status("R3", results).encode()


SHAPES = {"one": status_answer, "batch": batch_status_answer}


def rows_for(interface, templates, rounds, build, megabytes, scratch, shape="batch"):
    answer = SHAPES[shape](interface, megabytes)
    user = TechnicalUser()
    server = CannedServer(scratch, user)
    server.answers = {path: answer for path in interface.paths}
    work = workdir_for(0, server.url, server.ca_file, user, templates)
    report = [os.path.join(build, "invoice-report"), "BENCHTX0001"]
    subprocess.run(report, cwd=work, check=True, capture_output=True)
    status_path = next(p for p, name in interface.paths.items() if "tatus" in name)
    with open(os.path.join(work, "answer.b64"), "wb") as out:
        out.write(base64.b64encode(answer))
    result = interleaved({
        "invoice-report": report,
        "invoice-results": [os.path.join(build, "invoice-results")],
        "curl -o": ["curl", "-sS", "-o", "answer.xml", "--cacert", server.ca_file, "--data-binary", "x",
                    server.url + status_path],
        "base64 -d | xmllint": ["sh", "-c", "base64 -d answer.b64 | xmllint --huge --noout -"],
    }, rounds, work)
    server.shutdown()
    server.server_close()
    shutil.rmtree(work, ignore_errors=True)
    return len(answer) / (1 << 20), result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-rel"))
    parser.add_argument("--megabytes", type=int, default=63)
    parser.add_argument("--shape", choices=sorted(SHAPES), default="batch")
    arguments = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="invoice-report-bench.")
    print(f"A status answer of about {arguments.megabytes} MiB ({arguments.shape}), "
          f"medians of {arguments.rounds} interleaved rounds:\n")
    print("| interface | answer | program | time | peak memory | peak / answer |")
    print("|---|---|---|---|---|---|")
    for interface, templates in [(V1_1, "templates"), (V3_0, "templates-3.0")]:
        mib, result = rows_for(interface, templates, arguments.rounds, arguments.build, arguments.megabytes, scratch,
                               arguments.shape)
        for name, (ms, peak) in result.items():
            print(f"| {interface.name} | {mib:.1f} MiB | {name} | {ms:.0f} ms | {peak:.1f} MiB | {peak / mib:.2f}x |")
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
