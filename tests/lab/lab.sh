#!/usr/bin/env bash
# The Tovanix network lab: a private test LAN made of network namespaces, for tests that send real
# multicast and HTTP traffic. Needs root. Nothing is added to the root namespace except the
# namespaces themselves, so no search, command or device request can reach this machine's own
# interfaces.
#
# Usage
#   lab.sh up <lab> [--two-host-adapters|--two-segments] [--owner PID] [--rp-filter 0|1|2]
#             [--default-route]     build the switch and the host (a lab of that name is torn down
#                                   first, so `up` always yields the same fresh lab). --owner names the
#                                   process the lab belongs to (a test); `down-all --stale` removes the
#                                   labs whose owner has ended. A lab without an owner is never stale.
#                                   --rp-filter sets the host's reverse-path filtering (default 2,
#                                   loose, as Debian and Ubuntu ship it); --default-route gives the
#                                   host a default route through 192.0.2.254 on eth0, as a laptop
#                                   with a router has. --two-segments is --two-host-adapters with
#                                   eth1 in 203.0.113.0/24: two host links standing for two VLANs of
#                                   a trunk (this kernel has no 802.1Q), with 198.51.100.0/24 left
#                                   for a foreign device behind either.
#   lab.sh add-device-ns <lab> <dev> <cidr> [--segment a|b] [--gateway IP]
#                                   a device namespace on a segment (default a) with one adapter eth0
#   lab.sh del-device-ns <lab> <dev>
#   lab.sh exec <lab> <ns> <cmd> [args...]
#                                   runs a command inside namespace <ns>: host, switch or a device name
#   lab.sh ns <lab> <ns>            prints the full namespace name (for `ip netns exec` or setns() on
#                                   /run/netns/<name>)
#   lab.sh down <lab>               kills every process inside the lab and removes its namespaces;
#                                   succeeds when the lab does not exist
#   lab.sh down-all [--stale]       removes every Tovanix lab left over (--stale: only those whose
#                                   owner process has ended, so running tests and labs made by hand
#                                   are kept)
#   lab.sh list                     prints the names of the labs that exist
#
# Names: <lab> and <dev> are 1 to 12 characters of [a-z0-9]. Namespaces are named
# tvxlab-<lab>-switch, tvxlab-<lab>-host and tvxlab-<lab>-<dev>. Interface names are local to their
# namespace, so labs never collide: the switch holds the bridges br0/br1 and the ports h0, h1 and
# d-<dev> (at most 14 characters, within the 15 the kernel allows); each host or device end is eth0
# (the host's second adapter is eth1).
#
# Address plan (documentation ranges only)
#   segment a (bridge br0)   host eth0         192.0.2.1/24
#                            devices           192.0.2.x/24, e.g. 192.0.2.10 ... 192.0.2.99
#                            foreign device    198.51.100.x/24, e.g. 198.51.100.20: reached by
#                                              multicast only, since the host has no route to it
#                                              through eth0 (with two host adapters, 198.51.100.0/24
#                                              points at eth1, which is another segment)
#   segment b (bridge br1)   host eth1         198.51.100.1/24 (only with --two-host-adapters)
#                                              or 203.0.113.1/24 (only with --two-segments)
#                            devices           198.51.100.x/24 or 203.0.113.x/24 with --segment b
#   never assigned           192.0.2.254 and 198.51.100.254, for tests that need a gateway address
#
# Every namespace has lo up, IPv6 off (no duplicate address detection, no router or listener
# chatter) and the route 224.0.0.0/4 on its first adapter. The host keeps reverse-path filtering as
# distributions ship it (loose unless --rp-filter says otherwise), so the lab hides a foreign
# device's answers exactly where an installer's laptop would; devices and the switch have it off (a
# foreign device must accept and answer multicast from a source it has no route to). The route to
# 224.0.0.0/4 keeps a multicast send that does not choose an interface inside the lab. The bridges
# have multicast snooping off (so the group reaches every port without IGMP queriers) and no spanning tree.
set -euo pipefail

readonly prefix=tvxlab
readonly statedir=/run/tovanix-lab

die() {
    echo "lab.sh: $*" >&2
    exit 2
}

check_name() {
    [[ $2 =~ ^[a-z0-9]{1,12}$ ]] || die "$1 name '$2' must be 1 to 12 characters of a-z and 0-9"
}

nsname() { echo "$prefix-$1-$2"; }

# "pid start-time": the start time tells a reused pid from the owner that ended.
process_identity() {
    local stat fields
    [[ $1 =~ ^[0-9]+$ ]] || return 0
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    # The fields after the command's name, the process's state first: the start time is the 20th.
    read -ra fields <<<"${stat##*) }"
    echo "$1 ${fields[19]}"
}

ns_exists() { [ -e "/run/netns/$1" ]; }

# Quietly runs sysctl inside a namespace; a key the kernel lacks (IPv6 built out) is not an error.
ns_sysctl() {
    local ns=$1
    shift
    ip netns exec "$ns" sysctl -q -w "$@" >/dev/null 2>&1 || true
}

# A new namespace with lo up and the settings every lab namespace shares. The defaults are set
# before any adapter arrives, because a moved adapter takes them from "default".
make_ns() {
    local ns=$1
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ns_sysctl "$ns" net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.default.rp_filter=0 \
        net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
}

# Waits until an interface has carrier (both veth ends up); the bridge port is checked separately.
wait_carrier() {
    local ns=$1 ifname=$2
    for _ in $(seq 1 100); do
        if ip -n "$ns" -o link show dev "$ifname" 2>/dev/null | grep -q 'LOWER_UP'; then
            return 0
        fi
        sleep 0.05
    done
    die "interface $ifname in $ns has no carrier"
}

wait_forwarding() {
    local sw=$1 port=$2
    for _ in $(seq 1 100); do
        if bridge -n "$sw" link show dev "$port" 2>/dev/null | grep -q 'state forwarding'; then
            return 0
        fi
        sleep 0.05
    done
    die "bridge port $port in $sw does not forward"
}

# Connects namespace $ns (end $ifname) to bridge $bridge of the switch through port $port and gives
# the end its address.
attach() {
    local lab=$1 ns=$2 ifname=$3 port=$4 bridge=$5 cidr=$6
    local sw
    sw=$(nsname "$lab" switch)
    ip -n "$sw" link add "$port" type veth peer name "$ifname" netns "$ns"
    ip -n "$sw" link set "$port" master "$bridge"
    ip -n "$sw" link set "$port" up
    ip -n "$ns" addr add "$cidr" dev "$ifname"
    ip -n "$ns" link set "$ifname" up
    wait_carrier "$ns" "$ifname"
    wait_forwarding "$sw" "$port"
}

segment_bridge() {
    case $1 in
    a) echo br0 ;;
    b) echo br1 ;;
    *) die "segment must be a or b" ;;
    esac
}

kill_ns_processes() {
    local ns=$1 pids pid
    # Never signal this script or a process it runs under (a test that entered the namespace).
    local -A keep=()
    pid=$$
    while [ -n "$pid" ] && [ "$pid" -gt 1 ]; do
        keep[$pid]=1
        pid=$(awk '{print $4}' "/proc/$pid/stat" 2>/dev/null || true)
    done
    for sig in TERM KILL; do
        pids=()
        for pid in $(ip netns pids "$ns" 2>/dev/null); do
            [ -z "${keep[$pid]:-}" ] && pids+=("$pid")
        done
        [ ${#pids[@]} -eq 0 ] && return 0
        kill "-$sig" "${pids[@]}" 2>/dev/null || true
        for _ in $(seq 1 40); do
            pids=()
            for pid in $(ip netns pids "$ns" 2>/dev/null); do
                [ -z "${keep[$pid]:-}" ] && pids+=("$pid")
            done
            [ ${#pids[@]} -eq 0 ] && return 0
            sleep 0.05
        done
    done
}

remove_ns() {
    local ns=$1
    ns_exists "$ns" || return 0
    kill_ns_processes "$ns"
    ip netns del "$ns" 2>/dev/null || true
}

cmd_down() {
    local lab=$1 f
    check_name lab "$lab"
    # The switch first: its ports are one end of every veth, so the adapters vanish with it.
    remove_ns "$(nsname "$lab" switch)"
    for f in /run/netns/"$prefix-$lab"-*; do
        [ -e "$f" ] && remove_ns "$(basename "$f")"
    done
    rm -rf "${statedir:?}/$lab"
}

cmd_up() {
    local lab=$1
    shift
    check_name lab "$lab"
    local two=0 owner="" rp=2 default_route=0 second=198.51.100.1/24
    while [ $# -gt 0 ]; do
        case $1 in
        --two-host-adapters) two=1 ;;
        --two-segments)
            two=1
            second=203.0.113.1/24
            ;;
        --default-route) default_route=1 ;;
        --rp-filter)
            [[ $# -ge 2 && ${2:-} =~ ^[012]$ ]] || die "--rp-filter needs 0, 1 or 2"
            rp=$2
            shift
            ;;
        --owner)
            [ $# -ge 2 ] || die "--owner needs a process id"
            owner=$2
            shift
            ;;
        *) die "up: unknown option $1" ;;
        esac
        shift
    done
    local identity=""
    if [ -n "$owner" ]; then
        identity=$(process_identity "$owner")
        [ -n "$identity" ] || die "--owner $owner is not a running process"
    fi
    cmd_down "$lab"
    if [ -n "$identity" ]; then
        mkdir -p "$statedir/$lab"
        echo "$identity" >"$statedir/$lab/owner"
    fi

    local sw host
    sw=$(nsname "$lab" switch)
    host=$(nsname "$lab" host)
    make_ns "$sw"
    ip -n "$sw" link add br0 type bridge mcast_snooping 0 stp_state 0 forward_delay 0
    ip -n "$sw" link set br0 up
    if [ $two = 1 ]; then
        ip -n "$sw" link add br1 type bridge mcast_snooping 0 stp_state 0 forward_delay 0
        ip -n "$sw" link set br1 up
    fi
    make_ns "$host"
    # Before the adapters arrive: a new adapter takes its own setting from "default".
    ns_sysctl "$host" "net.ipv4.conf.all.rp_filter=$rp" "net.ipv4.conf.default.rp_filter=$rp"
    attach "$lab" "$host" eth0 h0 br0 192.0.2.1/24
    if [ $two = 1 ]; then
        attach "$lab" "$host" eth1 h1 br1 "$second"
    fi
    ip -n "$host" route add 224.0.0.0/4 dev eth0
    if [ $default_route = 1 ]; then
        ip -n "$host" route add default via 192.0.2.254 dev eth0 onlink
    fi
}

cmd_add_device() {
    local lab=$1 dev=$2 cidr=$3
    shift 3
    check_name lab "$lab"
    check_name device "$dev"
    case $dev in switch | host) die "device name '$dev' is reserved" ;; esac
    [[ $cidr =~ ^(192\.0\.2|198\.51\.100|203\.0\.113)\.[0-9]{1,3}/[0-9]{1,2}$ ]] ||
        die "device address '$cidr' must be in 192.0.2.0/24, 198.51.100.0/24 or 203.0.113.0/24, with a prefix length"
    local segment=a gateway=""
    while [ $# -gt 0 ]; do
        case $1 in
        --segment)
            [ $# -ge 2 ] || die "--segment needs a or b"
            segment=$2
            shift
            ;;
        --gateway)
            [ $# -ge 2 ] || die "--gateway needs an address"
            gateway=$2
            shift
            ;;
        *) die "add-device-ns: unknown option $1" ;;
        esac
        shift
    done
    local sw ns bridge
    sw=$(nsname "$lab" switch)
    ns=$(nsname "$lab" "$dev")
    bridge=$(segment_bridge "$segment")
    ns_exists "$sw" || die "lab $lab is not up"
    ip -n "$sw" link show dev "$bridge" >/dev/null 2>&1 || die "lab $lab has no segment $segment"
    remove_ns "$ns"
    ip -n "$sw" link del "d-$dev" 2>/dev/null || true
    make_ns "$ns"
    attach "$lab" "$ns" eth0 "d-$dev" "$bridge" "$cidr"
    ip -n "$ns" route add 224.0.0.0/4 dev eth0
    if [ -n "$gateway" ]; then
        ip -n "$ns" route add default via "$gateway" dev eth0 onlink
    fi
}

cmd_del_device() {
    local lab=$1 dev=$2
    check_name lab "$lab"
    check_name device "$dev"
    remove_ns "$(nsname "$lab" "$dev")"
}

lab_names() {
    local f n
    for f in /run/netns/"$prefix"-*; do
        [ -e "$f" ] || continue
        n=$(basename "$f")
        n=${n#"$prefix-"}
        echo "${n%-*}"
    done | sort -u
}

cmd_down_all() {
    local stale=0 lab owner
    [ "${1:-}" = --stale ] && stale=1
    for lab in $(lab_names); do
        if [ $stale = 1 ]; then
            owner=$(cat "$statedir/$lab/owner" 2>/dev/null || true)
            [ -n "$owner" ] || continue
            [ "$(process_identity "${owner%% *}")" = "$owner" ] && continue
        fi
        cmd_down "$lab"
    done
}

[ $# -ge 1 ] || die "usage: lab.sh up|add-device-ns|del-device-ns|exec|ns|down|down-all|list ..."
[ "$(id -u)" -eq 0 ] || die "the network lab needs root"
command=$1
shift
case $command in
up)
    [ $# -ge 1 ] || die "usage: lab.sh up <lab> [--two-host-adapters|--two-segments] [--owner PID] [--rp-filter N] [--default-route]"
    cmd_up "$@"
    ;;
add-device-ns)
    [ $# -ge 3 ] || die "usage: lab.sh add-device-ns <lab> <dev> <cidr> [--segment a|b] [--gateway IP]"
    cmd_add_device "$@"
    ;;
del-device-ns)
    [ $# -eq 2 ] || die "usage: lab.sh del-device-ns <lab> <dev>"
    cmd_del_device "$@"
    ;;
exec)
    [ $# -ge 3 ] || die "usage: lab.sh exec <lab> <ns> <cmd> [args...]"
    check_name lab "$1"
    check_name namespace "$2"
    target=$(nsname "$1" "$2")
    ns_exists "$target" || die "no namespace $target"
    shift 2
    exec ip netns exec "$target" "$@"
    ;;
ns)
    [ $# -eq 2 ] || die "usage: lab.sh ns <lab> <ns>"
    check_name lab "$1"
    check_name namespace "$2"
    nsname "$1" "$2"
    ;;
down)
    [ $# -eq 1 ] || die "usage: lab.sh down <lab>"
    cmd_down "$1"
    ;;
down-all)
    cmd_down_all "$@"
    ;;
list)
    lab_names
    ;;
*)
    die "unknown command $command"
    ;;
esac
