"""Two builds of the programs side by side, in interleaved rounds, on the
cases where the memory the program touches matters more than its time:

    python3 bench/before_after.py --before DIR --after DIR [--rounds N] [--callgrind]

- `invoice-report`, a status answer of about 60 MiB beside the earlier
  Output.ini that the first run leaves (its Base64, about 80 MiB);
- `invoice-service submit` of 100 invoices of 100 KB (compressed).

For each: peak resident memory (the largest of the rounds), minor page
faults and CPU time (user and system; medians), as GNU time reports them.
With --callgrind, the instructions of one submit run of each build are
counted too: on a machine that others load, counts and faults hold where
times wander. DIR is a build directory holding invoice-report and
invoice-service.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from large_answer import status_answer  # noqa: E402
from submit_batch import CannedServer30, batch_workdir, forget_journal  # noqa: E402
from whole_run import CannedServer, workdir_for  # noqa: E402
from sandbox.interfaces import V3_0  # noqa: E402
from sandbox.service import TechnicalUser  # noqa: E402


def measured(command, cwd):
    """Peak resident KiB, minor page faults and CPU seconds of one run."""
    report = os.path.join(cwd, ".measured")
    completed = subprocess.run(["/usr/bin/time", "-f", "%M %R %U %S", "-o", report, *command], cwd=cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if completed.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed")
    with open(report) as lines:
        peak, faults, user, system = lines.read().split()[-4:]
    return int(peak), int(faults), float(user) + float(system)


def instructions(command, cwd):
    """The instructions callgrind counts for one run."""
    completed = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *command], cwd=cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = re.search(r"Collected : (\d+)", completed.stderr)
    if completed.returncode != 0 or not found:
        raise RuntimeError(f"{' '.join(command)} failed under callgrind")
    return int(found.group(1))


def interleaved(commands, rounds, cwd):
    samples = {name: [] for name in commands}
    for _ in range(rounds):
        for name, command in commands.items():
            samples[name].append(measured(command, cwd))
            forget_journal(cwd)  # each submission a first one: the journal would refuse it as taken
    return {name: (max(s[0] for s in runs) / 1024, statistics.median(s[1] for s in runs),
                   statistics.median(s[2] for s in runs) * 1000) for name, runs in samples.items()}


def large_answer_case(builds, rounds, scratch):
    user = TechnicalUser()
    server = CannedServer(scratch, user)
    answer = status_answer(V3_0, 60)
    server.answers = {path: answer for path in V3_0.paths}
    work = workdir_for(0, server.url, server.ca_file, user, "templates-3.0")
    commands = {name: [os.path.join(build, "invoice-report"), "BENCHTX0001"] for name, build in builds.items()}
    subprocess.run(next(iter(commands.values())), cwd=work, check=True, capture_output=True)  # the earlier Output.ini
    output_mib = os.path.getsize(os.path.join(work, "Output.ini")) / (1 << 20)
    result = interleaved(commands, rounds, work)
    server.shutdown()
    server.server_close()
    shutil.rmtree(work, ignore_errors=True)
    return f"invoice-report, {len(answer) / (1 << 20):.0f} MiB answer, {output_mib:.0f} MiB earlier Output.ini", \
        result, None


def submit_case(builds, rounds, scratch, callgrind):
    user = TechnicalUser()
    server = CannedServer30(scratch, user)
    work, files = batch_workdir(100_000, server, user)
    commands = {name: [os.path.join(build, "invoice-service"), "submit", *files] for name, build in builds.items()}
    result = interleaved(commands, rounds, work)
    counted = None
    if callgrind:
        counted = {}
        for name, command in commands.items():
            counted[name] = instructions(command, work)
            forget_journal(work)
    server.shutdown()
    server.server_close()
    shutil.rmtree(work, ignore_errors=True)
    return "invoice-service submit, 100 x 100 KB (compressed)", result, counted


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--callgrind", action="store_true")
    arguments = parser.parse_args()
    builds = {"before": arguments.before, "after": arguments.after}
    scratch = tempfile.mkdtemp(prefix="invoice-report-bench.")
    cases = [large_answer_case(builds, arguments.rounds, scratch),
             submit_case(builds, arguments.rounds, scratch, arguments.callgrind)]
    print(f"Peak: the largest of {arguments.rounds} interleaved rounds; faults and CPU: medians.\n")
    print("| case | build | peak memory | minor page faults | CPU | instructions |")
    print("|---|---|---|---|---|---|")
    for name, result, counted in cases:
        for build, (peak, faults, cpu) in result.items():
            count = f"{counted[build] / 1e6:.0f} M" if counted else "-"
            print(f"| {name} | {build} | {peak:.1f} MiB | {faults:.0f} | {cpu:.0f} ms | {count} |")
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
