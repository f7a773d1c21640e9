#!/usr/bin/env bash
# Batch addressing benchmark in the network lab (root only). Three scenarios, each in a fresh lab,
# each one `tovanix-cli batch-network` run timed from start to exit (search pass, logins, writes and
# the confirming pass, all included):
#   foreign  N devices at distinct addresses in a foreign subnet (198.51.100.100...), moved by
#            multicast into the host's subnet (192.0.2.100...)
#   web      N devices at distinct addresses in the host's subnet (192.0.2.100...), changed through
#            their web interfaces to 192.0.2.160...
#   shared   M devices that share one factory address (198.51.100.50), moved one by one
# The devices of a scenario run in one simulator machine that holds all their addresses.
#   bench/batch.sh [build-dir] [N] [M]        default: build 50 20
# BATCH_SCENARIOS names the scenarios to run (default "foreign web shared"), and BATCH_CLI the
# tovanix-cli to time (default the build's; the simulator is always the build's), so that two
# builds' CLIs can be timed on one scenario in turns.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lab-session.sh
source "$here/scripts/lab-session.sh"
build=${1:-$here/build}
n=${2:-50}
m=${3:-20}
scenarios=" ${BATCH_SCENARIOS:-foreign web shared} "
cli=${BATCH_CLI:-$build/bin/tovanix-cli}
lab_session batch

# devices <count> <subnet prefix> <first host number or "">: one [device] section each
devices() {
    local i
    for i in $(seq 1 "$1"); do
        printf '[device]\nname = NVR %d\nmac = 02:00:5e:30:%02x:%02x\ntag = %04x\nbrand = Halvorn NVR\n' \
            "$i" $((i / 256)) $((i % 256)) "$i"
        printf 'model = HN-1608\nuser = admin\npassword_env = BENCH_SIM_PASS\n'
        [ -z "$3" ] || printf 'ip = %s.%d\n' "$2" $(($3 + i - 1))
    done
}

# run <name> <count> <machine cidr> <config> <extra addresses prefix or ""> <first> <batch args...>
run() {
    local name=$1 count=$2 cidr=$3 config=$4 prefix=$5 first=$6
    shift 6
    lab_up >/dev/null
    lab_add_device sim "$cidr" >/dev/null
    if [ -n "$prefix" ]; then
        for i in $(seq 0 $((count - 1))); do
            lab_exec sim ip addr add "$prefix.$((first + i))/24" dev eth0
        done
    fi
    printf '%s' "$config" >"$work/$name.conf"
    BENCH_SIM_PASS=bench-pass lab_start_sim sim "$work/sim-$name.log" --config "$work/$name.conf" --change-address
    lab_wait_ready sim
    sleep 0.5
    local start end
    start=$(date +%s.%N)
    set +e
    TOVANIX_PASSWORD=bench-pass XDG_STATE_HOME=$work/state lab_exec host "$cli" batch-network \
        --user admin --seconds 3 "$@" >"$work/$name.out" 2>"$work/$name.err"
    local rc=$?
    set -e
    end=$(date +%s.%N)
    local confirmed
    confirmed=$(grep -c $'\tconfirmed\t' "$work/$name.out" || true)
    awk -v n="$name" -v c="$count" -v k="$confirmed" -v s="$start" -v e="$end" -v rc="$rc" \
        'BEGIN { printf "%-8s %7d %10d %9.1f %5d\n", n, c, k, e - s, rc }'
    lab_down
}

printf '%-8s %7s %10s %9s %5s\n' scenario devices confirmed seconds exit
if [[ $scenarios == *" foreign "* ]]; then
    run foreign "$n" 198.51.100.2/24 "$(devices "$n" 198.51.100 100)" 198.51.100 100 \
        --range 192.0.2.100-192.0.2.250 --mask 255.255.255.0 --gateway 192.0.2.1 --foreign
fi
if [[ $scenarios == *" web "* ]]; then
    run web "$n" 192.0.2.2/24 "$(devices "$n" 192.0.2 100)" 192.0.2 100 \
        --range 192.0.2.160-192.0.2.250 --mask 255.255.255.0 --gateway 192.0.2.1 --all
fi
if [[ $scenarios == *" shared "* ]]; then
    run shared "$m" 198.51.100.50/24 "$(devices "$m" "" "")" "" 0 \
        --range 192.0.2.100-192.0.2.250 --mask 255.255.255.0 --gateway 192.0.2.1 --all
fi
