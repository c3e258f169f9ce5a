"""invoice-service validate beside xmllint --schema of the same files.

    python3 bench/validate_files.py [--rounds N] [--build DIR] [--before PROGRAM]

Two sets: 100 invoices of 10 KB (one run of each program over the 100
files), and one invoice of 10 MB. Each round runs `invoice-service
validate` (well-formed, the service's invoiceData.xsd, then every rule)
and `xmllint --noout --huge --schema` with invoiceData.xsd (the schema alone),
interleaved (with --before, another invoice-service binary as well, such
as the last release's, in the same rounds). The table gives the medians
and their ratio: the rules should
cost less than the schema, so the ratio's floor is 1 and its target 1.5.
Build first: cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.dirname(__file__))

from make_invoice import grow  # noqa: E402

SCHEMA_DIR = os.path.join(ROOT, "validation", "schema-3.0")
# The schema files import each other by namespace only: an entry point
# names where each lies, for xmllint.
ENTRY = """<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:import namespace="http://schemas.nav.gov.hu/NTCA/1.0/common" schemaLocation="{dir}/common.xsd"/>
  <xs:import namespace="http://schemas.nav.gov.hu/OSA/3.0/base" schemaLocation="{dir}/invoiceBase.xsd"/>
  <xs:import namespace="http://schemas.nav.gov.hu/OSA/3.0/data" schemaLocation="{dir}/invoiceData.xsd"/>
</xs:schema>
"""


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command, cwd):
    """The run's wall time and its CPU time (user and system)."""
    started, cpu = time.perf_counter(), cpu_of_children()
    completed = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - started, cpu_of_children() - cpu
    if completed.returncode != 0:
        sys.exit(f"{command[0]} failed ({completed.returncode}): {completed.stderr.decode(errors='replace')[:400]}")
    return seconds


def invoices(directory, count, size, template):
    names = []
    for n in range(count):
        name = f"invoice-{n:03}.xml"
        with open(os.path.join(directory, name), "w", encoding="utf-8") as out:
            out.write(grow(template.replace("SBX-2026-000001", f"BENCH-{n:05}"), size))
        names.append(name)
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-rel"))
    parser.add_argument("--before", help="another invoice-service to time in the same rounds")
    options = parser.parse_args()
    service = os.path.abspath(os.path.join(options.build, "invoice-service"))
    xmllint = shutil.which("xmllint")
    if not xmllint:
        sys.exit("xmllint is missing (apt-get install libxml2-utils)")
    with open(os.path.join(ROOT, "templates-3.0", "1.xml"), encoding="utf-8") as source:
        template = source.read()
    work = tempfile.mkdtemp(prefix="validate-bench-")
    try:
        schema = os.path.join(work, "entry.xsd")
        with open(schema, "w", encoding="utf-8") as out:
            out.write(ENTRY.format(dir=SCHEMA_DIR))
        print(f"{'set':<22} {'program':<28} {'median':>10} {'ratio':>7} {'CPU':>10} {'ratio':>7}")
        for label, count, size in (("100 invoices of 10 KB", 100, 10_000), ("1 invoice of 10 MB", 1, 10_000_000)):
            directory = os.path.join(work, f"{count}x{size}")
            os.mkdir(directory)
            names = invoices(directory, count, size, template)
            commands = {"invoice-service validate": [service, "validate", *names],
                        "xmllint --schema": [xmllint, "--noout", "--huge", "--schema", schema, *names]}
            if options.before:
                commands["invoice-service (before)"] = [os.path.abspath(options.before), "validate", *names]
            times = {name: [] for name in commands}
            for _ in range(options.rounds):
                for name, command in commands.items():
                    times[name].append(timed(command, directory))
            floor = statistics.median(wall for wall, _ in times["xmllint --schema"])
            cpu_floor = statistics.median(cpu for _, cpu in times["xmllint --schema"])
            for name in commands:
                median = statistics.median(wall for wall, _ in times[name])
                cpu = statistics.median(cpu for _, cpu in times[name])
                print(f"{label:<22} {name:<28} {median * 1000:>8.1f} ms {median / floor:>6.2f}x "
                      f"{cpu * 1000:>7.1f} ms {cpu / cpu_floor:>6.2f}x")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
