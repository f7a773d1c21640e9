#!/usr/bin/env bash
# The main window's memory with a large site plan open, in the network lab (root is needed for the
# network namespaces; everything stays inside them).
#   sudo bench/site_plan_memory.sh [build-dir] [devices]      defaults: build 10000
#
# One tovanix-nvr-sim answers each search request with <devices> distinct devices. The window runs
# twice in the lab's host namespace, each time until its first pass has ended and been checked:
# once with no plan, once with a plan that names every device (label and location each). It
# reports the resident set of both runs and the difference.              target: <= 10 MB more
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lab-session.sh
source "$here/scripts/lab-session.sh"
build=${1:-$here/build}
devices=${2:-10000}

lab_session sitemem
lab_gui_burst "$devices"

# The simulator's burst MACs, each with a label and a location.
plan=$work/plan.csv
awk -v n="$devices" 'BEGIN {
    print "mac,mode,ip,label,location"
    for (i = 1; i <= n; i++)
        printf "02:42:00:%02x:%02x:%02x,,,Camera %d,Building %d floor %d\n", int(i / 65536) % 256, int(i / 256) % 256, i % 256, i, i % 7, i % 5
}' >"$plan"
printf '[site]\nplan=%s\n' "$plan" >"$work/with-plan.ini"
: >"$work/no-plan.ini"
# A figure of the probe's stats file; empty when the probe did not write it.
value() { grep -m1 "^$1=" "$2" | cut -d= -f2 || true; }

declare -A rss
for run in no-plan with-plan; do
    stats=$work/$run.stats
    lab_exec host "${display[@]}" TOVANIX_PROBE_STATS="$stats" TOVANIX_PROBE_SETTINGS="$work/$run.ini" \
        XDG_STATE_HOME="$work/state" TOVANIX_PROBE_EXIT_MS=9000 "$build/bin/tovanix-probed" 2>/dev/null
    rss[$run]=$(value rss_kib "$stats")
    echo "site_plan_memory: $run: $(value rows "$stats") rows, resident $((rss[$run] / 1024)) MB"
done
extra=$((rss[with-plan] - rss[no-plan]))
echo "site_plan_memory: a $devices-entry plan adds $((extra / 1024)) MB ($extra KiB); target <= 10 MB"
[ "$extra" -le $((10 * 1024)) ]
