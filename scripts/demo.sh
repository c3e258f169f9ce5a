#!/usr/bin/env bash
# The main job out of the box: builds invoice-report, and for each of the
# service's interfaces 1.1 and 3.0 starts the local sandbox of the service,
# reports the sample invoice in a scratch working directory (full run),
# queries its status again (status-only run), shows the answers and stops
# the sandbox. Then, against a 3.0 sandbox, invoice-service reports a day's
# invoices: a batch of three waited for, a lost answer found again with
# find, and a technical annulment with its approval.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-dependencies.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target invoice-report invoice-results invoice-service

sandbox_pid=
trap '[[ -n "$sandbox_pid" ]] && kill "$sandbox_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT

start_sandbox() {
  local interface=$1 work=$2
  (cd "$root" && exec /usr/bin/python3 -m sandbox.server --interface "$interface" --directory "$work" \
     --client-config "$work/config.ini" --ready-file "$work/sandbox.json" 2>"$work/sandbox.log") &
  sandbox_pid=$!
  for _ in $(seq 100); do
    [[ -s "$work/sandbox.json" ]] && break
    kill -0 "$sandbox_pid" 2>/dev/null || { cat "$work/sandbox.log" >&2; exit 1; }
    sleep 0.1
  done
  [[ -s "$work/sandbox.json" ]] || { echo "the sandbox did not start" >&2; exit 1; }
}

stop_sandbox() {
  kill "$sandbox_pid" 2>/dev/null
  wait "$sandbox_pid" 2>/dev/null || true
  sandbox_pid=
}

demo() {
  local interface=$1 templates=$2
  local work
  work=$(mktemp -d "/tmp/invoice-report-demo-$interface.XXXXXX")
  cp -r "$root/$templates" "$work/templates"
  start_sandbox "$interface" "$work"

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
  cd "$root"
  stop_sandbox
}

# What the service's web interface and its faults are, for the sandbox.
sandbox_command() { (cd "$root" && /usr/bin/python3 -m sandbox --ready-file "$work/sandbox.json" "$@"); }

# Runs invoice-service in the working directory and tells its exit code.
service() {
  local code=0
  "$root/build/invoice-service" "$@" || code=$?
  echo "   exit code $code"
}

demo_reporting() {
  work=$(mktemp -d "/tmp/invoice-service-demo.XXXXXX")
  start_sandbox 3.0 "$work"
  cd "$work"
  local day
  day=$(date +%Y%m%d%H%M%S)
  for n in 1 2 3 4; do sandbox_command invoice "DEMO-$day-$n" >"$work/$n.xml"; done

  echo
  echo "==== invoice-service, interface 3.0: working directory $work"
  echo "== A batch of three, waited for: invoice-service submit 1.xml 2.xml 3.xml --wait 30"
  service submit 1.xml 2.xml 3.xml --wait 30

  echo
  echo "== A lost answer: the sandbox takes the request, then closes the connection"
  sandbox_command fault close manageInvoice
  service submit 4.xml
  sandbox_command fault none
  echo "== ... and find tells which transaction carried it: invoice-service find DEMO-$day-4"
  service find "DEMO-$day-4"

  echo
  echo "== A technical annulment of DEMO-$day-1, its approval and its status"
  local annulment transaction_id
  annulment=$("$root/build/invoice-service" annul --code ERRATIC_DATA --reason "Wrong customer data" "DEMO-$day-1" --wait 30)
  echo "$annulment"
  transaction_id=$(sed -n 's/^transaction \([^:]*\):.*/\1/p' <<<"$annulment")
  sandbox_command approve "$transaction_id"
  service status "$transaction_id"
  cd "$root"
  stop_sandbox
}

demo 1.1 templates
demo 3.0 templates-3.0
demo_reporting
echo
echo "Output.ini holds the answers as Base64; 'invoice-results --xml' shows them decoded."
