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
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 5000 10000)

if [ "$(id -u)" -ne 0 ]; then
    echo "burst.sh: root is needed: the lab is built from network namespaces" >&2
    exit 1
fi
lab_sh=$here/tests/lab/lab.sh
lab=burst$$
work=$(mktemp -d)
cleanup() {
    bash "$lab_sh" down "$lab" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

udp_rcvbuf_errors() {
    bash "$lab_sh" exec "$lab" host cat /proc/net/snmp |
        awk '/^Udp:/ { if (!n) { for (i = 1; i <= NF; i++) col[$i] = i; n = 1 } else print $col["RcvbufErrors"] }'
}

printf '%7s %7s %8s %18s %14s %9s %9s %11s %13s\n' K found share "requests/adapter" "host drops" seconds \
    reports suppressed "capture drops"
for k in "${counts[@]}"; do
    bash "$lab_sh" up "$lab" --owner $$
    bash "$lab_sh" add-device-ns "$lab" sim 192.0.2.50/24
    bash "$lab_sh" exec "$lab" sim "$build/bin/tovanix-nvr-sim" --burst "$k" \
        --log-requests "$work/requests-$k" >"$work/sim-$k.log" 2>&1 &
    for _ in $(seq 50); do
        bash "$lab_sh" exec "$lab" sim ip maddr show dev eth0 | grep -q 234.2.2.9 && break
        sleep 0.1
    done
    drops_before=$(udp_rcvbuf_errors)
    start=$(date +%s.%N)
    bash "$lab_sh" exec "$lab" host "$build/bin/tovanix-cli" search --json --verbose \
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
    bash "$lab_sh" down "$lab" >/dev/null
done
