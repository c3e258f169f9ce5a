"""What the linker's options give the Linux programs at start-up.

    python3 bench/link_options.py [--build DIR] [--rounds N]

Links invoice-report again from the release build's objects with each of
the options below (and all of them), then counts, for each:
- the libraries it names (DT_NEEDED) and those the loader maps;
- the relocations the loader processes and its start-up cycles
  (LD_DEBUG=statistics; cycles are a median of N runs);
- the instructions of `invoice-report --version` and of one whole run
  against the sandbox (interface 3.0, a submission and its status), as
  callgrind counts them: on a machine others load, counts hold where times
  wander.
Build first: cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
"""

import argparse
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))

VARIANTS = [
    ("as built", []),
    ("-Wl,--as-needed", ["-Wl,--as-needed"]),
    ("-Wl,-O1", ["-Wl,-O1"]),
    ("-Wl,-z,now", ["-Wl,-z,now"]),
    ("all three", ["-Wl,--as-needed", "-Wl,-O1", "-Wl,-z,now"]),
]


def link_command(build):
    """The release build's own link line of invoice-report."""
    commands = subprocess.run(["ninja", "-C", build, "-t", "commands", "invoice-report"], check=True,
                              capture_output=True, text=True).stdout.strip().splitlines()
    line = commands[-1]
    return line.split("&&")[1].strip() if "&&" in line else line


def relink(build, flags, output):
    words = shlex.split(link_command(build))
    at = words.index("-o")
    words[at + 1] = output
    subprocess.run(words[:at] + flags + words[at:], cwd=build, check=True)


def needed(program):
    dynamic = subprocess.run(["readelf", "-d", program], check=True, capture_output=True, text=True).stdout
    return dynamic.count("(NEEDED)")


def loader_statistics(program, rounds):
    """Libraries mapped, relocations, and the loader's median start-up cycles."""
    mapped = len([line for line in subprocess.run(["ldd", program], check=True, capture_output=True,
                                                  text=True).stdout.splitlines() if "=>" in line])
    cycles, relocations = [], 0
    for _ in range(rounds):
        err = subprocess.run([program, "--version"], env={**os.environ, "LD_DEBUG": "statistics"},
                             capture_output=True, text=True).stderr
        cycles.append(int(re.search(r"total startup time in dynamic loader: (\d+)", err).group(1)))
        relocations = sum(int(n) for n in re.findall(r"number of relocations: (\d+)", err))
    return mapped, relocations, statistics.median(cycles)


def instructions(command, cwd=None):
    completed = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *command], cwd=cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = re.search(r"Collected : (\d+)", completed.stderr)
    if not found:
        raise RuntimeError(f"{' '.join(command)}: no count\n{completed.stderr[-2000:]}")
    return int(found.group(1)), completed.returncode


class Sandbox:
    """The sandbox of interface 3.0 on loopback, and a working directory for it."""

    def __init__(self, scratch):
        self.work = os.path.join(scratch, "work")
        shutil.copytree(os.path.join(ROOT, "templates-3.0"), os.path.join(self.work, "templates"))
        ready = os.path.join(scratch, "sandbox.json")
        self.process = subprocess.Popen(
            [sys.executable, "-m", "sandbox.server", "--directory", scratch, "--ready-file", ready,
             "--client-config", os.path.join(self.work, "config.ini"), "--interface", "3.0"],
            cwd=ROOT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(300):
            if os.path.exists(ready) and os.path.getsize(ready) > 0:
                break
            time.sleep(0.1)
        else:
            raise RuntimeError("the sandbox did not start")

    def run(self, program):
        output = os.path.join(self.work, "Output.ini")
        if os.path.exists(output):
            os.remove(output)
        return instructions([program], self.work)

    def stop(self):
        self.process.terminate()
        self.process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-rel"))
    parser.add_argument("--rounds", type=int, default=11)
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    scratch = tempfile.mkdtemp(prefix="invoice-report-link.")
    sandbox = Sandbox(scratch)
    rows = []
    try:
        for name, flags in VARIANTS:
            program = os.path.join(scratch, "invoice-report-" + str(len(rows)))
            relink(build, flags, program)
            version, _ = instructions([program, "--version"])
            run, code = sandbox.run(program)
            rows.append((name, needed(program), *loader_statistics(program, arguments.rounds), version, run, code))
    finally:
        sandbox.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    print("| link options | NEEDED | libraries mapped | relocations | loader cycles (median) "
          "| --version: instructions | sandbox run: instructions (exit) |")
    print("|---|---|---|---|---|---|---|")
    for name, direct, mapped, relocations, cycles, version, run, code in rows:
        print(f"| {name} | {direct} | {mapped} | {relocations} | {cycles / 1e6:.2f} M | {version / 1e6:.2f} M "
              f"| {run / 1e6:.1f} M ({code}) |")
    print(json.dumps(rows), file=sys.stderr)


if __name__ == "__main__":
    main()
