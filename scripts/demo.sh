#!/usr/bin/env bash
# The main job out of the box: builds invoice-report, and for each of the
# service's interfaces 1.1 and 3.0 starts the local sandbox of the service,
# reports the sample invoice in a scratch working directory (full run),
# queries its status again (status-only run), shows the answers and stops
# the sandbox. With 3.0 it then asks the sandbox with invoice-service: a
# taxpayer, the last hour's transactions, today's invoices, an incoming
# invoice, a check and a chain, the status with its original; a batch, a
# lost answer found again, and a technical annulment approved.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-dependencies.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target invoice-report invoice-results invoice-service

work=
trap '[[ -n "$work" ]] && "$root/scripts/sandbox" stop --directory "$work" >/dev/null 2>&1 || true' EXIT

demo() {
  local interface=$1 templates=$2
  work=$(mktemp -d "/tmp/invoice-report-demo-$interface.XXXXXX")
  cp -r "$root/$templates" "$work/templates"
  "$root/scripts/sandbox" start --interface "$interface" --directory "$work" >/dev/null

  echo
  echo "==== Interface $interface: working directory $work (templates from $templates/, config.ini for the sandbox)"
  cd "$work"
  echo "== Full run: invoice-report"
  "$root/build/invoice-report" 2>trace-full.log
  echo "   exit code $?; the line above is the encoded exchange token; transfer trace in trace-full.log"
  "$root/build/invoice-results"
  local transaction_id
  transaction_id=$(sed -n 's/^TRANSACTIONID=//p' Output.ini)

  echo
  echo "== Status-only run: invoice-report $transaction_id"
  "$root/build/invoice-report" "$transaction_id"
  echo "   exit code $?"
  "$root/build/invoice-results"
  if [[ $interface == 3.0 ]]; then
    service_demo "$work" "$transaction_id"
  fi
  cd "$root"
  "$root/scripts/sandbox" stop --directory "$work" >/dev/null
  work=
}

# Runs invoice-service in the working directory, shows the command, and
# stops the demo if its exit code is not the one expected.
service() {
  local expected=$1 code=0
  shift
  echo "\$ invoice-service $*"
  "$root/build/invoice-service" "$@" || code=$?
  if [[ $code -ne $expected ]]; then
    echo "demo: invoice-service $1 ended with exit code $code, not $expected" >&2
    exit 1
  fi
}

# A command of the running sandbox (scripts/sandbox ...), found through its directory.
sandbox_command() {
  "$root/scripts/sandbox" "$@" --directory "$work"
}

service_demo() {
  local work=$1 transaction_id=$2 today
  today=$(date +%F)
  echo
  echo "==== invoice-service against the 3.0 sandbox, in $work"
  echo "== A taxpayer, valid and struck off"
  service 0 taxpayer 87654321
  service 0 taxpayer 99887766-2-13
  echo "== The transactions of the last hour"
  service 0 transactions --from "$(date -u -d '1 hour ago' +%Y-%m-%dT%H:%M:%SZ)" --to "$(date -u +%Y-%m-%dT%H:%M:%SZ)"
  echo "== Today's outbound invoices (reported today)"
  service 0 digest --outbound --inserted "$today" "$today"
  echo "== Incoming invoices of the last 35 days; one of them downloaded (the service keeps it compressed)"
  service 0 digest --inbound --issued "$(date -d '34 days ago' +%F)" "$today"
  service 0 invoice NAP/2026/1189 --inbound --output incoming.xml
  echo "   incoming.xml, uncompressed:"
  head -n 4 incoming.xml | sed 's/^/   | /'
  echo "== A check and a chain"
  service 0 check SBX-2026-000001 --outbound
  service 0 chain SBX-2026-000001 --outbound
  echo "== The status of the demo's transaction, with its original invoice"
  mkdir -p originals
  service 0 status "$transaction_id" --originals originals
  echo "   originals/: $(ls originals)"

  if ! "$root/build/invoice-service" submit --help >/dev/null 2>&1; then
    echo
    echo "(this invoice-service has no submit, annul and find yet: their part of the demo is skipped)"
    return
  fi
  echo
  echo "== A batch of three: two new invoices and a modification of the sample, waited for"
  mkdir -p batch
  sandbox_command invoice DEMO-0001 >batch/DEMO-0001.xml
  sandbox_command invoice DEMO-0002 >batch/DEMO-0002.xml
  sandbox_command invoice SBX-2026-000001/1 --modifies SBX-2026-000001 >batch/SBX-2026-000001-1.xml
  service 0 submit batch/DEMO-0001.xml batch/DEMO-0002.xml --operation modify batch/SBX-2026-000001-1.xml --wait 30
  service 0 chain SBX-2026-000001 --outbound
  echo "== A lost answer: the sandbox takes the submission and closes the connection without answering"
  sandbox_command invoice DEMO-LOST-1 >batch/DEMO-LOST-1.xml
  sandbox_command fault close manageInvoice
  service 4 submit batch/DEMO-LOST-1.xml
  sandbox_command fault none
  echo "   ... and, after a wait (the service's own procedure begins with one), the transaction that carried it:"
  sleep 2
  service 0 find DEMO-LOST-1 --since 10
  echo "== A technical annulment of DEMO-0002, approved on the web interface (here: the sandbox's command)"
  local annulment
  annulment=$("$root/build/invoice-service" annul --json --code ERRATIC_DATA --reason "Hibás adattartalom" DEMO-0002 |
              /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["transactionId"])')
  echo "\$ invoice-service annul --code ERRATIC_DATA --reason \"Hibás adattartalom\" DEMO-0002: transaction $annulment"
  service 0 status "$annulment"
  echo "\$ scripts/sandbox approve $annulment"
  sandbox_command approve "$annulment"
  service 0 status "$annulment"
  service 0 check DEMO-0002 --outbound
}

demo 1.1 templates
demo 3.0 templates-3.0
echo
echo "Output.ini holds the answers as Base64; 'invoice-results --xml' shows them decoded."
