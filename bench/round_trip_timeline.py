"""The timeline of one sample full run over a 40 ms round trip: every piece
of data the delaying proxy forwards, per connection, in milliseconds from
the program's start, beside the same for libcurl on one reused connection.

    python3 bench/round_trip_timeline.py [--build DIR] [--data-only]

">" is the client's data, "<" the server's; "read" is when the proxy took a
piece, "sent" when it passed it on (a one-way delay later). A round trip
the run makes more than the floor shows as a gap of 40 ms the floor has
not; a connection not ready in time as a client piece read after the
server's flight on it.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from delaying_proxy import DelayingProxy, read_log  # noqa: E402
from whole_run import ROOT, CannedServer, TechnicalUser, recorded_bodies, workdir_for  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-rel"))
    parser.add_argument("--data-only", action="store_true", help="leave the TCP handshake undelayed")
    arguments = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="invoice-report-bench.")
    log_path = os.path.join(scratch, "proxy.log")
    user = TechnicalUser()
    server = CannedServer(scratch, user)
    with DelayingProxy(server.server_address[1], 0.020, log_path, tcp_handshake=not arguments.data_only) as proxy:
        url = f"https://127.0.0.1:{proxy.port}"
        work = workdir_for(0, url, server.ca_file, user)
        program = [os.path.join(arguments.build, "invoice-report")]
        subprocess.run(program, cwd=work, capture_output=True, check=True)  # records the bodies
        pairs = [x for pair in recorded_bodies(server, work, url) for x in pair]
        floor = [os.path.join(arguments.build, "bench", "libcurl_floor"), "--reuse", server.ca_file, *pairs]
        for name, command in (("invoice-report", program), ("libcurl, one reused connection", floor)):
            time.sleep(0.2)  # the last run's connections closed
            open(log_path, "w").close()
            started = time.monotonic()
            subprocess.run(command, cwd=work, capture_output=True, check=True)
            ended = time.monotonic()
            time.sleep(0.2)
            entries = sorted(read_log(log_path))
            first = entries[0][1] if entries else 0
            print(f"{name}: {1000 * (ended - started):.1f} ms")
            for t, connection, direction, event, size in entries:
                if t <= ended:
                    print(f"  {1000 * (t - started):7.1f}  connection {connection - first + 1} {direction} {event:4} {size}")
            print()
    server.shutdown()
    server.server_close()


if __name__ == "__main__":
    main()
