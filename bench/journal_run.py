"""What the journal adds to one full run of invoice-report (interface 3.0).

    python3 bench/journal_run.py [--rounds N] [--build DIR]

The sample 3.0 invoice is reported in full runs (token exchange,
submission, status) against the sandbox, in interleaved rounds: without
`JOURNAL` in config.ini, the floor, and with it. Each journal round starts
without the file, so that it pays for making it (WAL, schema) as well as
for its two durable writes, before the submission leaves and when its
answer is read; a round that found the file would be refused as a second
report of the same number. The table gives medians, their difference and
ratio, and peak memory. Build first:
cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, ROOT)
sys.path.insert(0, os.path.dirname(__file__))

from sandbox.server import Sandbox  # noqa: E402
from whole_run import timed  # noqa: E402

JOURNAL = "run.journal"


def workdir(sandbox, scratch, journal):
    work = tempfile.mkdtemp(prefix="journal-run.", dir=scratch)
    shutil.copytree(os.path.join(ROOT, "templates-3.0"), os.path.join(work, "templates"))
    config = sandbox.client_config()
    if journal:
        config = config.replace("[SERVICE]\n", f"[SERVICE]\nJOURNAL={JOURNAL}\n", 1)
    with open(os.path.join(work, "config.ini"), "w") as out:
        out.write(config)
    return work


def forget_journal(work):
    for suffix in ("", "-wal", "-shm"):
        path = os.path.join(work, JOURNAL + suffix)
        if os.path.exists(path):
            os.remove(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-rel"))
    arguments = parser.parse_args()
    program = [os.path.abspath(os.path.join(arguments.build, "invoice-report"))]
    scratch = tempfile.mkdtemp(prefix="journal-run.")
    try:
        with Sandbox(interface="3.0") as sandbox:
            plain, journaled = workdir(sandbox, scratch, False), workdir(sandbox, scratch, True)
            samples = {"without": [], "with": []}
            for _ in range(arguments.rounds):
                samples["without"].append(timed(program, plain))
                forget_journal(journaled)
                samples["with"].append(timed(program, journaled))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    without = statistics.median(s for s, _ in samples["without"]) * 1000
    with_journal = statistics.median(s for s, _ in samples["with"]) * 1000
    print(f"Full runs of the sample 3.0 invoice against the sandbox, medians of {arguments.rounds} interleaved "
          f"rounds (load average {os.getloadavg()[0]:.1f}):\n")
    print("| run | wall | peak memory |")
    print("|---|---|---|")
    for name, ms in (("without JOURNAL (floor)", without), ("with JOURNAL, a new file", with_journal)):
        peak = max(k for _, k in samples["with" if "with " in name else "without"]) / 1024
        print(f"| {name} | {ms:.1f} ms | {peak:.1f} MiB |")
    print(f"\nThe journal adds {with_journal - without:.1f} ms, {with_journal / without:.3f}x the run without it.")


if __name__ == "__main__":
    main()
