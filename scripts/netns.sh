#!/bin/bash
# Private test networks in Linux network namespaces, so that nothing we send ever reaches a
# real network.
#
#   scripts/netns.sh up PREFIX N   bridge PREFIX-br (no address, no physical port) and the
#                                  namespaces PREFIX-1..N, each with eth0 = 10.99.X.i/24 on
#                                  the bridge, lo up and a default route via eth0 so that
#                                  255.255.255.255 leaves through it
#   scripts/netns.sh down PREFIX   removes all of it (safe to repeat)
#   scripts/netns.sh subnet PREFIX prints X
#   scripts/netns.sh sweep         removes the sets of test processes that no longer run
#                                  (prefixes zt<pid>, zb<pid> and zn<pid>)
#
# Further pieces of a set, for tests of several LANs and routers (all removed by down):
#   scripts/netns.sh lan PREFIX N        LAN N (2-9): one more isolated bridge PREFIX-brN;
#                                        LAN 1 is PREFIX-br
#   scripts/netns.sh subnet PREFIX N     prints the third octet of LAN N (10.99.Y.0/24)
#   scripts/netns.sh node PREFIX NAME    namespace PREFIX-NAME (NAME: a letter, then up to 5
#                                        of [a-z0-9]) with lo up and nothing else
#   scripts/netns.sh attach PREFIX NS N IF [HOST]
#                                        veth IF in namespace NS (one of PREFIX's), up, its
#                                        other end PREFIX-xK on LAN N; with HOST, holding
#                                        10.99.Y.HOST/24 of that LAN
#   scripts/netns.sh address PREFIX NS N IF HOST
#                                        adds 10.99.Y.HOST/24 of LAN N to IF in NS
#   scripts/netns.sh route PREFIX NS ARGS...
#                                        ip route ARGS... inside NS
#   scripts/netns.sh forward PREFIX NS   NS forwards IPv4 between its interfaces
#
# PREFIX: 2 to 10 characters of [a-z0-9]. Needs root.
set -euo pipefail

die() { echo "netns.sh: $*" >&2; exit 1; }

check_prefix() {
    [[ "$1" =~ ^[a-z0-9]{2,10}$ ]] || die "bad prefix '$1' (2-10 characters a-z0-9)"
}

# The third octet: derived from the prefix, so that sets of different prefixes get
# different subnets (they are separate link layers anyway).
subnet() {
    local sum
    sum=$(printf '%s' "$1" | cksum | cut -d' ' -f1)
    echo $((sum % 250 + 1))
}

# The namespaces of a prefix, whatever their number.
namespaces_of() {
    ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^$1-[0-9]+$" || true
}

# The namespaces made by node.
nodes_of() {
    ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^$1-[a-z][a-z0-9]*$" || true
}

# Links of the host namespace whose names match the extended regular expression.
links_matching() {
    ip -o link show 2>/dev/null | awk -F': ' '{print $2}' | cut -d@ -f1 | grep -E "$1" || true
}

down() {
    local prefix=$1 ns i
    check_prefix "$prefix"
    for ns in $(namespaces_of "$prefix") $(nodes_of "$prefix"); do
        ip netns delete "$ns" 2>/dev/null || true
    done
    # Host ends of veth pairs vanish with their namespaces; remove any left half-built.
    for i in $(links_matching "^$prefix-[vx][0-9]+$"); do
        ip link delete "$i" 2>/dev/null || true
    done
    ip link delete "$prefix-br" 2>/dev/null || true
    for i in $(links_matching "^$prefix-br[0-9]+$"); do
        ip link delete "$i" 2>/dev/null || true
    done
}

# An isolated bridge: no address, no physical port, no IPv6 (no router solicitations).
add_bridge() {
    ip link add "$1" type bridge stp_state 0
    sysctl -qw "net.ipv6.conf.$1.disable_ipv6=1" 2>/dev/null || true
    ip link set "$1" up
}

up() {
    local prefix=$1 count=$2 x i ns host
    check_prefix "$prefix"
    [[ "$count" =~ ^[0-9]+$ ]] && [ "$count" -ge 1 ] && [ "$count" -le 99 ] ||
        die "bad namespace count '$count' (1-99)"
    down "$prefix"
    x=$(subnet "$prefix")

    add_bridge "$prefix-br"

    for i in $(seq 1 "$count"); do
        ns="$prefix-$i"
        host="$prefix-v$i"
        ip netns add "$ns"
        ip link add "$host" type veth peer name eth0 netns "$ns"
        sysctl -qw "net.ipv6.conf.$host.disable_ipv6=1" 2>/dev/null || true
        ip link set "$host" master "$prefix-br"
        ip link set "$host" up
        ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 2>/dev/null || true
        ip -n "$ns" link set lo up
        ip -n "$ns" addr add "10.99.$x.$i/24" dev eth0
        ip -n "$ns" link set eth0 up
        ip -n "$ns" route add default dev eth0
    done
}

check_lan() {
    [[ "$1" =~ ^[1-9]$ ]] || die "bad LAN '$1' (1-9)"
}

check_host() {
    if ! [[ "$1" =~ ^[0-9]+$ ]] || [ "$1" -lt 1 ] || [ "$1" -gt 254 ]; then
        die "bad host '$1' (1-254)"
    fi
}

# A namespace of the prefix that exists.
check_namespace() {
    [[ "$2" == "$1-"* ]] || die "namespace '$2' is not one of prefix $1"
    ip netns list 2>/dev/null | awk '{print $1}' | grep -qxF "$2" || die "no namespace '$2'"
}

# The third octet of LAN N: LAN 1 has the prefix's own, the others the ones after it, so
# that the LANs of one set never share a subnet.
lan_subnet() {
    local x
    x=$(subnet "$1")
    echo $(((x - 1 + $2 - 1) % 250 + 1))
}

lan_bridge() {
    if [ "$2" -eq 1 ]; then echo "$1-br"; else echo "$1-br$2"; fi
}

lan() {
    local prefix=$1 n=$2
    check_prefix "$prefix"
    [[ "$n" =~ ^[2-9]$ ]] || die "bad LAN '$n' (2-9)"
    ip link show "$prefix-br$n" >/dev/null 2>&1 && die "LAN $n of $prefix exists"
    add_bridge "$prefix-br$n"
}

node() {
    local prefix=$1 name=$2
    check_prefix "$prefix"
    [[ "$name" =~ ^[a-z][a-z0-9]{0,5}$ ]] || die "bad node name '$name'"
    ip netns add "$prefix-$name"
    ip netns exec "$prefix-$name" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 2>/dev/null || true
    ip -n "$prefix-$name" link set lo up
}

address() {
    local prefix=$1 ns=$2 n=$3 dev=$4 host=$5
    check_prefix "$prefix"
    check_namespace "$prefix" "$ns"
    check_lan "$n"
    check_host "$host"
    ip -n "$ns" addr add "10.99.$(lan_subnet "$prefix" "$n").$host/24" dev "$dev"
}

attach() {
    local prefix=$1 ns=$2 n=$3 dev=$4 host=${5:-} bridge k=1
    check_prefix "$prefix"
    check_namespace "$prefix" "$ns"
    check_lan "$n"
    [[ "$dev" =~ ^[a-z][a-z0-9]{0,7}$ ]] || die "bad interface name '$dev'"
    bridge=$(lan_bridge "$prefix" "$n")
    ip link show "$bridge" >/dev/null 2>&1 || die "no LAN $n of $prefix"
    while ip link show "$prefix-x$k" >/dev/null 2>&1; do
        k=$((k + 1))
    done
    ip link add "$prefix-x$k" type veth peer name "$dev" netns "$ns"
    sysctl -qw "net.ipv6.conf.$prefix-x$k.disable_ipv6=1" 2>/dev/null || true
    ip link set "$prefix-x$k" master "$bridge"
    ip link set "$prefix-x$k" up
    ip -n "$ns" link set "$dev" up
    if [ -n "$host" ]; then
        address "$prefix" "$ns" "$n" "$dev" "$host"
    fi
}

route() {
    local prefix=$1 ns=$2
    shift 2
    check_prefix "$prefix"
    check_namespace "$prefix" "$ns"
    ip -n "$ns" route "$@"
}

forward() {
    check_prefix "$1"
    check_namespace "$1" "$2"
    ip netns exec "$2" sysctl -qw net.ipv4.ip_forward=1
}

# A set belongs to a test process when its prefix is zt<pid>, zb<pid> or zn<pid>; it is a
# leftover once that process is gone.
sweep() {
    local prefix pid
    for prefix in $( (ip netns list 2>/dev/null | awk '{print $1}' |
                          sed -n 's/^\(z[tbn][0-9]\+\)-[0-9a-z]\+$/\1/p'
                      ip -o link show 2>/dev/null | awk -F': ' '{print $2}' |
                          sed -n 's/^\(z[tbn][0-9]\+\)-\(br\|x[0-9]\).*$/\1/p') | sort -u); do
        pid=${prefix:2}
        if ! kill -0 "$pid" 2>/dev/null; then
            down "$prefix"
        fi
    done
}

[ "$(id -u)" -eq 0 ] || die "needs root"
case "${1:-}" in
    up) [ $# -eq 3 ] || die "usage: $0 up PREFIX N"; up "$2" "$3" ;;
    down) [ $# -eq 2 ] || die "usage: $0 down PREFIX"; down "$2" ;;
    subnet)
        [ $# -eq 2 ] || [ $# -eq 3 ] || die "usage: $0 subnet PREFIX [N]"
        check_prefix "$2"
        if [ $# -eq 2 ]; then subnet "$2"; else check_lan "$3"; lan_subnet "$2" "$3"; fi ;;
    sweep) sweep ;;
    lan) [ $# -eq 3 ] || die "usage: $0 lan PREFIX N"; lan "$2" "$3" ;;
    node) [ $# -eq 3 ] || die "usage: $0 node PREFIX NAME"; node "$2" "$3" ;;
    attach)
        [ $# -eq 5 ] || [ $# -eq 6 ] || die "usage: $0 attach PREFIX NS N IF [HOST]"
        attach "$2" "$3" "$4" "$5" "${6:-}" ;;
    address)
        [ $# -eq 6 ] || die "usage: $0 address PREFIX NS N IF HOST"
        address "$2" "$3" "$4" "$5" "$6" ;;
    route) [ $# -ge 4 ] || die "usage: $0 route PREFIX NS ARGS..."; shift; route "$@" ;;
    forward) [ $# -eq 3 ] || die "usage: $0 forward PREFIX NS"; forward "$2" "$3" ;;
    *) die "usage: $0 up PREFIX N | down PREFIX | subnet PREFIX [N] | sweep | lan PREFIX N |" \
           "node PREFIX NAME | attach PREFIX NS N IF [HOST] | address PREFIX NS N IF HOST |" \
           "route PREFIX NS ARGS... | forward PREFIX NS" ;;
esac
