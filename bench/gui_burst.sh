#!/usr/bin/env bash
# The main window under a burst of simulated devices, in the network lab (root is needed for the
# network namespaces; everything stays inside them).
#   sudo bench/gui_burst.sh [build-dir] [devices] [runs]      defaults: build 5000 3
#
# One tovanix-nvr-sim answers each search request with <devices> distinct devices as fast as it
# can send. `tovanix` runs in the lab's host namespace on a virtual X display (the offscreen
# platform when Xvfb is missing) with its probe on (see tests/ui/probed/CWindowProbe.h), and ends as soon as
# every device is listed. Per run it reports:
#   timed         the devices that have a reply->paint time; every listed one must
#   replies       time from the first device's reply reaching the host to the last one's: the pace
#                 the list has to keep
#   last row      time from the search request to the moment the last device appeared in the list
#   reply->paint  per new device, from the arrival of its reply at the host (the kernel's receive
#                 stamp) to the first repaint of the list with its row in the model: the median
#                 and the worst over all devices                           target: worst <= 100 ms
#   event stall   longest gap between two ticks of a 5 ms timer on the window's thread while rows
#                 were arriving: how long the window could not repaint or react.  target: <= 50 ms
#   paint gap     longest gap between two repaints of the list while rows were arriving
#   memory        resident set of the program with every device listed and the optional columns
#                 shown                                                     target: <= 80 MB
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lab-session.sh
source "$here/scripts/lab-session.sh"
build=${1:-$here/build}
devices=${2:-5000}
runs=${3:-3}
# The search takes replies by capture too when the helper sits beside the program; a build without
# it measures a lighter program, so figures of two builds compare only when both have it or neither.
if [ ! -x "$build/bin/tovanix-capture" ]; then
    echo "gui_burst: $build/bin/tovanix-capture is missing: the search runs without its capture path" >&2
fi

lab_session bench
lab_gui_burst "$devices"

# A figure of the probe's stats file; empty when the probe did not write it.
value() { grep -m1 "^$1=" "$2" | cut -d= -f2 || true; }
failed=0
echo "gui_burst: $devices devices, $runs runs, ${display[0]}"
printf '%-4s %8s %8s %10s %10s %14s %12s %11s %9s\n' run rows timed replies "last row" "reply->paint" "event stall" \
    "paint gap" memory
for run in $(seq "$runs"); do
    stats=$work/stats$run
    lab_exec host "${display[@]}" TOVANIX_PROBE_STATS="$stats" TOVANIX_PROBE_COLUMNS=all \
        TOVANIX_PROBE_EXIT_ROWS="$devices" TOVANIX_PROBE_EXIT_MS=30000 "$build/bin/tovanix-probed" 2>/dev/null
    rows=$(value rows "$stats")
    span=$(value arrival_span_ms "$stats")
    last=$(value last_row_after_start_ms "$stats")
    median=$(value reply_to_paint_median_ms "$stats")
    worst=$(value reply_to_paint_max_ms "$stats")
    timed=$(value rows_timed "$stats")
    stall=$(value max_heartbeat_gap_ms "$stats")
    paint=$(value max_paint_gap_ms "$stats")
    rss=$(value rss_kib "$stats")
    printf '%-4s %8s %8s %7s ms %7s ms %6s/%5s ms %9s ms %8s ms %6s MB\n' "$run" "$rows" "${timed:--}" "${span:--}" "$last" \
        "${median:--}" "${worst:--}" "$stall" "$paint" "$((rss / 1024))"
    # Every listed device must have been timed, or the worst figure would leave some out.
    if [ "$rows" -lt "$devices" ] || [ "${timed:-0}" -lt "$rows" ] || awk -v w="${worst:-1e9}" -v s="$stall" -v r="$rss" \
        'BEGIN { exit !(w > 100 || s > 50 || r > 80 * 1024) }'; then
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "gui_burst: a target was missed (every device listed and timed, reply->paint <= 100 ms, stall <= 50 ms, memory <= 80 MB)"
    exit 1
fi
echo "gui_burst: all targets met (every device listed and timed, reply->paint <= 100 ms, stall <= 50 ms, memory <= 80 MB)"
