#!/usr/bin/env bash
# Burst benchmark in the network lab (root only): one simulator answers each search request with K
# distinct devices as fast as it can, and one `tovanix-cli search --json` pass runs in the lab's
# host. For each K it prints the share of the K devices the pass reported, the requests the
# simulator heard (all sent through the host's one adapter), the replies the host's kernel dropped
# for want of receive-buffer room, and what the capture helper did (the tests and this benchmark run
# as root, so it captures): the replies reported (each device answers every request, so K times the
# requests when none is lost and none reported twice), the copies that both the socket and the
# capture delivered and that were reported once, and the frames the capture lost.
#   bench/burst.sh [build-dir] [K...]        default: build 1000 5000 10000
# BURST_ADAPTER=eth0 searches with --adapter eth0 (the host's one adapter): the cost of the adapter
# filter, which looks at every reply's arrival adapter, against a run without it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lab-session.sh
source "$here/scripts/lab-session.sh"
build=${1:-$here/build}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 5000 10000)
lab_session burst

udp_rcvbuf_errors() {
    lab_exec host cat /proc/net/snmp |
        awk '/^Udp:/ { if (!n) { for (i = 1; i <= NF; i++) col[$i] = i; n = 1 } else print $col["RcvbufErrors"] }'
}

printf '%7s %7s %8s %18s %14s %9s %9s %11s %13s\n' K found share "requests/adapter" "host drops" seconds \
    reports suppressed "capture drops"
for k in "${counts[@]}"; do
    lab_up
    lab_add_device sim 192.0.2.50/24
    lab_start_sim sim "$work/sim-$k.log" --burst "$k" --log-requests "$work/requests-$k"
    lab_wait_ready sim
    drops_before=$(udp_rcvbuf_errors)
    start=$(date +%s.%N)
    lab_exec host "$build/bin/tovanix-cli" search --json --verbose ${BURST_ADAPTER:+--adapter "$BURST_ADAPTER"} \
        >"$work/found-$k.json" 2>"$work/cli-$k.err"
    end=$(date +%s.%N)
    drops=$(($(udp_rcvbuf_errors) - drops_before))
    found=$(grep -c '"mac":' "$work/found-$k.json" || true)
    requests=$(grep -c 'hex=' "$work/requests-$k" || true)
    reports=$(grep -c '^IP: ' "$work/cli-$k.err" || true)
    capture=$(grep -m1 '^capture:' "$work/cli-$k.err" || echo "capture: none")
    suppressed=$(sed -n 's/.* \([0-9]*\) duplicates suppressed.*/\1/p' <<<"$capture")
    capture_drops=$(sed -n 's/.* \([0-9]*\) dropped.*/\1/p' <<<"$capture")
    awk -v k="$k" -v f="$found" -v r="$requests" -v d="$drops" -v s="$start" -v e="$end" -v n="$reports" \
        -v u="${suppressed:--}" -v c="${capture_drops:--}" \
        'BEGIN { printf "%7d %7d %7.2f%% %18d %14d %9.2f %9d %11s %13s\n", k, f, 100 * f / k, r, d, e - s, n, u, c }'
    lab_down
done
