# shellcheck shell=bash
# Sourced by the scripts that build a network lab of their own for one run (scripts/run,
# scripts/demo, bench/*.sh). The lab is made of network namespaces (tests/lab/lab.sh), so they need
# root; it and the run's temporary folder are removed when the script ends, however it ends.
#
#   lab_require_root          ends the script with a word on stderr unless it runs as root
#   lab_session <prefix>      the same check; then sets lab_sh, lab (<prefix> and this process's id)
#                             and work (a temporary folder), and removes both on exit
#   lab_up                    builds the lab's switch and host (lab.sh up ... --owner this process)
#   lab_down                  tears the lab down again (for a fresh lab per scenario)
#   lab_add_device <name> <cidr> [options...]
#                             a device namespace in the lab (lab.sh add-device-ns)
#   lab_exec <ns> <cmd>...    runs a command in namespace <ns> (host, or a device's name)
#   lab_start_sim <ns> <log> [args...]
#                             runs $build/bin/tovanix-nvr-sim in <ns> in the background, output to <log>
#   lab_wait_ready <ns> [port]
#                             waits up to ten seconds until the simulator in <ns> has joined the
#                             search group (and listens on TCP <port>); goes on either way
#   lab_demo_network <key> [config...]
#                             the demo network (below): its devices started and listed, each line
#                             showing the device's <key>; the config lines are added to each device
#
# The sourcing script sets `here` (the repository) and, before it starts a simulator, `build`.

lab_require_root() {
    local script
    script=$(realpath "$0")
    lab_who=$(basename "$script")
    lab_who=${lab_who%.sh}
    if [ "$(id -u)" -ne 0 ]; then
        echo "$lab_who: root is needed (sudo ${script#"$here"/}): the test network is built from network namespaces" >&2
        exit 1
    fi
}

lab_session() {
    lab_require_root
    lab_sh=$here/tests/lab/lab.sh
    lab=$1$$
    work=$(mktemp -d)
    trap lab_teardown EXIT
    trap 'exit 130' INT TERM
}

lab_teardown() {
    lab_down
    rm -rf "$work"
}

lab_up() { bash "$lab_sh" up "$lab" --owner $$; }

lab_down() { bash "$lab_sh" down "$lab" >/dev/null 2>&1 || true; }

lab_add_device() { bash "$lab_sh" add-device-ns "$lab" "$@"; }

lab_exec() { bash "$lab_sh" exec "$lab" "$@"; }

lab_start_sim() {
    local ns=$1 log=$2
    shift 2
    # shellcheck disable=SC2154 # build: set by the sourcing script
    lab_exec "$ns" "$build/bin/tovanix-nvr-sim" "$@" >"$log" 2>&1 &
}

lab_wait_ready() {
    local ns=$1 port=${2:-}
    for _ in $(seq 100); do
        if lab_exec "$ns" ip maddr show dev eth0 | grep -q 234.2.2.9 &&
            { [ -z "$port" ] || lab_exec "$ns" ss -ltn | grep -q ":$port "; }; then
            return 0
        fi
        sleep 0.1
    done
}

# The window benchmarks' set-up: the programs they need, built; one simulator behind the host that
# answers each search request with $1 distinct devices; and in `display`, how to show the window (a
# virtual X display when xvfb-run is there, else the offscreen platform). After lab_session.
lab_gui_burst() {
    local devices=$1 binary
    for binary in "$build/bin/tovanix-probed" "$build/bin/tovanix-nvr-sim"; do
        [ -x "$binary" ] || { echo "$lab_who: $binary is missing; build it first (scripts/setup)" >&2; exit 1; }
    done
    lab_up
    lab_add_device burst 192.0.2.50/24
    lab_start_sim burst "$work/sim.log" --burst "$devices" --name NVR --mac 02:00:5e:20:00:01 --brand Halvorn
    lab_wait_ready burst
    # shellcheck disable=SC2034 # display: read by the sourcing script
    display=(env QT_QPA_PLATFORM=offscreen)
    if command -v xvfb-run >/dev/null; then
        # shellcheck disable=SC2034
        display=(xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb)
    fi
}

# The demo network: this computer's stand-in ("host", 192.0.2.1) and five simulated devices: three
# in the host's subnet, one in a foreign subnet on the same wire (found by multicast, not reachable
# by unicast) and one of a brand that is not configured (never listed). Each device owns its
# namespace, so it really takes the address it is given, and the next search finds it there.
# name | address | device
lab_demo_devices=(
    "lobby|192.0.2.10/24|name = Lobby NVR
mac = 02:00:5e:10:00:01
tag = 0001
brand = Halvorn NVR
model = HN-1608"
    "yard|192.0.2.11/24|name = Yard NVR
mac = 02:00:5e:10:00:02
tag = 0002
brand = Morvane
model = MV-0400"
    "office|192.0.2.12/24|name = Office NVR
mac = 02:00:5e:10:00:03
tag = 0003
brand = ZENTRO
model = ZT-3216
web_port = 8080"
    "branch|198.51.100.20/24|name = Branch NVR (foreign subnet)
mac = 02:00:5e:10:00:04
tag = 0004
brand = Halvorn
model = HN-0800"
    "other|192.0.2.13/24|name = Other vendor
mac = 02:00:5e:10:00:05
tag = 0005
brand = Acme
model = AC-1"
)

lab_demo_network() {
    local key=$1 entry name rest cidr
    shift
    echo "$lab_who: building the test network: host 192.0.2.1 and simulated NVRs"
    lab_up
    for entry in "${lab_demo_devices[@]}"; do
        name=${entry%%|*}
        rest=${entry#*|}
        cidr=${rest%%|*}
        {
            printf '[device]\n%s\n' "${rest#*|}"
            [ $# -eq 0 ] || printf '%s\n' "$@"
        } >"$work/$name.conf"
        lab_add_device "$name" "$cidr"
        lab_start_sim "$name" "$work/$name.log" --config "$work/$name.conf" --change-address
        printf '  %-7s %-17s %s\n' "$name" "${cidr%/*}" "$(grep -m1 "^$key" "$work/$name.conf" | cut -d= -f2-)"
    done
    for entry in "${lab_demo_devices[@]}"; do
        lab_wait_ready "${entry%%|*}"
    done
}
