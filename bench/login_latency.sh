#!/usr/bin/env bash
# Login latency benchmark in the network lab (root only): one simulated device in the host's subnet,
# and `tovanix-cli login --at ADDRESS` run N times in the lab's host. For each run it prints the time
# from the device's search reply reaching the CLI (its --verbose trace line, time-stamped as it
# arrives on a pipe) to the command returning, and the whole run. The goal is at most one second
# from the answer to the return; without stopping the pass once the device answered it is five.
#   bench/login_latency.sh [build-dir] [N]        default: build 5
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lab-session.sh
source "$here/scripts/lab-session.sh"
build=${1:-$here/build}
runs=${2:-5}
lab_session login
lab_up
lab_add_device nvr 192.0.2.10/24
TOVANIX_SIM_PASSWORD=bench-pass lab_start_sim nvr "$work/sim.log" --name "Bench NVR" --mac 02:00:5e:40:00:01 \
    --brand Halvorn
lab_wait_ready nvr 80

printf '%4s %22s %10s\n' run "answer->return (s)" "total (s)"
for i in $(seq "$runs"); do
    : >"$work/answer"
    start=$(date +%s.%N)
    # Each stderr line is stamped when it arrives; the first trace line marks the device's answer.
    TOVANIX_PASSWORD=bench-pass lab_exec host "$build/bin/tovanix-cli" login \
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
