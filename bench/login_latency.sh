#!/usr/bin/env bash
# Login latency benchmark in the network lab (root only): one simulated device in the host's subnet,
# and `tovanix-cli login --at ADDRESS` run N times in the lab's host. For each run it prints the time
# from the device's search reply reaching the CLI (its --verbose trace line, time-stamped as it
# arrives on a pipe) to the command returning, and the whole run. The goal is at most one second
# from the answer to the return; without stopping the pass once the device answered it is five.
#   bench/login_latency.sh [build-dir] [N]        default: build 5
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-5}

if [ "$(id -u)" -ne 0 ]; then
    echo "login_latency.sh: root is needed: the lab is built from network namespaces" >&2
    exit 1
fi
lab_sh=$here/tests/lab/lab.sh
lab=login$$
work=$(mktemp -d)
cleanup() {
    bash "$lab_sh" down "$lab" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

bash "$lab_sh" up "$lab" --owner $$
bash "$lab_sh" add-device-ns "$lab" nvr 192.0.2.10/24
TOVANIX_SIM_PASSWORD=bench-pass bash "$lab_sh" exec "$lab" nvr "$build/bin/tovanix-nvr-sim" \
    --name "Bench NVR" --mac 02:00:5e:40:00:01 --brand Halvorn >"$work/sim.log" 2>&1 &
for _ in $(seq 100); do
    if bash "$lab_sh" exec "$lab" nvr ip maddr show dev eth0 | grep -q 234.2.2.9 &&
        bash "$lab_sh" exec "$lab" nvr ss -ltn | grep -q ':80 '; then
        break
    fi
    sleep 0.1
done

printf '%4s %22s %10s\n' run "answer->return (s)" "total (s)"
for i in $(seq "$runs"); do
    : >"$work/answer"
    start=$(date +%s.%N)
    # Each stderr line is stamped when it arrives; the first trace line marks the device's answer.
    TOVANIX_PASSWORD=bench-pass bash "$lab_sh" exec "$lab" host "$build/bin/tovanix-cli" login \
        --at 192.0.2.10 --user admin --verbose 2>&1 >/dev/null |
        while IFS= read -r line; do
            if [[ $line == IP:* && ! -s $work/answer ]]; then date +%s.%N >"$work/answer"; fi
        done
    end=$(date +%s.%N)
    answer=$(cat "$work/answer")
    [ -n "$answer" ] || { echo "run $i: the device did not answer" >&2; exit 1; }
    awk -v i="$i" -v s="$start" -v a="$answer" -v e="$end" \
        'BEGIN { printf "%4d %22.3f %10.3f\n", i, e - a, e - s }'
done
