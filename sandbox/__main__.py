"""Commands for a running sandbox, and sample invoices to report to it.

    python3 -m sandbox approve TRANSACTION_ID     the taxpayer approves the annulment (the web interface's part)
    python3 -m sandbox reject TRANSACTION_ID      the taxpayer rejects it
    python3 -m sandbox fault MODE [ENDPOINT] [--spare N]  set a fault mode (for one endpoint, or all, its first
                                                  N requests left alone); "none" clears it
    python3 -m sandbox transactions               every transaction the sandbox took, as JSON
    python3 -m sandbox invoice NUMBER [--issue-date DATE] [--modifies NUMBER [--modification-index N]]
                                                  a fictitious 3.0 invoice on standard output

The commands for a running sandbox find it through its ready file
(`--ready-file`, default sandbox.json in the working directory), which
`python3 -m sandbox.server --ready-file FILE` writes. Exit code 0 when
done, 1 when the sandbox refused, 2 for wrong usage, 3 when it cannot be
reached.
"""

import argparse
import datetime
import json
import ssl
import sys
import urllib.error
import urllib.request

from .control import PREFIX


def _call(ready_file, method, name, request=None):
    try:
        with open(ready_file, encoding="utf-8") as source:
            ready = json.load(source)
    except (OSError, ValueError) as error:
        print(f"sandbox: cannot read the ready file {ready_file}: {error}", file=sys.stderr)
        sys.exit(3)
    context = ssl.create_default_context(cafile=ready["ca_file"])
    # Both of the sandbox's authorities: under the untrusted-certificate
    # fault it shows the other one's certificate to every connection, and
    # "fault none" must still get through.
    if ready.get("untrusted_ca_file"):
        context.load_verify_locations(ready["untrusted_ca_file"])
    data = json.dumps(request).encode() if request is not None else None
    call = urllib.request.Request(ready["url"] + PREFIX + name, data=data, method=method,
                                  headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(call, context=context, timeout=30) as answer:
            return json.load(answer)
    except urllib.error.HTTPError as refused:
        print(f"sandbox: {json.load(refused).get('error', refused.reason)}", file=sys.stderr)
        sys.exit(1)
    except (urllib.error.URLError, OSError) as error:
        print(f"sandbox: cannot reach the sandbox at {ready['url']}: {error}", file=sys.stderr)
        sys.exit(3)


def main():
    parser = argparse.ArgumentParser(prog="python3 -m sandbox", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ready-file", default="sandbox.json", help="the running sandbox's ready file")
    commands = parser.add_subparsers(dest="command", required=True)
    for name in ("approve", "reject"):
        commands.add_parser(name, help=f"{name} a pending annulment").add_argument("transaction_id")
    fault = commands.add_parser("fault", help="set a fault mode")
    fault.add_argument("mode", help="a fault mode, or none")
    fault.add_argument("endpoint", nargs="?", default="", help="the endpoint it applies to (default: all)")
    fault.add_argument("--spare", type=int, default=0, metavar="N",
                       help="leave the endpoint's first N requests alone (default 0)")
    commands.add_parser("transactions", help="every transaction taken, as JSON")
    invoice = commands.add_parser("invoice", help="write a fictitious 3.0 invoice to standard output")
    invoice.add_argument("number")
    invoice.add_argument("--issue-date", default=datetime.date.today().isoformat())
    invoice.add_argument("--modifies", metavar="NUMBER", help="the invoice this one modifies")
    invoice.add_argument("--modification-index", type=int, default=1)
    arguments = parser.parse_args()

    if arguments.command in ("approve", "reject"):
        answer = _call(arguments.ready_file, "POST", arguments.command, {"transactionId": arguments.transaction_id})
        print(f"{answer['transactionId']}: {answer['annulmentVerificationStatus']}")
    elif arguments.command == "fault":
        mode = "" if arguments.mode == "none" else arguments.mode
        answer = _call(arguments.ready_file, "POST", "fault", {"mode": mode, "endpoint": arguments.endpoint,
                                                              "spare": arguments.spare})
        print(f"fault mode: {answer['mode'] or 'none'}" + (f" on {answer['endpoint']}" if answer["endpoint"] else ""))
    elif arguments.command == "transactions":
        json.dump(_call(arguments.ready_file, "GET", "transactions"), sys.stdout, indent=2, ensure_ascii=False)
        print()
    else:
        from .sample_invoices import sample_invoice
        sys.stdout.buffer.write(sample_invoice(arguments.number, arguments.issue_date, modifies=arguments.modifies,
                                               modification_index=arguments.modification_index))


if __name__ == "__main__":
    main()
