#!/usr/bin/env bash
# The main job out of the box: builds invoice-report, and for each of the
# service's interfaces 1.1 and 3.0 starts the local sandbox of the service,
# reports the sample invoice in a scratch working directory (full run),
# queries its status again (status-only run), shows the answers and stops
# the sandbox.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-dependencies.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target invoice-report invoice-results

sandbox_pid=
trap '[[ -n "$sandbox_pid" ]] && kill "$sandbox_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT

demo() {
  local interface=$1 templates=$2
  local work
  work=$(mktemp -d "/tmp/invoice-report-demo-$interface.XXXXXX")
  cp -r "$root/$templates" "$work/templates"
  (cd "$root" && exec /usr/bin/python3 -m sandbox.server --interface "$interface" --directory "$work" \
     --client-config "$work/config.ini" --ready-file "$work/sandbox.json" 2>"$work/sandbox.log") &
  sandbox_pid=$!
  for _ in $(seq 100); do
    [[ -s "$work/sandbox.json" ]] && break
    kill -0 "$sandbox_pid" 2>/dev/null || { cat "$work/sandbox.log" >&2; exit 1; }
    sleep 0.1
  done
  [[ -s "$work/sandbox.json" ]] || { echo "the sandbox did not start" >&2; exit 1; }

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
  kill "$sandbox_pid" 2>/dev/null
  wait "$sandbox_pid" 2>/dev/null || true
  sandbox_pid=
}

demo 1.1 templates
demo 3.0 templates-3.0
echo
echo "Output.ini holds the answers as Base64; 'invoice-results --xml' shows them decoded."
